/*
 * Checks how a list of argument strings becomes a ClientOptions value, within the test process.
 * ParseClientOptions either returns the filled options or throws an OptionError carrying the text
 * for the user, so some tests compare fields and one compares messages. The help tests read
 * ClientUsage and ClientOptionHelp and feed the listed examples back to the parser, which ties the
 * help to what is accepted. The last test covers the default data folder, which depends on
 * environment variables that the test sets for its own process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "apps/client/ClientOptions.h"

namespace skiff::test {
using namespace skiff::client;
namespace {

TEST(ClientOptions, ReadsEveryOption) {
  // One long command line shows that the options do not disturb each other: a flag such as
  // --accept-download takes no value, so the --lua-api after it must still be read as an option.
  const ClientOptions o = ParseClientOptions(
      {"--scene",   "s.json", "--info",        "i.json",         "--frames",  "120",           "--seconds",
       "2.5",       "--log",  "l.txt",         "--platform",     "Android",   "--game",        "g",
       "--data",    "d",      "--game-config", "c.json",         "--network", "carrier",       "--accept-download",
       "--lua-api", "api",    "--shell-stdin", "--shell-socket", "s.sock",    "--fixed-delta", "0.02"});
  EXPECT_EQ(o.sceneFile, "s.json");
  EXPECT_EQ(o.infoFile, "i.json");
  EXPECT_EQ(o.frames, 120);
  // value() throws when the option was not stored, so a missing number fails the test instead of
  // comparing against a default.
  EXPECT_DOUBLE_EQ(o.seconds.value(), 2.5);
  EXPECT_DOUBLE_EQ(o.fixedDelta.value(), 0.02);
  EXPECT_EQ(o.logFile, "l.txt");
  EXPECT_EQ(o.platform, "Android");
  EXPECT_EQ(o.gameFolder, "g");
  EXPECT_EQ(o.dataFolder, "d");
  EXPECT_EQ(o.gameConfigFile, "c.json");
  EXPECT_EQ(o.network, "carrier");
  EXPECT_TRUE(o.acceptDownload);
  EXPECT_EQ(o.luaApiDir, "api");
  EXPECT_TRUE(o.shellStdin);
  EXPECT_EQ(o.shellSocket, "s.sock");
  EXPECT_FALSE(o.help);
  EXPECT_FALSE(o.audioOut);
  EXPECT_FALSE(o.audioDevice);
  // These options get command lines of their own because they cannot join the long one: --audio
  // and --audio-out exclude each other, and --watch refuses --game and --data.
  EXPECT_EQ(ParseClientOptions({"--audio-out", "out.wav"}).audioOut, "out.wav");
  EXPECT_TRUE(ParseClientOptions({"--audio"}).audioDevice);
  EXPECT_EQ(ParseClientOptions({"--watch", "my-game", "--frames", "9"}).watchProject, "my-game");
}

TEST(ClientOptions, ReadsTheWindowAndFrameOutputOptions) {
  const struct {
    std::vector<std::string> args;
    std::optional<PixelSize> window, screen;
    // Guards the optional value of --window: in "--window --frames 5" the next word is an option,
    // not a size, so the window takes the default and frames must still come out as 5.
    std::optional<long long> frames;
  } cases[] = {
      {{"--window"}, ClientOptions::kDefaultWindow, std::nullopt, std::nullopt},
      {{"--window", "1280x720"}, PixelSize{1280, 720}, std::nullopt, std::nullopt},
      {{"--window", "--frames", "5"}, ClientOptions::kDefaultWindow, std::nullopt, 5},
      {{"--screen", "800x600"}, std::nullopt, PixelSize{800, 600}, std::nullopt},
      {{}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const ClientOptions o = ParseClientOptions(c.args);
    // Both sides are optionals, so an expected nullopt matches only an option that was left unset;
    // a size filled in by default would fail the row.
    EXPECT_EQ(o.window, c.window) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.screen, c.screen) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.frames, c.frames) << ::testing::PrintToString(c.args);
  }
  // Each pair is given together because the parser ties them: --screenshot and --at-frame are
  // refused without each other, and --every is refused without --record.
  const ClientOptions o =
      ParseClientOptions({"--screenshot", "s.png", "--at-frame", "7", "--record", "dir", "--every", "3"});
  EXPECT_EQ(o.screenshotFile, "s.png");
  EXPECT_EQ(o.screenshotFrame, 7);
  EXPECT_EQ(o.recordDir, "dir");
  EXPECT_EQ(o.recordEvery, 3);
  // The interval stays unset rather than becoming 1, so code using it has to treat an empty value
  // as every frame.
  EXPECT_FALSE(ParseClientOptions({"--record", "dir"}).recordEvery) << "every frame unless asked";
}

TEST(ClientOptions, DefaultsToTheWindowsPlayerWithNoLimits) {
  // Apart from the platform, a missing option is an empty optional, which keeps "no limit"
  // distinct from a limit of zero; --frames accepts any non-negative number.
  const ClientOptions o = ParseClientOptions({});
  EXPECT_EQ(o.platform, "Windows");
  EXPECT_FALSE(o.frames);
  EXPECT_FALSE(o.seconds);
  EXPECT_FALSE(o.sceneFile);
  EXPECT_FALSE(o.fixedDelta) << "the real clock unless asked";
}

TEST(ClientOptions, RefusesBadCommandLinesWithOneClearLine) {
  // The rows pin the whole message, quotes included. Numbers must be consumed to the end ("1s" and
  // "0.02s" fail), --fixed-delta must be finite and above zero ("1e999" is beyond the range of a
  // double), and a size needs exactly two sides ("640x480x2" fails). A near miss such as
  // "--fraems" gets a suggestion, while "--fast" is close to nothing and is sent to --help.
  const struct {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{"--frames"}, "option --frames needs a value"},
      {{"--frames", "ten"}, "option --frames wants a non-negative number, not \"ten\""},
      {{"--frames", "-3"}, "option --frames wants a non-negative number, not \"-3\""},
      {{"--seconds", "1s"}, "option --seconds wants a non-negative number, not \"1s\""},
      {{"--platform", "Linux"}, "unknown platform \"Linux\" (Android, iOS, WebGL or Windows)"},
      {{"--fast"}, "unknown option --fast (see --help)"},
      {{"--frame", "10"}, "unknown option --frame (did you mean --frames?)"},
      {{"--fraems", "10"}, "unknown option --fraems (did you mean --frames?)"},
      {{"--lua-apis", "x"}, "unknown option --lua-apis (did you mean --lua-api?)"},
      {{"--audio-outt", "a.wav"}, "unknown option --audio-outt (did you mean --audio-out?)"},
      {{"-frames", "10"}, "unknown option -frames (did you mean --frames?)"},
      {{"--network", "lte"}, "unknown network \"lte\" (wifi or carrier)"},
      {{"--fixed-delta"}, "option --fixed-delta needs a value"},
      {{"--audio-out"}, "option --audio-out needs a value"},
      {{"--audio", "--audio-out", "a.wav"}, "options --audio and --audio-out exclude each other"},
      {{"--watch"}, "option --watch needs a value"},
      {{"--watch", "g", "--data", "d"},
       "--watch builds the game and data folders itself (PROJECT/build/watch); leave out --game and --data"},
      {{"--fixed-delta", "fast"}, "option --fixed-delta wants a positive number of seconds, not \"fast\""},
      {{"--fixed-delta", "0"}, "option --fixed-delta wants a positive number of seconds, not \"0\""},
      {{"--fixed-delta", "-0.02"}, "option --fixed-delta wants a positive number of seconds, not \"-0.02\""},
      {{"--fixed-delta", "inf"}, "option --fixed-delta wants a positive number of seconds, not \"inf\""},
      {{"--fixed-delta", "nan"}, "option --fixed-delta wants a positive number of seconds, not \"nan\""},
      {{"--fixed-delta", "1e999"}, "option --fixed-delta wants a positive number of seconds, not \"1e999\""},
      {{"--fixed-delta", "0.02s"}, "option --fixed-delta wants a positive number of seconds, not \"0.02s\""},
      {{"--window", "0x480"}, "option --window wants a size WIDTHxHEIGHT in pixels, not \"0x480\""},
      {{"--window", "640x"}, "option --window wants a size WIDTHxHEIGHT in pixels, not \"640x\""},
      {{"--window", "640x480x2"}, "option --window wants a size WIDTHxHEIGHT in pixels, not \"640x480x2\""},
      {{"--screen", "big"}, "option --screen wants a size WIDTHxHEIGHT in pixels, not \"big\""},
      {{"--screen", "99999x10"}, "option --screen wants a size WIDTHxHEIGHT in pixels, not \"99999x10\""},
      {{"--screen"}, "option --screen needs a value"},
      {{"--window", "--screen", "10x10"},
       "options --window and --screen exclude each other (the window's size is the screen)"},
      {{"--screenshot", "a.png"}, "options --screenshot FILE and --at-frame N go together"},
      {{"--at-frame", "3"}, "options --screenshot FILE and --at-frame N go together"},
      {{"--screenshot", "a.png", "--at-frame", "0"}, "option --at-frame wants a number of at least 1, not \"0\""},
      {{"--every", "2"}, "option --every needs --record DIR"},
      {{"--record", "d", "--every", "x"}, "option --every wants a non-negative number, not \"x\""},
  };
  for (const auto& c : cases) {
    try {
      ParseClientOptions(c.args);
      // Reached only when the parser did not throw. The failure is recorded without leaving the
      // loop, so the remaining rows are still tried; args[0] exists because no row here is empty.
      ADD_FAILURE() << "accepted " << c.args[0];
    } catch (const OptionError& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
  }
}

TEST(ClientOptions, HelpNamesEveryOption) {
  const std::string usage = ClientUsage();
  // The trailing space in "--game " and "--audio " matters: without it, --game-config and
  // --audio-out would satisfy the search even if the shorter option had vanished from the help.
  for (const char* option : {"--scene", "--info", "--frames", "--seconds", "--log", "--platform", "--game ", "--data",
                             "--game-config", "--network", "--accept-download", "--lua-api", "--shell-stdin",
                             "--shell-socket", "--fixed-delta", "--audio-out", "--audio ", "--watch", "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// Help shows each option with an example, and each example is a command line the client takes.
TEST(ClientOptions, HelpGivesEveryOptionAnExampleThatParses) {
  const std::string usage = ClientUsage();
  for (const auto& option : ClientOptionHelp()) {
    SCOPED_TRACE(option.name);
    std::string example = "example: skiff-client";
    for (const auto& arg : option.example) example += " " + arg;
    // Anchors the search to the start of an entry: a line break, two spaces, the name, then either
    // the value's placeholder or the end of the line. An option without a value thus cannot match
    // a longer name that begins the same way.
    const std::size_t listed = usage.find("\n  " + option.name + (option.value.empty() ? "\n" : " " + option.value));
    ASSERT_NE(listed, std::string::npos) << usage;
    // Searching from the entry onwards means an example printed above it does not count. The
    // ASSERT before this keeps npos from being used as the starting point.
    EXPECT_NE(usage.find(example + "\n", listed), std::string::npos) << usage;
    // An example that parses but leaves out the option it is meant to show would otherwise pass.
    EXPECT_NE(std::find(option.example.begin(), option.example.end(), option.name), option.example.end());
    EXPECT_NO_THROW(ParseClientOptions(option.example));
  }
}

TEST(ClientOptions, DefaultDataFolderFollowsXdgAndTheGameFolderName) {
  ::setenv("XDG_DATA_HOME", "/xdg", 1);
  // Only the last component of the game folder goes into the result, so "/games/demo" gives "demo"
  // below XDG_DATA_HOME.
  EXPECT_EQ(DefaultDataFolder("/games/demo"), "/xdg/skiff/demo");
  // A trailing slash must not produce an empty last component, or the folder would be
  // "/xdg/skiff/" and shared between games.
  EXPECT_EQ(DefaultDataFolder("/games/demo/"), "/xdg/skiff/demo");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "/home/player", 1);
  // With XDG_DATA_HOME unset the base falls back to .local/share under HOME, and a relative game
  // folder still contributes just its last name.
  EXPECT_EQ(DefaultDataFolder("build/content"), "/home/player/.local/share/skiff/content");
}

}  // namespace
}  // namespace skiff::test
