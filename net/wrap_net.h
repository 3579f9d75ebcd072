// The Lua binding of the game-server link and the native bridge (wrap_net.cpp).
#pragma once

namespace skiff::engine::lua {
class LuaState;
}

namespace skiff {

// Binds ByteBuffer, NetMessage, WebSocketMgr (OnReceiveMessage receives the manager's own batch
// queue), Converter, PlatformBridge, the WebSocket client with its state enumeration, and this
// target's Utility members (joined to the shared "Utility" table, see JoinSharedTable). The
// engine's kernel classes (BindEngine) must be bound first.
void BindNet(engine::lua::LuaState& state);

}  // namespace skiff
