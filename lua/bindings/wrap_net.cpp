// ByteBuffer, NetMessage and WebSocketMgr in Lua. Byte arrays are Lua strings; the queue handed
// to OnReceiveMessage is an object with Count and Dequeue.
#include "engine/lua/Lua.h"
#include "lua/bindings/Bindings.h"
#include "net/ByteBuffer.h"
#include "net/NetMessage.h"
#include "net/WebSocketMgr.h"

namespace skiff::lua {

using namespace engine::lua;

// Registers the three types in one Lua state. The quoted names are what scripts see: a C++ member
// can be renamed behind its string, while changing a string breaks each script that uses it.
void BindNet(LuaState& s) {
  // The constructor's bytes are optional, so a script may pass a Lua string or nothing at all.
  // Each Write method has a Read method with the same ending; extend both sides together to keep
  // them paired.
  BindClass<ByteBuffer>(s, "ByteBuffer")
      .Constructor<std::optional<std::vector<std::uint8_t>>>()
      .Method("WriteByte", &ByteBuffer::WriteByte)
      .Method("WriteBool", &ByteBuffer::WriteBool)
      .Method("WriteShort", &ByteBuffer::WriteShort)
      .Method("WriteInt", &ByteBuffer::WriteInt)
      .Method("WriteLong", &ByteBuffer::WriteLong)
      .Method("WriteFloat", &ByteBuffer::WriteFloat)
      .Method("WriteDouble", &ByteBuffer::WriteDouble)
      .Method("WriteString", [](ByteBuffer& b, std::string v) { b.WriteString(v); })
      .Method("WriteBytes", &ByteBuffer::WriteBytes)
      .Method("ReadByte", &ByteBuffer::ReadByte)
      .Method("ReadBool", &ByteBuffer::ReadBool)
      .Method("ReadShort", &ByteBuffer::ReadShort)
      .Method("ReadInt", &ByteBuffer::ReadInt)
      .Method("ReadLong", &ByteBuffer::ReadLong)
      .Method("ReadFloat", &ByteBuffer::ReadFloat)
      .Method("ReadDouble", &ByteBuffer::ReadDouble)
      .Method("ReadString", &ByteBuffer::ReadString)
      .Method("ReadBytes", &ByteBuffer::ReadBytes)
      .Method("ToBytes", &ByteBuffer::ToBytes)
      .Method("Flush", &ByteBuffer::Flush)
      .Method("Close", &ByteBuffer::Close);

  // No constructor is registered here, so this chain only lets a script work with a message it has
  // been given, such as one taken from the receive queue.
  BindClass<NetMessage>(s, "NetMessage")
      .Field("MainID", &NetMessage::MainID)
      .Field("Content", &NetMessage::Content);

  // Everything here is static, so all scripts share one set of limits, flags and callbacks:
  // assigning OnReceiveMessage or another callback replaces the one set before. ConnectGameServer
  // is registered twice, and the two entries differ in whether a port follows the address.
  BindClass<WebSocketMgr>(s, "WebSocketMgr")
      .StaticField("MaxSendMessageCountPreFrame", &WebSocketMgr::MaxSendMessageCountPreFrame)
      .StaticField("MaxReceiveMessageCountPreFrame", &WebSocketMgr::MaxReceiveMessageCountPreFrame)
      .StaticField("IsReceiveMessage", &WebSocketMgr::IsReceiveMessage)
      .StaticField("OnReceiveMessage", &WebSocketMgr::OnReceiveMessage)
      .StaticField("OnOpenCallback", &WebSocketMgr::OnOpenCallback)
      .StaticField("ConnectScceedCallback", &WebSocketMgr::ConnectScceedCallback)
      .StaticField("ConnectFailCallback", &WebSocketMgr::ConnectFailCallback)
      .StaticField("OnShutDownCallback", &WebSocketMgr::OnShutDownCallback)
      .StaticField("OnCloseCallback", &WebSocketMgr::OnCloseCallback)
      .StaticField("OnErrorCallback", &WebSocketMgr::OnErrorCallback)
      .StaticField("OnMessageRecord", &WebSocketMgr::OnMessageRecord)
      .StaticField("coroTime", &WebSocketMgr::coroTime)
      .Static("StartUp", &WebSocketMgr::StartUp)
      .Static("ConnectGameServer", [](std::string address, Callback<> callBack, Callback<std::string> fail) {
        // Both callbacks arrive by value and are moved on, which saves a copy; neither may be used
        // in this lambda after the call.
        WebSocketMgr::ConnectGameServer(address, std::move(callBack), std::move(fail));
      })
      .Static("ConnectGameServer", [](std::string address, int port, Callback<> callBack, Callback<std::string> fail) {
        // Here the second argument is a number, as in ("host", 8080, ok, fail); in the shorter
        // form that place holds the success callback.
        WebSocketMgr::ConnectGameServer(address, port, std::move(callBack), std::move(fail));
      })
      .Static("SendMessage", &WebSocketMgr::SendMessage)
      .Static("Update", &WebSocketMgr::Update)
      .Static("ShutDown", [](Callback<> callback) { WebSocketMgr::ShutDown(std::move(callback)); })
      .Static("CheckMessage", &WebSocketMgr::CheckMessage)
      .Static("RefreshMessageRecord", &WebSocketMgr::RefreshMessageRecord)
      .Static("IsWebSocketStateOpen", &WebSocketMgr::IsWebSocketStateOpen)
      .Static("SetExcludeMessage", &WebSocketMgr::SetExcludeMessage);
}

}  // namespace skiff::lua
