// How Lua reaches the game-server link and the native bridge. Byte arrays are Lua strings, so
// the byte helpers that change an array in place return the changed array instead.
#include "net/wrap_net.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Transform.h"
#include "engine/lua/Lua.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/webview/WebView.h"
#include "lua/bindings/BindEvent.h"
#include "lua/bindings/Bindings.h"
#include "net/AnalyticsMgr.h"
#include "net/ByteBuffer.h"
#include "net/Converter.h"
#include "net/NetMessage.h"
#include "net/NetUtility.h"
#include "net/PlatformBridge.h"
#include "net/RemoteImages.h"
#include "net/WebSocketMgr.h"
#include "net/WebViewPresenter.h"

namespace skiff {

using namespace engine::lua;

namespace {

// OnReceiveMessage from Lua: the function gets the manager's batch queue itself (not a copy),
// so what it dequeues is gone and the same queue object comes every time.
class LuaBatchHandler final : public CallbackTarget<NetMessageQueue&> {
 public:
  explicit LuaBatchHandler(LuaFunction function) : m_function(std::move(function)) {}
  void Invoke(NetMessageQueue& batch) override { m_function.Invoke<void>(&batch); }
  // Two handlers count as the same when both wrap Lua functions and Lua's raw equality says the
  // functions are one object. Any other kind of target fails the cast and compares unequal. This
  // matters because the OnReceiveMessage setter makes a new LuaBatchHandler at each assignment, so
  // the addresses of two handlers say nothing about whether their functions match.
  bool IsSameAs(const CallbackTarget<NetMessageQueue&>& other) const override {
    auto* lua = dynamic_cast<const LuaBatchHandler*>(&other);
    return lua != nullptr && lua->m_function.RawEquals(m_function);
  }
  // Lets the OnReceiveMessage getter hand back the function that was set.
  const LuaFunction& function() const { return m_function; }

 private:
  LuaFunction m_function;
};

// Gives one CallPlatformFunc argument its native type. Lua's two number kinds stay apart: 3 goes
// over as an Integer and 3.0 as a Number, so a script that computes a whole number with a float
// division sends a different type than one that writes the literal.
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
    // Nil, tables, functions and host objects all end here, so a table arrives as its text form
    // and not as its contents.
    default:
      return ShellValue(value.ToString());
  }
}

// Empty on purpose: only the type counts, as the tag that tells this target's members apart from
// those another target joins to the same table.
struct UtilityNetMembers {};  // the class-registry entry of this target's Utility members

// Joins members to the shared "Utility" table instead of binding a class of its own. Most entries
// pass the C++ function straight through; lambdas stand only where Lua's view of a byte array
// differs from the C++ one.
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
              // The write lands in this lambda's own by-value copy, since a Lua string cannot
              // change in place. The script must therefore keep the result, as in bytes =
              // Utility.SetByteByIndex(bytes, 7, 0); dropping it loses the change.
              Utility::SetByteByIndex(bytes, b, index);
              return bytes;
            },
            Params{"bytes", "b", "index"})
        .Static("GetBytesLength", &Utility::GetBytesLength, Params{"bytes"})
        .Static(
            "Append",
            [](std::optional<Bytes> a, std::optional<Bytes> b) {
              // A nil or absent array becomes a null pointer, while an empty string becomes a
              // pointer to an empty array, so Append can tell the two apart.
              return Utility::Append(a ? &*a : nullptr, b ? &*b : nullptr);
            },
            Params{"a", "b"})
        .Static("GetBytes", &Utility::GetBytes, Params{"value", "start", "length"})
        .Static("ShowWebView", &Utility::ShowWebView, Params{"root", "url"})
        .Static("CallWebView", &Utility::CallWebView, Params{"tran", "url"});
  });
}

// Binds the single connection object, which a script can create and drive itself, apart from the
// static manager bound in BindWebSocketMgr.
void BindWebSocketClient(LuaState& s) {
  using engine::WebSocket;
  using engine::WebSocketState;
  // ReadyState returns one of these values, so scripts can compare it with names instead of
  // numbers.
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
            // 1000 is the WebSocket protocol's code for a normal closure. The two defaults are
            // independent: Close() sends 1000 with no reason, and Close(nil, "bye") sends 1000
            // with "bye".
            w.Close(code.value_or(1000), reason.value_or(std::string()));
          },
          Params{"code", "reason"})
      .Method(
          "Send", [](WebSocket& w, Bytes data) { w.Send(std::move(data)); }, Params{"data"});
}

void BindByteBuffer(LuaState& s) {
  // ReadString and ReadBytes need their length from the script, unlike the fixed-size reads, so a
  // script has to know it or read it from the data first. IsLittleEndian is a static field: it
  // belongs to the class and not to one buffer.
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

// Each name is registered twice, and the lambda's parameter type settles which C++ overload runs.
// GetBigEndian(1) is meant for the 32-bit form and GetBigEndian(1.0) for the double form, so a
// script must mind which kind of number it holds.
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

// Apart from NetMessage, all of this is static: scripts use WebSocketMgr as one shared manager and
// never construct it.
void BindWebSocketMgr(LuaState& s) {
  // Scripts can build messages as well as receive them, hence the constructor and the two fields
  // bound by member pointer.
  BindClass<NetMessage>(s, "NetMessage")
      .Constructor<>()
      .Field("MainID", &NetMessage::MainID)
      .Field("Content", &NetMessage::Content);

  // The static fields are bound by the address of the C++ variable, the static properties through
  // functions. Properties with a getter alone cannot be assigned. MessageRecord's getter spells
  // out its reference return type because a deduced one would return a copy of the map.
  BindClass<WebSocketMgr>(s, "WebSocketMgr")
      .StaticField("MaxSendMessageCountPreFrame", &WebSocketMgr::MaxSendMessageCountPreFrame)
      .StaticField("MaxReceiveMessageCountPreFrame", &WebSocketMgr::MaxReceiveMessageCountPreFrame)
      .StaticField("IsReceiveMessage", &WebSocketMgr::IsReceiveMessage)
      .StaticProperty(
          "OnReceiveMessage",
          [](lua_State* L) {
            // The target may also be a handler set from C++, or there may be none. The cast gives
            // null in both cases and the script reads nil, so it only gets back a function that
            // Lua itself installed.
            auto* lua = dynamic_cast<LuaBatchHandler*>(WebSocketMgr::OnReceiveMessage.target().get());
            if (lua) lua->function().Push(L);
            else lua_pushnil(L);
            // The value is already on the Lua stack; this reports that there is one result and
            // nothing left to convert.
            return Pushed{1};
          },
          [](std::optional<LuaFunction> handler) {
            // Assignment replaces the whole callback, and nil clears it. The function must be
            // wrapped in a LuaBatchHandler, because that is the type the getter looks for; any
            // other wrapper would still be called but would read back as nil.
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
            // This form has no port argument, so the callbacks come second and third.
            WebSocketMgr::ConnectGameServer(address, std::move(callBack), std::move(fail));
          },
          Params{"address", "callBack", "fail"})
      .Static(
          "ConnectGameServer",
          [](const std::string& address, int port, Callback<> callBack, Callback<std::string> fail) {
            // With a port in second place both callbacks move one position on: (address, callBack,
            // fail) becomes (address, port, callBack, fail).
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
            // Passing nil removes the lookup, so no table from an earlier call stays in use.
            if (!table.valid()) return WebSocketMgr::SetNotPauseMessageLookup({});
            // The closure takes over the table handle, because the parameter itself is gone once
            // this call returns, long before the messages arrive. Only the presence of an id is
            // asked for; the n stored under it plays no part.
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
  // Scripts reach the bridge through Instance, as no constructor is bound. CallLuaFunc and
  // CallComponentFunc are bound as well, so a script can pass in a content text just as C++
  // callers can.
  BindClass<PlatformBridge>(s, "PlatformBridge")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return PlatformBridge::Instance(); })
      // args: a list of values (nil or absent: no arguments). Integers, numbers, booleans
      // and texts keep their type; anything else goes as its text.
      .Method(
          "CallPlatformFunc",
          [](PlatformBridge& bridge, const std::string& funcName, std::optional<std::vector<LuaValue>> args) {
            // Values keep the order of the Lua list: {1, 2.5, "x"} becomes Integer 1, Number 2.5
            // and the text "x". With nil the vector stays empty and the call still goes out.
            std::vector<ShellValue> values;
            if (args)
              for (const auto& value : *args) values.push_back(ToShellValue(value));
            bridge.CallPlatformFunc(funcName, values);
          },
          Params{"funcName", "args"})
      .Method("CallLuaFunc", &PlatformBridge::CallLuaFunc, Params{"content"})
      .Method("CallComponentFunc", &PlatformBridge::CallComponentFunc, Params{"content"});
}

// Event properties from Lua: CreateData and CreateDataArray give tables marked (by their
// metatable's __name) as a dictionary or a list, so an empty one keeps its kind; an unmarked
// table is a list when its keys are exactly 1..n, else a dictionary. Functions and host
// objects go as their text. A table that holds itself is refused, as JSON cannot say it.
constexpr const char* kDataMark = "AnalyticsData";
// Must stay different from kDataMark, as ToAnalyticsValue compares the text of the mark to tell an
// empty list from an empty dictionary.
constexpr const char* kDataArrayMark = "AnalyticsDataArray";
// The table given by the script is depth 0 and its values are depth 1, so a value at depth 32
// still converts and one at depth 33 throws. Without a limit, a table that holds itself would
// recurse until the native stack ran out.
constexpr int kMaxPropertyDepth = 32;

// Each call makes its own metatable, so a script that alters the metatable of one marked table
// does not affect the others. The mark sits in the metatable and not in the table, where it would
// be sent as a property.
LuaTable MarkedTable(const LuaState& state, const char* mark) {
  LuaTable table = state.NewTable();
  LuaTable meta = state.NewTable();
  meta.RawSet("__name", std::string(mark));
  table.SetMetatable(meta);
  return table;
}

// Declared ahead because the two converters call each other: a dictionary converts its values, and
// a value may be a dictionary.
engine::AnalyticsValue ToAnalyticsValue(const LuaValue& value, int depth);

// Converts each pair of the table, one level deeper than the table itself. Whether the table looks
// like a list is not asked here; the caller has already decided on a dictionary.
engine::AnalyticsValue::Dictionary ToAnalyticsData(const LuaTable& table, int depth) {
  engine::AnalyticsValue::Dictionary data;
  table.ForEach([&](const LuaValue& key, const LuaValue& item) {
    // JSON keys are texts, so the number key 1 becomes "1". If a table holds both 1 and "1", they
    // fall on the same name and the one visited later stays; Lua promises no order for that.
    std::string name = key.kind() == LuaValue::Kind::String ? key.As<std::string>() : key.ToString();
    data[name] = ToAnalyticsValue(item, depth + 1);
  });
  return data;
}

// Converts one value and everything under it. Simple kinds return from the switch; a table is
// judged first by its mark and only then by its shape.
engine::AnalyticsValue ToAnalyticsValue(const LuaValue& value, int depth) {
  // Checked before anything else, so simple values count toward the limit as well as tables. The
  // exception also ends the conversion of all the levels above, and no partial result comes out.
  if (depth > kMaxPropertyDepth)
    throw LuaException("analytics properties nested deeper than " + std::to_string(kMaxPropertyDepth) +
                       " tables (a table that holds itself?)");
  switch (value.kind()) {
    case LuaValue::Kind::Nil:
      // A table walk never yields nil values, but the indexed loop over a list can meet a hole. It
      // becomes a null, so the later items keep their positions.
      return nullptr;
    case LuaValue::Kind::Boolean:
      return value.As<bool>();
    case LuaValue::Kind::Integer:
      // The casts name the exact type to store, which keeps integers and floats distinct in the
      // result.
      return static_cast<std::int64_t>(value.As<lua_Integer>());
    case LuaValue::Kind::Number:
      return static_cast<double>(value.As<lua_Number>());
    case LuaValue::Kind::String:
      return value.As<std::string>();
    // Tables, functions and host objects are sorted out below the switch.
    case LuaValue::Kind::Reference:
      break;
  }
  if (value.luaType() != LUA_TTABLE) return value.ToString();
  auto table = value.As<LuaTable>();
  LuaTable meta = table.Metatable();
  // A raw read sees only what is stored in the metatable itself. With no metatable or no name in
  // it, the mark is empty, matches neither constant and leaves the decision to the shape test.
  std::string mark = meta.valid() ? meta.RawGet<std::optional<std::string>>("__name").value_or("") : "";
  // The dictionary mark wins over the shape: a CreateData table filled at 1, 2 and 3 still goes as
  // a dictionary with the keys "1", "2" and "3".
  if (mark == kDataMark) return ToAnalyticsData(table, depth);
  const lua_Integer length = table.Length();
  std::size_t keys = 0;
  bool onlyIndices = true;
  // Counts all keys, as the length alone does not see named ones. {10, 20, 30} has length 3 and 3
  // keys, so it is a list; {10, 20, x = 1} has length 2 but 3 keys, so it is a dictionary.
  table.ForEach([&](const LuaValue& key, const LuaValue&) {
    ++keys;
    if (key.kind() != LuaValue::Kind::Integer) onlyIndices = false;
  });
  // The length test matters for an unmarked empty table, which would otherwise pass as a list with
  // 0 keys; it goes as an empty dictionary instead.
  if (mark == kDataArrayMark || (length > 0 && onlyIndices && keys == static_cast<std::size_t>(length))) {
    engine::AnalyticsValue::List list;
    // Read by index, since ForEach gives no promise of order. In a table marked as a list, keys
    // outside 1..length are left out.
    for (lua_Integer i = 1; i <= length; ++i) list.push_back(ToAnalyticsValue(table.Get(i), depth + 1));
    return list;
  }
  return ToAnalyticsData(table, depth);
}

// Entry point for a whole set of properties. Nil means none, so a script can track an event by its
// name alone. The top level is always a dictionary, whatever its mark or shape: {"a", "b"} becomes
// "1" = "a" and "2" = "b".
engine::AnalyticsValue::Dictionary PropertiesFromLua(const LuaValue& value) {
  if (value.isNil()) return {};
  if (value.luaType() != LUA_TTABLE)
    throw LuaException("analytics properties must be a table (CreateData), not " + value.ToString());
  return ToAnalyticsData(value.As<LuaTable>(), 0);
}

void BindAnalyticsMgr(LuaState& s) {
  // The table-making lambdas below keep this pointer for as long as the class is bound, so the
  // LuaState object must stay at its address and outlive every call from the scripts.
  const LuaState* state = &s;
  BindClass<AnalyticsMgr>(s, "AnalyticsMgr")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return AnalyticsMgr::GetOrCreate(); })
      .Method("Init", &AnalyticsMgr::Init, Params{"appID", "server"})
      .Method("StartAnalytics", &AnalyticsMgr::StartAnalytics, Params{"appID", "server"})
      .Method("Login", &AnalyticsMgr::Login, Params{"name"})
      .Method("Logout", &AnalyticsMgr::Logout)
      .Method(
          "SetSuperProperties",
          [](AnalyticsMgr& manager, LuaValue superProperties) {
            // The conversion runs before the manager is called, so a table that is refused raises
            // its error and leaves the manager's properties as they were. DoTrack works the same
            // way.
            manager.SetSuperProperties(PropertiesFromLua(superProperties));
          },
          Params{"superProperties"})
      .Method(
          "DoTrack",
          [](AnalyticsMgr& manager, const std::string& eventName, LuaValue properties) {
            manager.DoTrack(eventName, PropertiesFromLua(properties));
          },
          Params{"eventName", "properties"})
      .Method("CreateData", [state](AnalyticsMgr&) { return MarkedTable(*state, kDataMark); })
      .Method("CreateDataArray", [state](AnalyticsMgr&) { return MarkedTable(*state, kDataArrayMark); });
}

// Show and Hide from Lua, every argument optional as in the host's defaults.
template <void (engine::WebView::*Transition)(bool, engine::WebViewTransitionEdge, float, Action)>
auto ViewTransition(bool defaultFade) {
  // One body serves both Show and Hide, as the member function is a template argument; only the
  // fade default differs. Show() passes true, None and 0.35, Hide() passes false, None and 0.35. A
  // default replaces only a missing value, so an explicit false for fade is kept.
  return
      [defaultFade](engine::WebView& view, std::optional<bool> fade, std::optional<engine::WebViewTransitionEdge> edge,
                    std::optional<float> duration, Action completionHandler) {
        (view.*Transition)(fade.value_or(defaultFade), edge.value_or(engine::WebViewTransitionEdge::None),
                           duration.value_or(0.35f), std::move(completionHandler));
      };
}

// The web view as the platform plug-in offers it: events are fields taking Lua functions
// (view.OnPageFinished:AddListener(function(status, url) ... end)); OnShouldClose is a field
// holding one function that answers a bool (nil: the view closes).
void BindWebView(LuaState& s) {
  using engine::WebView;
  using engine::WebViewMessage;
  using engine::WebViewTransitionEdge;
  // Kept by the Args getter below, which needs the state to make tables; the same lifetime rule
  // holds as in BindAnalyticsMgr.
  const LuaState* state = &s;
  // The values a script passes as the edge argument of Show and Hide.
  BindEnum<WebViewTransitionEdge>(s, "WebViewTransitionEdge",
                                  {{"None", WebViewTransitionEdge::None},
                                   {"Top", WebViewTransitionEdge::Top},
                                   {"Left", WebViewTransitionEdge::Left},
                                   {"Bottom", WebViewTransitionEdge::Bottom},
                                   {"Right", WebViewTransitionEdge::Right}});
  // Messages are read-only to scripts: no property has a setter, and the text getters return
  // copies.
  BindClass<WebViewMessage>(s, "WebViewMessage")
      .Static("Parse", &WebViewMessage::Parse, Params{"raw"})
      .Property("RawMessage", [](const WebViewMessage& m) { return m.rawMessage; })
      .Property("Scheme", [](const WebViewMessage& m) { return m.scheme; })
      .Property("Path", [](const WebViewMessage& m) { return m.path; })
      // A plain table {key = value}; later keys of the same name win, as a query string reads.
      .Property("Args", [state](const WebViewMessage& m) {
        // Built anew at each read, so changes a script makes to the table never reach the message.
        // A script that needs several arguments does better to keep the table in a local.
        LuaTable args = state->NewTable();
        for (const auto& [key, value] : m.args) args.RawSet(key, value);
        return args;
      });
  // The string events are the UI's own "UIEventString": one name a host type.
  lua::BindEvent<WebViewMessage>(s, "WebViewEventMessage");
  // Registered by argument types and not by field: this one entry covers the events that carry a
  // number and a text, such as OnPageFinished with its status and url.
  lua::BindEvent<int, std::string>(s, "WebViewEventIntString", Params{"code", "text"});
  lua::BindEvent<int>(s, "WebViewEventInt");

  // Properties given by a getter alone are read-only. The event fields are bound by member
  // pointer, so a listener is added to the view's own event.
  BindClass<WebView>(s, "WebView")
      .Base<engine::Component>()
      .Method("Show", ViewTransition<&WebView::Show>(true), Params{"fade", "edge", "duration", "completionHandler"})
      .Method("Hide", ViewTransition<&WebView::Hide>(false), Params{"fade", "edge", "duration", "completionHandler"})
      .Method("Load", &WebView::Load, Params{"url"})
      .Method("Reload", &WebView::Reload)
      .Method("CleanCache", &WebView::CleanCache)
      .Method("InjectKeyCode", &WebView::InjectKeyCode, Params{"keyCode"})
      .Method("RequestClose", &WebView::RequestClose)
      .Method("SetReferenceRectTransform", &WebView::SetReferenceRectTransform, Params{"rect"})
      .Method("SetBackButtonEnabled", &WebView::SetBackButtonEnabled, Params{"enabled"})
      .Method("SetAllowFileAccessFromFileURLs", &WebView::SetAllowFileAccessFromFileURLs, Params{"enabled"})
      .Method("SetShowSpinnerWhileLoading", &WebView::SetShowSpinnerWhileLoading, Params{"show"})
      .Method("SetHorizontalScrollBarEnabled", &WebView::SetHorizontalScrollBarEnabled, Params{"enabled"})
      .Method("SetVerticalScrollBarEnabled", &WebView::SetVerticalScrollBarEnabled, Params{"enabled"})
      .Method("SetBackgroundColor", &WebView::SetBackgroundColor, Params{"color"})
      .Field("OnMessageReceived", &WebView::OnMessageReceived)
      .Field("OnPageStarted", &WebView::OnPageStarted)
      .Field("OnPageFinished", &WebView::OnPageFinished)
      .Field("OnPageErrorReceived", &WebView::OnPageErrorReceived)
      .Field("OnKeyCodeReceived", &WebView::OnKeyCodeReceived)
      .Property(
          "OnShouldClose", [](const WebView& view) { return static_cast<bool>(view.OnShouldClose); },
          [](WebView& view, std::optional<std::function<bool()>> answer) {
            // Nil stores an empty function, which is what the getter tests: reading OnShouldClose
            // tells whether a handler is set and does not return the handler.
            view.OnShouldClose = answer ? std::move(*answer) : std::function<bool()>();
          })
      .Property("referenceRectTransform", &WebView::referenceRectTransform)
      .Property("url", [](const WebView& view) { return view.url(); })
      .Property("isVisible", &WebView::isVisible)
      .Property("isLoading", &WebView::isLoading)
      .Property("spinnerShown", &WebView::spinnerShown)
      .Property("title", &WebView::title);

  // A script can set m_Url but can only read m_WebView, which is looked up afresh at each access.
  BindClass<WebViewPresenter>(s, "WebViewPresenter")
      .Base<engine::Component>()
      .Field("m_Url", &WebViewPresenter::m_Url)
      .Property("m_WebView", [](const WebViewPresenter& p) { return p.m_WebView.get(); })
      .Method("Init", &WebViewPresenter::Init, Params{"url"})
      .Method("OnLoaded", &WebViewPresenter::OnLoaded);
}

}  // namespace

// The fields of the bases, seen as fields of the bound class (the builder wants its member
// pointers).
template <class M>
M URLByteImage::*Own(M URLByteImage::*member) {
  // The address of an inherited field has the type of the base that declares it. It converts
  // implicitly to a member pointer of the derived class, but template deduction does not make that
  // step, so callers must write the type out, as in Own<bool>(&URLByteImage::autoFill).
  return member;
}

void BindURLByteImage(LuaState& s) {
  // Fields wrapped in Own come from a base class; width, height and texture are passed plainly.
  // The graphic and tran properties have no setter, so a script can use those objects but cannot
  // exchange them.
  BindClass<URLByteImage>(s, "URLByteImage")
      .Base<engine::Component>()
      .Property("graphic", [](URLByteImage& c) { return c.graphic; })
      .Property("tran", [](URLByteImage& c) { return c.tran; })
      .Field("imageURL", Own<std::string>(&URLByteImage::imageURL))
      .Field("autoResize", Own<bool>(&URLByteImage::autoResize))
      .Field("autoFill", Own<bool>(&URLByteImage::autoFill))
      .Field("fromAB", Own<bool>(&URLByteImage::fromAB))
      .Field("IsActive", Own<bool>(&URLByteImage::IsActive))
      .Field("SetOver", Own<bool>(&URLByteImage::SetOver))
      .Field("width", &URLByteImage::width)
      .Field("height", &URLByteImage::height)
      .Field("texture", &URLByteImage::texture)
      .Field("curName", Own<std::string>(&URLByteImage::curName))
      .Field("srcColor", Own<engine::Color>(&URLByteImage::srcColor))
      .StaticProperty("noColor", [] { return RemoteImage::noColor; })
      .Method(
          "ChangeImage", [](URLByteImage& image, const std::string& name) { image.ChangeImage(name); }, Params{"name"});
}

// Several of these classes name engine::Component as their base, which is why the engine's classes
// have to be bound before this runs.
void BindNet(LuaState& state) {
  BindByteBuffer(state);
  BindConverter(state);
  BindWebSocketClient(state);
  BindWebSocketMgr(state);
  BindPlatformBridge(state);
  BindAnalyticsMgr(state);
  BindURLByteImage(state);
  BindWebView(state);
  BindUtility(state);
}

}  // namespace skiff
