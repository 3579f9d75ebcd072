// How Lua reaches the game-server link and the native bridge. Byte arrays are Lua strings, so
// the byte helpers that change an array in place return the changed array instead.
#include "net/wrap_net.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"
#include "net/ByteBuffer.h"
#include "net/Converter.h"
#include "net/NetMessage.h"
#include "net/NetUtility.h"
#include "net/PlatformBridge.h"
#include "net/WebSocketMgr.h"

namespace skiff {

using namespace engine::lua;

namespace {

// OnReceiveMessage from Lua: the function gets the manager's batch queue itself (not a copy),
// so what it dequeues is gone and the same queue object comes every time.
class LuaBatchHandler final : public CallbackTarget<NetMessageQueue&> {
 public:
  explicit LuaBatchHandler(LuaFunction function) : m_function(std::move(function)) {}
  void Invoke(NetMessageQueue& batch) override { m_function.Invoke<void>(&batch); }
  bool IsSameAs(const CallbackTarget<NetMessageQueue&>& other) const override {
    auto* lua = dynamic_cast<const LuaBatchHandler*>(&other);
    return lua != nullptr && lua->m_function.RawEquals(m_function);
  }
  const LuaFunction& function() const { return m_function; }

 private:
  LuaFunction m_function;
};

ShellValue ToShellValue(const LuaValue& value) {
  switch (value.kind()) {
    case LuaValue::Kind::Integer:
      return ShellValue::Integer(value.As<lua_Integer>());
    case LuaValue::Kind::Number:
      return ShellValue::Number(value.As<lua_Number>());
    case LuaValue::Kind::Boolean:
      return ShellValue::Boolean(value.As<bool>());
    case LuaValue::Kind::String:
      return ShellValue(value.As<std::string>());
    default:
      return ShellValue(value.ToString());
  }
}

struct UtilityNetMembers {};  // the class-registry entry of this target's Utility members

void BindUtility(LuaState& s) {
  lua::JoinSharedTable<UtilityNetMembers>(s, "Utility", [](auto& utility) {
    utility.Static("GetGameServerIP", &Utility::GetGameServerIP, Params{"url"})
        .Static("GetIP", &Utility::GetIP, Params{"ip"})
        .Static("WebSocketOpen", &Utility::WebSocketOpen, Params{"connection", "handler"})
        .Static("WebSocketMessage", &Utility::WebSocketMessage, Params{"connection", "handler"})
        .Static("WebSocketClose", &Utility::WebSocketClose, Params{"connection", "handler"})
        .Static("WebSocketError", &Utility::WebSocketError, Params{"connection", "handler"})
        .Static("GetNewBytes", &Utility::GetNewBytes, Params{"length"})
        .Static(
            "SetByteByIndex",
            [](Bytes bytes, std::uint8_t b, int index) {
              Utility::SetByteByIndex(bytes, b, index);
              return bytes;
            },
            Params{"bytes", "b", "index"})
        .Static("GetBytesLength", &Utility::GetBytesLength, Params{"bytes"})
        .Static(
            "Append",
            [](std::optional<Bytes> a, std::optional<Bytes> b) {
              return Utility::Append(a ? &*a : nullptr, b ? &*b : nullptr);
            },
            Params{"a", "b"})
        .Static("GetBytes", &Utility::GetBytes, Params{"value", "start", "length"});
  });
}

void BindWebSocketClient(LuaState& s) {
  using engine::WebSocket;
  using engine::WebSocketState;
  BindEnum<WebSocketState>(s, "WebSocketState",
                           {{"Connecting", WebSocketState::Connecting},
                            {"Open", WebSocketState::Open},
                            {"Closing", WebSocketState::Closing},
                            {"Closed", WebSocketState::Closed}});
  BindClass<WebSocket>(s, "WebSocket")
      .Static(
          "Create", [](std::string url) { return WebSocket::Create(std::move(url)); }, Params{"url"})
      .Property("url", [](const WebSocket& w) { return w.url(); })
      .Property("ReadyState", [](const WebSocket& w) { return w.state(); })
      .Method("Connect", [](WebSocket& w) { w.Connect(); })
      .Method(
          "Close",
          [](WebSocket& w, std::optional<std::uint16_t> code, std::optional<std::string> reason) {
            w.Close(code.value_or(1000), reason.value_or(std::string()));
          },
          Params{"code", "reason"})
      .Method(
          "Send", [](WebSocket& w, Bytes data) { w.Send(std::move(data)); }, Params{"data"});
}

void BindByteBuffer(LuaState& s) {
  BindClass<ByteBuffer>(s, "ByteBuffer")
      .Constructor<std::optional<Bytes>>(Params{"data"})
      .StaticField("IsLittleEndian", &ByteBuffer::IsLittleEndian)
      .Method("WriteByte", &ByteBuffer::WriteByte, Params{"value"})
      .Method("WriteBool", &ByteBuffer::WriteBool, Params{"value"})
      .Method("WriteShort", &ByteBuffer::WriteShort, Params{"value"})
      .Method("WriteInt", &ByteBuffer::WriteInt, Params{"value"})
      .Method("WriteLong", &ByteBuffer::WriteLong, Params{"value"})
      .Method("WriteFloat", &ByteBuffer::WriteFloat, Params{"value"})
      .Method("WriteDouble", &ByteBuffer::WriteDouble, Params{"value"})
      .Method(
          "WriteString", [](ByteBuffer& b, const std::string& v) { b.WriteString(v); }, Params{"value"})
      .Method("WriteBytes", &ByteBuffer::WriteBytes, Params{"value"})
      .Method("ReadByte", &ByteBuffer::ReadByte)
      .Method("ReadBool", &ByteBuffer::ReadBool)
      .Method("ReadShort", &ByteBuffer::ReadShort)
      .Method("ReadInt", &ByteBuffer::ReadInt)
      .Method("ReadLong", &ByteBuffer::ReadLong)
      .Method("ReadFloat", &ByteBuffer::ReadFloat)
      .Method("ReadDouble", &ByteBuffer::ReadDouble)
      .Method("ReadString", &ByteBuffer::ReadString, Params{"length"})
      .Method("ReadBytes", &ByteBuffer::ReadBytes, Params{"length"})
      .Method("ToBytes", &ByteBuffer::ToBytes)
      .Method("Flush", &ByteBuffer::Flush)
      .Method("Close", &ByteBuffer::Close)
      .Method("Save", &ByteBuffer::Save, Params{"path"});
}

void BindConverter(LuaState& s) {
  // Lua numbers are integers or floats: integers convert as 32-bit ints, floats as doubles.
  BindClass<Converter>(s, "Converter")
      .Static(
          "GetBigEndian", [](std::int32_t v) { return Converter::GetBigEndian(v); }, Params{"value"})
      .Static(
          "GetBigEndian", [](double v) { return Converter::GetBigEndian(v); }, Params{"value"})
      .Static(
          "GetLittleEndian", [](std::int32_t v) { return Converter::GetLittleEndian(v); }, Params{"value"})
      .Static(
          "GetLittleEndian", [](double v) { return Converter::GetLittleEndian(v); }, Params{"value"})
      .Static(
          "swapByteOrder", [](std::int32_t v) { return Converter::swapByteOrder(v); }, Params{"value"})
      .Static(
          "swapByteOrder", [](double v) { return Converter::swapByteOrder(v); }, Params{"value"});
}

void BindWebSocketMgr(LuaState& s) {
  BindClass<NetMessage>(s, "NetMessage")
      .Constructor<>()
      .Field("MainID", &NetMessage::MainID)
      .Field("Content", &NetMessage::Content);

  BindClass<WebSocketMgr>(s, "WebSocketMgr")
      .StaticField("MaxSendMessageCountPreFrame", &WebSocketMgr::MaxSendMessageCountPreFrame)
      .StaticField("MaxReceiveMessageCountPreFrame", &WebSocketMgr::MaxReceiveMessageCountPreFrame)
      .StaticField("IsReceiveMessage", &WebSocketMgr::IsReceiveMessage)
      .StaticProperty(
          "OnReceiveMessage",
          [](lua_State* L) {
            auto* lua = dynamic_cast<LuaBatchHandler*>(WebSocketMgr::OnReceiveMessage.target().get());
            if (lua) lua->function().Push(L);
            else lua_pushnil(L);
            return Pushed{1};
          },
          [](std::optional<LuaFunction> handler) {
            WebSocketMgr::OnReceiveMessage =
                handler ? Callback<NetMessageQueue&>::FromTarget(std::make_shared<LuaBatchHandler>(*handler))
                        : Callback<NetMessageQueue&>();
          })
      .StaticField("OnOpenCallback", &WebSocketMgr::OnOpenCallback)
      .StaticField("ConnectScceedCallback", &WebSocketMgr::ConnectScceedCallback)
      .StaticField("ConnectFailCallback", &WebSocketMgr::ConnectFailCallback)
      .StaticField("OnShutDownCallback", &WebSocketMgr::OnShutDownCallback)
      .StaticField("OnCloseCallback", &WebSocketMgr::OnCloseCallback)
      .StaticField("OnErrorCallback", &WebSocketMgr::OnErrorCallback)
      .StaticField("OnMessageRecord", &WebSocketMgr::OnMessageRecord)
      .StaticField("coroTime", &WebSocketMgr::coroTime)
      .StaticProperty("webSocket", [] { return WebSocketMgr::webSocket(); })
      .StaticProperty("MessageRecord", []() -> std::map<int, int>& { return WebSocketMgr::MessageRecord(); })
      .StaticProperty("IsWebSocketStateOpen", [] { return WebSocketMgr::IsWebSocketStateOpen(); })
      // Write-only: reads give nil.
      .StaticProperty(
          "ExcludeMessage", [] { return nullptr; },
          [](const std::string& text) { WebSocketMgr::SetExcludeMessage(text); })
      .Static("StartUp", &WebSocketMgr::StartUp)
      .Static(
          "ConnectGameServer",
          [](const std::string& address, Callback<> callBack, Callback<std::string> fail) {
            WebSocketMgr::ConnectGameServer(address, std::move(callBack), std::move(fail));
          },
          Params{"address", "callBack", "fail"})
      .Static(
          "ConnectGameServer",
          [](const std::string& address, int port, Callback<> callBack, Callback<std::string> fail) {
            WebSocketMgr::ConnectGameServer(address, port, std::move(callBack), std::move(fail));
          },
          Params{"address", "port", "callBack", "fail"})
      .Static(
          "SendMessage", [](int mainID, const Bytes& buffer) { WebSocketMgr::SendMessage(mainID, buffer); },
          Params{"mainID", "buffer"})
      .Static("Update", &WebSocketMgr::Update)
      .Static(
          "ShutDown", [](Callback<> callback) { WebSocketMgr::ShutDown(std::move(callback)); }, Params{"callback"})
      // A Lua table {[id] = n, ...}, the script's own: read at every message, so ids the
      // script adds or removes later count.
      .Static(
          "SetNotPauseMessage",
          [](CallerMap<int> table) {
            if (!table.valid()) return WebSocketMgr::SetNotPauseMessageLookup({});
            WebSocketMgr::SetNotPauseMessageLookup(
                [table = std::move(table)](int mainID) { return table.Contains(mainID); });
          },
          Params{"table"})
      .Static("CheckMessage", &WebSocketMgr::CheckMessage, Params{"mainId"})
      .Static("RefreshMessageRecord", &WebSocketMgr::RefreshMessageRecord, Params{"mainID"})
      .Static(
          "AddSocketEvent", [](std::optional<Bytes> data) { WebSocketMgr::AddSocketEvent(data ? &*data : nullptr); },
          Params{"data"})
      .Static("CheckConnectStateReconnect", &WebSocketMgr::CheckConnectStateReconnect);
}

void BindPlatformBridge(LuaState& s) {
  BindClass<PlatformBridge>(s, "PlatformBridge")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return PlatformBridge::Instance(); })
      // args: a list of values (nil or absent: no arguments). Integers, numbers, booleans
      // and texts keep their type; anything else goes as its text.
      .Method(
          "CallPlatformFunc",
          [](PlatformBridge& bridge, const std::string& funcName, std::optional<std::vector<LuaValue>> args) {
            std::vector<ShellValue> values;
            if (args)
              for (const auto& value : *args) values.push_back(ToShellValue(value));
            bridge.CallPlatformFunc(funcName, values);
          },
          Params{"funcName", "args"})
      .Method("CallLuaFunc", &PlatformBridge::CallLuaFunc, Params{"content"})
      .Method("CallComponentFunc", &PlatformBridge::CallComponentFunc, Params{"content"});
}

}  // namespace

void BindNet(LuaState& state) {
  BindByteBuffer(state);
  BindConverter(state);
  BindWebSocketClient(state);
  BindWebSocketMgr(state);
  BindPlatformBridge(state);
  BindUtility(state);
}

}  // namespace skiff
