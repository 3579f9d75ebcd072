// The Utility members of the game-server link: server address helpers, WebSocket event hooks
// for connections made by Lua, and byte-array helpers (Lua has no byte arrays of its own).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Callback.h"
#include "engine/websocket/WebSocket.h"

namespace skiff::Utility {

std::string GetGameServerIP(const std::string& url);
std::string GetIP(const std::string& ip);

void WebSocketOpen(const std::shared_ptr<engine::WebSocket>& connection, Callback<> handler);
void WebSocketMessage(const std::shared_ptr<engine::WebSocket>& connection,
                      Callback<bool, std::vector<std::uint8_t>> handler);
void WebSocketClose(const std::shared_ptr<engine::WebSocket>& connection, Callback<std::uint16_t, std::string> handler);
void WebSocketError(const std::shared_ptr<engine::WebSocket>& connection, Callback<std::string> handler);

std::vector<std::uint8_t> GetNewBytes(int length);
void SetByteByIndex(std::vector<std::uint8_t>& bytes, std::uint8_t b, int index);
int GetBytesLength(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> Append(const std::vector<std::uint8_t>* a, const std::vector<std::uint8_t>* b);
std::vector<std::uint8_t> GetBytes(const std::vector<std::uint8_t>& value, int start, int length);

}  // namespace skiff::Utility
