// The net target through its Lua binding, in a state of the test's own: ByteBuffer, NetMessage,
// Converter and the Utility members as scripts use them, then scripts that drive WebSocketMgr
// and Lua-made connections against Python's websockets server on 127.0.0.1. The script pumps
// WebSocketMgr.Update() once per engine frame, as the game does; between frames with nothing
// new the test waits on the network, never on a frame.
#include "net/wrap_net.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/lua/Lua.h"
#include "net/ByteBuffer.h"
#include "net/WebSocketMgr.h"
#include "tests/support/EngineTest.h"
#include "tests/support/WsTestServer.h"

namespace skiff::test {
namespace {

using namespace std::chrono_literals;

// Each test gets its own Lua state with the bindings loaded, while WebSocketMgr and the byte-order
// flag are static and outlive it. Both are therefore reset before and after every test. Scripts
// report what happened by calling note, which appends to the global events table that the C++ side
// then reads.
class NetLuaTest : public EngineTest {
 protected:
  NetLuaTest() : EngineTest(1.0 / 60.0) {}
  void SetUp() override {
    EngineTest::SetUp();
    // Clears whatever an earlier test left in the static manager before this state's scripts
    // install callbacks on it.
    WebSocketMgr::ResetForTests();
    ByteBuffer::IsLittleEndian = true;
    Bind(lua);
    Run(R"(
          function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end
          events = {}
          function note(text) events[#events + 1] = text end)");
  }
  void TearDown() override {
    WebSocketMgr::ResetForTests();  // drops the Lua callbacks while their state lives
    ByteBuffer::IsLittleEndian = true;
    EngineTest::TearDown();
  }
  // Static and given the state as a parameter, so a test can also bind a second state that it
  // prepared itself.
  static void Bind(engine::lua::LuaState& state) {
    engine::lua::BindMath(state);
    engine::lua::BindEngine(state);
    BindNet(state);
  }

  void Run(const std::string& chunk) { lua.DoString(chunk, "test"); }
  // Wraps the expression in tostring, so numbers, booleans and nil all come back as text. That is
  // why the tests compare with "1", "true" and "nil".
  std::string Text(const std::string& expression) {
    return lua.DoString("return tostring(" + expression + ")", "test").front().As<std::string>();
  }
  std::string Events() { return Text("table.concat(events, ' ')"); }

  // Frames (engine step, then the script's pump) until the Lua condition holds.
  bool FramesUntil(const std::string& condition, std::chrono::seconds limit = 20s) {
    // The condition is tested before the first frame, so one that already holds runs no frame at
    // all. The deadline uses the steady clock, which a change of the system time cannot move, and
    // a false result means that the limit passed.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (Text(condition) != "true") {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // The events are remembered so that the network wait below happens only when this frame
      // noted nothing new and the condition is still false. Frames that make progress follow each
      // other without a pause.
      const std::string before = Events();
      engine::Engine::Instance().Step();
      Run("WebSocketMgr.Update()");
      if (Events() == before && Text(condition) != "true") engine::WebSocket::PollFor(20ms);
    }
    return true;
  }

  // Destroyed only after TearDown has run, which is what lets the manager drop its callbacks
  // first.
  engine::lua::LuaState lua;
};

TEST_F(NetLuaTest, ScriptsWriteAndReadByteBuffersInBothByteOrders) {
  struct Case {
    const char* name;
    std::string script, expected;
  };
  // The hex strings can be read field by field. In the first case 0x1234 gives 1234, the int -2
  // gives fffffffe, the long 1 takes eight bytes, true and 255 give 01 and ff, 1.5 gives 3fc00000,
  // and the double -2 gives c000000000000000. In the reading case bytes 18 and 52 are 0x1234, or
  // 4660. After "ab" only 63 and 01 remain, so asking for 10 bytes returns those two and the next
  // request returns none.
  const Case cases[] = {
      {"numbers, big-endian by default",
       "local b = ByteBuffer.New(); b:WriteShort(0x1234); b:WriteInt(-2); b:WriteLong(1); b:WriteBool(true);"
       "b:WriteByte(255); b:WriteFloat(1.5); b:WriteDouble(-2); return hex(b:ToBytes())",
       "1234fffffffe000000000000000101ff3fc00000c000000000000000"},
      {"numbers, little-endian when set so",
       "ByteBuffer.IsLittleEndian = false; local b = ByteBuffer.New(); b:WriteShort(0x1234); b:WriteInt(-2);"
       "b:WriteLong(1); b:WriteFloat(1.5); return hex(b:ToBytes())",
       "3412feffffff01000000000000000000c03f"},
      {"strings and bytes are never reordered",
       "ByteBuffer.IsLittleEndian = false; local b = ByteBuffer.New(); b:WriteString('hi'); b:WriteBytes('\\0\\1');"
       "return hex(b:ToBytes())",
       "68690001"},
      {"reading back, and ReadBytes returns what remains",
       "local r = ByteBuffer.New('\\18\\52\\255\\255\\255\\249abc\\1'); return r:ReadShort() .. ',' .. r:ReadInt()"
       ".. ',' .. r:ReadString(2) .. ',' .. hex(r:ReadBytes(10)) .. ',' .. hex(r:ReadBytes(3))",
       "4660,-7,ab,6301,"},
      {"a fixed-size read past the end is a Lua error and reads nothing",
       "local r = ByteBuffer.New('\\0\\0\\0'); local ok, err = pcall(r.ReadInt, r);"
       "return tostring(ok) .. '|' .. err .. '|' .. hex(r:ReadBytes(5))",
       "false|ByteBuffer: reading a 4-byte number at offset 0 needs more than the 3 bytes left|000000"},
      {"a writer is no reader", "local b = ByteBuffer.New(); b:WriteByte(1); return select(2, pcall(b.ReadByte, b))",
       "ByteBuffer: this buffer was made for writing, not reading"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Some scripts turn the flag off, so each case starts again from the default.
    ByteBuffer::IsLittleEndian = true;
    auto results = lua.DoString(c.script, "case");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().As<std::string>(), c.expected);
  }
}

TEST_F(NetLuaTest, NetMessageConverterAndUtilityMembers) {
  struct Case {
    std::string expression, expected;
  };
  // GetBigEndian(1) reverses the four bytes to 0x01000000, or 16777216, while GetLittleEndian
  // leaves 5 as it is. SetByteByIndex takes the bytes, the value and then the index. Its result is
  // used because a Lua string cannot be changed in place. The last case asks for index 5 in a
  // two-byte string and must raise an error.
  const Case cases[] = {
      {"(function() local m = NetMessage.New(); m.MainID = 7; m.Content = '\\170\\187'; return m.MainID .. "
       "hex(m.Content) end)()",
       "7aabb"},
      {"Converter.GetBigEndian(1)", "16777216"},
      {"Converter.swapByteOrder(0x01020304)", "67305985"},
      {"Converter.GetLittleEndian(5)", "5"},
      {"Utility.GetIP('16777343')", "127.0.0.1"},
      {"Utility.GetIP('4294967295')", "255.255.255.255"},
      {"hex(Utility.GetNewBytes(3))", "000000"},
      {"hex(Utility.SetByteByIndex(Utility.GetNewBytes(3), 255, 1))", "00ff00"},
      {"Utility.GetBytesLength('abcd')", "4"},
      {"hex(Utility.Append('\\1', '\\2\\3'))", "010203"},
      {"Utility.Append(nil, '\\2')", "nil"},
      {"hex(Utility.GetBytes('\\1\\2\\3\\4', 1, 2))", "0203"},
      {"select(2, pcall(Utility.SetByteByIndex, 'ab', 1, 5)) ~= nil", "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Text(c.expression), c.expected);
  }
}

// Binding must add to an existing Utility table and not replace it, or scripts that defined their
// own members first would lose them. GetIP('1') puts the lowest byte first, hence 1.0.0.0.
TEST_F(NetLuaTest, UtilityMembersJoinAUtilityTableAlreadyThere) {
  engine::lua::LuaState other;
  other.DoString("Utility = { Other = function() return 'kept' end }", "test");
  Bind(other);
  EXPECT_EQ(other.DoString("return Utility.Other() .. ' ' .. Utility.GetIP('1')", "test").front().As<std::string>(),
            "kept 1.0.0.0");
}

// Follows one connection through its whole life: open, counted sends, batched replies, shutdown
// and close. The order of the steps matters, because later checks index into the events that
// earlier steps noted.
TEST_F(NetLuaTest, AScriptConnectsSendsFramedMessagesAndReadsTheBatchQueueItself) {
  WsTestServer server({"echo"});
  lua.SetGlobal("URL", server.url());
  Run(R"(
      opens, batches, records, sameQueue = 0, {}, {}, true
      WebSocketMgr.MaxReceiveMessageCountPreFrame = 2
      WebSocketMgr.ExcludeMessage = '9'
      WebSocketMgr.OnMessageRecord = function(n) records[#records + 1] = n end
      WebSocketMgr.OnReceiveMessage = function(queue)
        if lastQueue ~= nil and not rawequal(lastQueue, queue) then sameQueue = false end
        lastQueue = queue
        batches[#batches + 1] = queue.Count
        while queue.Count > 0 do
          local m = queue:Dequeue()
          local r = ByteBuffer.New(m.Content)
          note(m.MainID .. ':' .. r:ReadInt() .. ':' .. r:ReadString(10))
        end
      end
      WebSocketMgr.ConnectGameServer(URL, function() opens = opens + 1 end, function(m) note('fail:' .. m) end))");
  // The wait also ends on any event, so a failed connect stops it at once and does not use up the
  // whole time limit.
  ASSERT_TRUE(FramesUntil("opens > 0 or #events > 0"));
  EXPECT_EQ(Text("opens"), "1");
  EXPECT_EQ(Text("WebSocketMgr.IsWebSocketStateOpen"), "true");
  EXPECT_EQ(Text("WebSocketMgr.webSocket.ReadyState == WebSocketState.Open"), "true");
  EXPECT_EQ(Text("WebSocketMgr.CheckConnectStateReconnect()"), "false");
  Run(R"(
      for i = 1, 3 do
        local b = ByteBuffer.New(); b:WriteInt(i); b:WriteString('n' .. i)
        WebSocketMgr.SendMessage(5, b:ToBytes())
      end
      local b = ByteBuffer.New(); b:WriteInt(99)
      WebSocketMgr.SendMessage(9, b:ToBytes()))");
  // Read before another frame runs, so no echo has been handled yet and all three messages with id
  // 5 are still counted. Id 9 was named in ExcludeMessage and gets no entry.
  EXPECT_EQ(Text("WebSocketMgr.MessageRecord[5]"), "3");
  EXPECT_EQ(Text("WebSocketMgr.MessageRecord:ContainsKey(9)"), "false");
  ASSERT_TRUE(FramesUntil("#events == 4"));
  // ReadString(10) returns whatever is left: "n1" for the first message, and nothing for id 9,
  // whose body held only the int.
  EXPECT_EQ(Events(), "5:1:n1 5:2:n2 5:3:n3 9:99:");
  // Six calls for the three sends and three echoes of id 5. The number stays 1 while that id is
  // outstanding, even with three messages pending, and drops to 0 after the last echo. The
  // excluded id 9 adds no call.
  EXPECT_EQ(Text("table.concat(records, ',')"), "1,1,1,1,1,0");
  EXPECT_EQ(Text("WebSocketMgr.CheckMessage(5)"), "true");
  // Four messages with a limit of 2 per frame need at least two batches, and rawequal shows that
  // each batch handed the script the same queue object.
  EXPECT_EQ(Text("sameQueue and #batches >= 2"), "true");
  EXPECT_EQ(
      Text("(function() local n = 0; for _, c in ipairs(batches) do assert(c <= 2); n = n + c end; return n end)()"),
      "4");
  EXPECT_TRUE(WebSocketMgr::curFrameRecQueue().empty());  // the script emptied the host's own queue
  EXPECT_EQ(Text("WebSocketMgr.ExcludeMessage"), "nil");  // write-only

  Run(R"(
      WebSocketMgr.OnShutDownCallback = function() note('shutdown') end
      WebSocketMgr.OnCloseCallback = function(code, reason) note('close:' .. code) end
      WebSocketMgr.ShutDown(function() note('done') end))");
  // The socket is gone from the script's view as soon as ShutDown returns, before another frame
  // runs. The close event itself needs further frames, hence the wait below.
  EXPECT_EQ(Text("WebSocketMgr.webSocket"), "nil");
  EXPECT_EQ(Text("WebSocketMgr.CheckConnectStateReconnect()"), "true");
  ASSERT_TRUE(FramesUntil("events[#events]:sub(1, 6) == 'close:'"));
  // Entries 1 to 4 are the echoes, so the shutdown callback is the fifth event and the function
  // passed to ShutDown the sixth. The close comes after both.
  EXPECT_EQ(Text("events[5] .. ' ' .. events[6]"), "shutdown done");
}

// Covers two ways to lose a connection. A server that closes after the handshake gives open and
// then close with its code and reason. A connect that never succeeds gives error, fail and then
// close, without open.
TEST_F(NetLuaTest, TheServersCloseAndAFailedConnectReachTheScriptsCallbacks) {
  WsTestServer closing({"close:4001:kicked"});
  lua.SetGlobal("URL", closing.url());
  Run(R"(
      WebSocketMgr.OnCloseCallback = function(code, reason) note('close:' .. code .. ':' .. reason) end
      WebSocketMgr.OnErrorCallback = function(message) note('error') end
      WebSocketMgr.ConnectGameServer(URL, function() note('open') end, function(m) note('fail') end))");
  ASSERT_TRUE(FramesUntil("#events >= 2"));
  EXPECT_EQ(Events(), "open close:4001:kicked");
  EXPECT_EQ(Text("WebSocketMgr.CheckConnectStateReconnect()"), "true");

  int port = 0;
  {
    // This server lives only inside the block. Its port is read while it runs and used after it
    // has been destroyed, so that the connect below finds no server there.
    WsTestServer gone({"hold"});
    port = gone.port();
  }
  // Only the event list is replaced. The close and error callbacks installed for the first
  // connection stay set and report the second one too.
  Run("events = {}");
  lua.SetGlobal("PORT", port);
  // Uses the form of ConnectGameServer that takes the address and the port as separate arguments.
  Run("WebSocketMgr.ConnectGameServer('ws://127.0.0.1', PORT, function() note('open') end, function(m) note('fail') "
      "end)");
  ASSERT_TRUE(FramesUntil("#events >= 3"));
  EXPECT_EQ(Text("events[1] .. ' ' .. events[2]"), "error fail");
  // Only the prefix is compared, because the test does not fix the code or reason of a failed
  // connect.
  EXPECT_EQ(Text("events[3]:sub(1, 6)"), "close:");
}

TEST_F(NetLuaTest, ScriptsAttachHandlersToConnectionsTheyMake) {
  WsTestServer server({"bin:0102", "text:hi", "close:4002:bye"});
  lua.SetGlobal("URL", server.url());
  // All four handlers are attached before Connect, so no event can arrive without one. The message
  // handler also notes the binary flag, which separates the two frames the server sends: 0102 as
  // binary, and the text "hi", whose bytes are 6869.
  const char* attach = R"(
      function Attach(url)
        local ws = WebSocket.Create(url)
        Utility.WebSocketOpen(ws, function() note('open') end)
        Utility.WebSocketMessage(ws, function(binary, data) note('msg:' .. tostring(binary) .. ':' .. hex(data)) end)
        Utility.WebSocketClose(ws, function(code, reason) note('close:' .. code .. ':' .. reason) end)
        Utility.WebSocketError(ws, function(message) note('error') end)
        ws:Connect()
        return ws
      end)";
  Run(attach);
  Run("connection = Attach(URL)");
  // No frame has run since Connect, so the handshake cannot have been reported yet.
  EXPECT_EQ(Text("connection.ReadyState == WebSocketState.Connecting"), "true");
  ASSERT_TRUE(FramesUntil("#events >= 4"));
  EXPECT_EQ(Events(), "open msg:true:0102 msg:false:6869 close:4002:bye");
  EXPECT_EQ(Text("connection.ReadyState == WebSocketState.Closed"), "true");

  int port = 0;
  {
    WsTestServer gone({"hold"});
    port = gone.port();
  }
  Run("events = {}");
  lua.SetGlobal("URL", "ws://127.0.0.1:" + std::to_string(port));
  Run("connection = Attach(URL)");
  ASSERT_TRUE(FramesUntil("#events >= 2"));
  EXPECT_EQ(Text("events[1] .. ' ' .. events[2]:sub(1, 6)"), "error close:");
}

// A message the script keeps past its callback is its own: later batches (which reuse the
// host's batch queue and its receive buffers) must not change it, whichever way it was taken.
TEST_F(NetLuaTest, MessagesAScriptKeepsStayUnchangedAfterLaterBatches) {
  // 300 messages in batches of 10 make 30 batches. The script keeps three messages from each
  // batch, 90 in all.
  constexpr int kCount = 300, kBatch = 10;
  WsTestServer server({"flood:" + std::to_string(kCount) + ":64", "hold"});
  lua.SetGlobal("URL", server.url());
  // Dequeue removes the first message, Peek then sees the second, and the index Count - 1 picks
  // the last, so the three are different messages. By then one has left the queue, which is why
  // received grows by 1 + Count: 1 + 9 = 10 for a full batch. The text in seen is taken inside the
  // callback, as the reference for the later comparison.
  Run(R"(
      WebSocketMgr.MaxReceiveMessageCountPreFrame = )" +
      std::to_string(kBatch) + R"(
      function seq(m) local a, b, c, d = m.Content:byte(1, 4); return ((a * 256 + b) * 256 + c) * 256 + d end
      function look(m) return m.MainID .. ':' .. seq(m) .. ':' .. hex(m.Content) end
      received, kept = 0, {}
      ways = {
        {'Dequeue', function(queue) return queue:Dequeue() end},
        {'Peek', function(queue) return queue:Peek() end},
        {'Index', function(queue) return queue[queue.Count - 1] end},
      }
      WebSocketMgr.OnReceiveMessage = function(queue)
        for _, way in ipairs(ways) do
          local m = way[2](queue)
          kept[#kept + 1] = {way = way[1], message = m, seen = look(m)}
        end
        received = received + 1 + queue.Count
        queue:Clear()
      end
      WebSocketMgr.IsReceiveMessage = false
      WebSocketMgr.ConnectGameServer(URL, function() end, function(m) note('fail:' .. m) end))");
  // Everything queued first, so every batch is a full one.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // With IsReceiveMessage false the messages pile up in the host's queue. FramesUntil cannot wait
  // for that, since the count is read from C++ and not by a Lua expression. A noted failure or the
  // deadline also ends the loop, and the ASSERT below then reports it.
  while (WebSocketMgr::recQueue().size() < static_cast<std::size_t>(kCount) && Events().empty() &&
         std::chrono::steady_clock::now() < deadline) {
    engine::Engine::Instance().Step();
    Run("WebSocketMgr.Update()");
    engine::WebSocket::PollFor(20ms);
  }
  ASSERT_EQ(WebSocketMgr::recQueue().size(), static_cast<std::size_t>(kCount)) << Events();
  Run("WebSocketMgr.IsReceiveMessage = true");
  ASSERT_TRUE(FramesUntil("received == " + std::to_string(kCount) + " or #events > 0"));
  ASSERT_EQ(Events(), "");
  ASSERT_EQ(Text("#kept"), std::to_string(3 * kCount / kBatch));
  // Taken in the first batch: the first message by Dequeue, the second by Peek, the last by index.
  EXPECT_EQ(
      Text("(function() for _, k in ipairs(kept) do if k.way == 'Index' then return seq(k.message) end end end)()"),
      std::to_string(kBatch - 1));
  // look runs again on every kept message and must give the same text as it did inside the
  // callback. Sequence numbers must also rise strictly from batch to batch. A good result ends in
  // a space, because the joined list of changes is empty.
  for (const char* way : {"Dequeue", "Peek", "Index"}) {
    SCOPED_TRACE(way);
    const std::string changed = Text(std::string(R"((function()
        local changed, seqs = {}, {}
        for _, k in ipairs(kept) do
          if k.way == ')") + way + R"(' then
            if look(k.message) ~= k.seen or k.message.MainID ~= 7 or #k.message.Content ~= 56 then
              changed[#changed + 1] = k.seen .. ' -> ' .. look(k.message)
            end
            seqs[#seqs + 1] = seq(k.message)
          end
        end
        for i = 2, #seqs do if seqs[i] <= seqs[i - 1] then changed[#changed + 1] = 'order ' .. seqs[i] end end
        return #seqs .. ' kept, ' .. #changed .. ' changed ' .. table.concat(changed, ' ')
      end)())");
    EXPECT_EQ(changed, std::to_string(kCount / kBatch) + " kept, 0 changed ");
  }
}

}  // namespace
}  // namespace skiff::test
