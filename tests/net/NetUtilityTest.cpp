// Utility members: GetIP, address resolution, the byte-array helpers and their failure
// answers, and the event hooks for connections made by Lua (on a fake connection).
#include "net/NetUtility.h"

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "tests/net/FakeWebSocket.h"
#include "tests/support/EngineTest.h"

namespace skiff::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(NetUtilityTest, GetIPReadsTheNumberLowestByteFirst) {
  // The number is cut to 32 bits and its lowest byte is printed first. 16777343 is 0x0100007F, so
  // 7F, 00, 00, 01 becomes 127.0.0.1. -1 wraps to all ones, and 4294967296 keeps only zero bits.
  // Spaces around the number and a leading plus sign are accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"16777343", "127.0.0.1"}, {"4294967295", "255.255.255.255"},
      {"0", "0.0.0.0"},          {"  3232235777 ", "1.1.168.192"},
      {"+256", "0.1.0.0"},       {"-1", "255.255.255.255"},
      {"4294967296", "0.0.0.0"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(Utility::GetIP(in), out) << in;
  // Empty text, letters, a fraction and a number of twenty digits must all raise the same
  // exception type, so a caller needs to catch only one.
  for (const char* bad : {"", "abc", "1.2", "99999999999999999999"})
    EXPECT_THROW(Utility::GetIP(bad), std::invalid_argument) << bad;
}

// Each block has a LogCapture of its own, so the exact line lists hold only that call's output.
TEST(NetUtilityTest, GetGameServerIPReturnsTheFirstAddressAndLogsEach) {
  {
    LogCapture log;
    EXPECT_EQ(Utility::GetGameServerIP("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"127.0.0.1----InterNetwork", "Connect InterNetwork"}));
  }
  {
    LogCapture log;
    EXPECT_EQ(Utility::GetGameServerIP("::1"), "::1");
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{"::1----InterNetworkV6", "Connect InterNetworkV6"}));
  }
  {
    LogCapture log;
    // The .invalid ending is reserved and never resolves. The answer is an empty string with one
    // log line that names the host, and no exception.
    EXPECT_EQ(Utility::GetGameServerIP("no-such-host.invalid"), "");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("no-such-host.invalid"), std::string::npos) << log.lines()[0].text;
  }
}

TEST(NetUtilityTest, ByteArrayHelpers) {
  EXPECT_EQ(Utility::GetNewBytes(3), Bytes(3, 0));
  EXPECT_EQ(Utility::GetNewBytes(0), Bytes{});
  EXPECT_THROW(Utility::GetNewBytes(-1), std::invalid_argument);
  Bytes b = {1, 2, 3};
  // The value comes before the index, so this writes 9 at index 2.
  Utility::SetByteByIndex(b, 9, 2);
  EXPECT_EQ(b, (Bytes{1, 2, 9}));
  // An index equal to the size, 3 here, is already out of range. The check after the loop shows
  // that the rejected writes changed nothing.
  for (int bad : {-1, 3, 1000}) EXPECT_THROW(Utility::SetByteByIndex(b, 0, bad), std::out_of_range) << bad;
  EXPECT_EQ(b, (Bytes{1, 2, 9}));
  EXPECT_EQ(Utility::GetBytesLength(b), 3);
  Bytes c = {4};
  EXPECT_EQ(Utility::Append(&b, &c), (Bytes{1, 2, 9, 4}));
  EXPECT_EQ(Utility::GetBytes(b, 1, 2), (Bytes{2, 9}));
  // A start equal to the size is allowed when no bytes are asked for.
  EXPECT_EQ(Utility::GetBytes(b, 3, 0), Bytes{});
}

TEST(NetUtilityTest, FailuresAreLoggedInRedAndAnswered) {
  Bytes b = {1, 2, 3};
  struct Case {
    const char* name;
    std::function<bool()> answeredAsSaid;
    const char* prefix;
  };
  // Append answers a null on either side with no value. GetBytes answers a bad range with zeros of
  // the requested length, not with the part that exists: start 2 and length 4 in three bytes gives
  // four zeros.
  const Case cases[] = {
      {"append null", [&] { return !Utility::Append(&b, nullptr).has_value(); }, "<color=red>NetUtil::Append Error: "},
      {"append null first", [&] { return !Utility::Append(nullptr, &b).has_value(); },
       "<color=red>NetUtil::Append Error: "},
      {"range past the end", [&] { return Utility::GetBytes(b, 2, 4) == Bytes(4, 0); },
       "<color=red>NetUtil::GetBytes Error: "},
      {"negative start", [&] { return Utility::GetBytes(b, -1, 2) == Bytes(2, 0); },
       "<color=red>NetUtil::GetBytes Error: "},
  };
  for (const auto& c : cases) {
    // Created before the helper is called and renewed for every case, so the size check below
    // means one line per failure.
    LogCapture log;
    EXPECT_TRUE(c.answeredAsSaid()) << c.name;
    ASSERT_EQ(log.size(), 1u) << c.name;
    const std::string line = log.lines()[0].text;
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(line.rfind(c.prefix, 0), 0u) << c.name << ": " << line;
    EXPECT_TRUE(line.ends_with("</color>")) << c.name << ": " << line;
  }
}

// The fake raises its events by direct calls, so no server or frame is needed, and seen can be
// compared straight after the last one.
TEST(NetUtilityTest, EventHooksReachLuaMadeConnections) {
  auto ws = std::make_shared<test::FakeWebSocket>("ws://game/");
  std::vector<std::string> seen;
  Utility::WebSocketOpen(ws, Callback<>::FromFunction([&] { seen.push_back("open"); }));
  Utility::WebSocketMessage(ws, Callback<bool, Bytes>::FromFunction([&](bool binary, Bytes data) {
                              seen.push_back(std::string(binary ? "bin " : "text ") + std::to_string(data.size()));
                            }));
  Utility::WebSocketClose(
      ws, Callback<std::uint16_t, std::string>::FromFunction(
              [&](std::uint16_t code, std::string why) { seen.push_back(std::to_string(code) + why); }));
  Utility::WebSocketError(ws,
                          Callback<std::string>::FromFunction([&](std::string m) { seen.push_back("error " + m); }));
  // Attaching to a null connection must do nothing. This handler's "never" must not appear in the
  // list below.
  Utility::WebSocketOpen(nullptr, Callback<>::FromFunction([&] { seen.push_back("never"); }));
  ws->RaiseOpen();
  ws->RaiseMessage(true, {1, 2});
  ws->RaiseMessage(false, {3});
  ws->RaiseError("boom");
  ws->RaiseClose(4000, "x");
  EXPECT_EQ(seen, (std::vector<std::string>{"open", "bin 2", "text 1", "error boom", "4000x"}));
}

}  // namespace
}  // namespace skiff::test
