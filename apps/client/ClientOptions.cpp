/*
 * Turns the client's command line into a ClientOptions value, and holds the help text and the
 * default data folder. ParseClientOptions walks the arguments once; the helpers above it take an
 * option's value, move the index onto it and throw OptionError when the value is missing or
 * malformed. Rules between options are checked after the walk, so the order on the command line
 * does not matter to them. ClientOptionHelp is the one table behind both ClientUsage and the
 * suggestion for a mistyped option.
 */
#include "apps/client/ClientOptions.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/ClosestName.h"

namespace skiff::client {
namespace {

const std::vector<std::string> kPlatforms = {"Windows", "Android", "iOS", "WebGL"};

// Moves the caller's index onto the value, so the loop's own ++i then reaches the next option. The
// value is taken as it stands, even one that begins with "--".
std::string TakeValue(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw OptionError("option " + args[i] + " needs a value");
  return args[++i];
}

// Reads the whole text as one number and refuses negatives. With "12x" from_chars reads 12 and
// stops at the x, so ptr differs from end and the text is refused; a number too large for the type
// comes back as an error in ec.
template <class Number>
Number ParseNumber(const std::string& option, const std::string& text) {
  Number value{};
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || value < 0)
    throw OptionError("option " + option + " wants a non-negative number, not \"" + text + "\"");
  return value;
}

// A frame step of zero would stop game time, and infinity or NaN would poison every timer.
double ParseFrameDelta(const std::string& option, const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars accepts "inf" and "nan" as numbers, so it is the isfinite test that turns them
  // away.
  if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0)
    throw OptionError("option " + option + " wants a positive number of seconds, not \"" + text + "\"");
  return value;
}

PixelSize TakeSize(const std::vector<std::string>& args, size_t& i) {
  // Kept before TakeValue moves the index, as args[i] is the value afterwards and the message
  // needs the option.
  const std::string option = args[i];
  const std::string text = TakeValue(args, i);
  const auto size = ParsePixelSize(text);
  if (!size) throw OptionError("option " + option + " wants a size WIDTHxHEIGHT in pixels, not \"" + text + "\"");
  return *size;
}

long long TakePositive(const std::vector<std::string>& args, size_t& i) {
  const std::string option = args[i];
  const std::string text = TakeValue(args, i);
  const long long value = ParseNumber<long long>(option, text);
  // ParseNumber has already refused negatives, which leaves zero. Frames are counted from 1, and
  // --every is used as a divisor, so zero would name no frame for the one and divide by zero for
  // the other.
  if (value == 0) throw OptionError("option " + option + " wants a number of at least 1, not \"" + text + "\"");
  return value;
}

}  // namespace

// Splits at the first 'x' and reads each side as a whole number. For "1280x720" the split is at 4,
// the width comes from characters 0 to 3 and the height from 5 on.
std::optional<PixelSize> ParsePixelSize(const std::string& text) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  PixelSize size;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  auto [wEnd, wErr] = std::from_chars(begin, begin + x, size.width);
  auto [hEnd, hErr] = std::from_chars(begin + x + 1, end, size.height);
  // Both numbers must fill their side: "1280x720x2" stops at the second 'x' and "1280 x720" at the
  // space, and both are refused.
  if (wErr != std::errc() || hErr != std::errc() || wEnd != begin + x || hEnd != end || x == 0 || x + 1 == text.size())
    return std::nullopt;
  constexpr int kMaxSide = 16384;
  // from_chars reads a minus sign, so a side such as -5 gets this far and is refused here.
  if (size.width <= 0 || size.height <= 0 || size.width > kMaxSide || size.height > kMaxSide) return std::nullopt;
  return size;
}

// A repeated option keeps its last value. The result is returned only if the arguments and the
// rules between them hold; otherwise OptionError leaves with the first problem found.
ClientOptions ParseClientOptions(const std::vector<std::string>& args) {
  ClientOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // The walk goes on after --help, so a wrong option further along still throws.
      options.help = true;
    } else if (arg == "--scene") {
      options.sceneFile = TakeValue(args, i);
    } else if (arg == "--info") {
      options.infoFile = TakeValue(args, i);
    } else if (arg == "--frames") {
      // arg refers to the element itself, so it still names the option after TakeValue has moved
      // i, whichever argument is evaluated first.
      options.frames = ParseNumber<long long>(arg, TakeValue(args, i));
    } else if (arg == "--seconds") {
      options.seconds = ParseNumber<double>(arg, TakeValue(args, i));
    } else if (arg == "--fixed-delta") {
      options.fixedDelta = ParseFrameDelta(arg, TakeValue(args, i));
    } else if (arg == "--log") {
      options.logFile = TakeValue(args, i);
    } else if (arg == "--platform") {
      options.platform = TakeValue(args, i);
      bool known = false;
      // Names must match exactly, including case: "android" is refused.
      for (const auto& p : kPlatforms) known = known || p == options.platform;
      if (!known) throw OptionError("unknown platform \"" + options.platform + "\" (Android, iOS, WebGL or Windows)");
    } else if (arg == "--game") {
      options.gameFolder = TakeValue(args, i);
    } else if (arg == "--data") {
      options.dataFolder = TakeValue(args, i);
    } else if (arg == "--network") {
      options.network = TakeValue(args, i);
      if (options.network != "wifi" && options.network != "carrier")
        throw OptionError("unknown network \"" + options.network + "\" (wifi or carrier)");
    } else if (arg == "--accept-download") {
      options.acceptDownload = true;
    } else if (arg == "--shell-stdin") {
      options.shellStdin = true;
    } else if (arg == "--shell-socket") {
      options.shellSocket = TakeValue(args, i);
    } else if (arg == "--keep-running") {
      options.keepRunning = true;
    } else if (arg == "--lua-api") {
      options.luaApiDir = TakeValue(args, i);
    } else if (arg == "--lua-api-doc") {
      options.luaApiDocDir = TakeValue(args, i);
    } else if (arg == "--game-config") {
      options.gameConfigFile = TakeValue(args, i);
    } else if (arg == "--audio-out") {
      options.audioOut = TakeValue(args, i);
    } else if (arg == "--audio") {
      options.audioDevice = true;
    } else if (arg == "--watch") {
      options.watchProject = TakeValue(args, i);
    } else if (arg == "--window") {
      // The size is optional: a following WxH belongs to it, anything else is the next option.
      options.window = ClientOptions::kDefaultWindow;
      // Only a leading "--" marks the next option. "--window --frames 5" keeps 960x540, "--window
      // 800x600" takes the size, and any other word must parse as a size or the command line is
      // refused.
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.window = TakeSize(args, i);
    } else if (arg == "--screen") {
      options.screen = TakeSize(args, i);
    } else if (arg == "--screenshot") {
      options.screenshotFile = TakeValue(args, i);
    } else if (arg == "--at-frame") {
      options.screenshotFrame = TakePositive(args, i);
    } else if (arg == "--record") {
      options.recordDir = TakeValue(args, i);
    } else if (arg == "--every") {
      options.recordEvery = TakePositive(args, i);
    } else {
      std::vector<std::string> known;
      // The names come from the help table, so a new option needs an entry there as well as a
      // branch above to be suggested and listed by --help.
      for (const auto& option : ClientOptionHelp()) known.push_back(option.name);
      throw OptionError("unknown option " + arg + engine::DidYouMean(arg, known, " (see --help)"));
    }
  }
  if (options.audioOut && options.audioDevice) throw OptionError("options --audio and --audio-out exclude each other");
  // RunClient fills in both folders from the watched project, which would overwrite what the user
  // gave.
  if (options.watchProject && (options.gameFolder || options.dataFolder))
    throw OptionError(
        "--watch builds the game and data folders itself (PROJECT/build/watch); leave out --game and --data");
  if (options.window && options.screen)
    throw OptionError("options --window and --screen exclude each other (the window's size is the screen)");
  // Both or neither: FrameOutput relies on the pair and reads one without testing it when the
  // other is set.
  if (options.screenshotFile.has_value() != options.screenshotFrame.has_value())
    throw OptionError("options --screenshot FILE and --at-frame N go together");
  // --record alone is fine, as FrameOutput then writes each frame.
  if (options.recordEvery && !options.recordDir) throw OptionError("option --every needs --record DIR");
  return options;
}

// The table is built on the first call and lives until the program ends, so the reference can be
// kept. ClientUsage prints the entries in this order.
const std::vector<OptionHelp>& ClientOptionHelp() {
  static const std::vector<OptionHelp> options = {
      {"--game",
       "DIR",
       {"the packaged data folder of the game (what `skiff-build content` wrote)"},
       {"--game", "build/content"}},
      {"--frames", "N", {"stop after N frames"}, {"--game", "build/content", "--frames", "120"}},
      {"--seconds", "S", {"stop after S seconds of wall-clock time (also with --fixed-delta)"}, {"--seconds", "2.5"}},
      {"--fixed-delta",
       "S",
       {"run on a test clock: every frame advances game and real time by exactly S seconds",
        "(S > 0) and frames are not paced; with --frames and no server or worker involved,",
        "two runs write the same log"},
       {"--fixed-delta", "0.02", "--frames", "300"}},
      {"--log", "FILE", {"write the engine log to FILE as well as to stderr"}, {"--log", "run.log"}},
      {"--scene", "FILE", {"boot scene to load instead of the built-in one"}, {"--scene", "boot.json"}},
      {"--info",
       "FILE",
       {"information block (JSON array of token/content) for StartLaunch; without it",
        "StartLaunch gets an empty block, or, with a shell input, waits for the shell's",
        "StartLaunch message; a boot scene with nativeLaunch starts itself"},
       {"--info", "launch.json"}},
      {"--platform",
       "NAME",
       {"Windows (default), Android, iOS or WebGL folder and switch rules"},
       {"--platform", "Android"}},
      {"--data",
       "DIR",
       {"the persistent data folder (default ${XDG_DATA_HOME:-~/.local/share}/skiff/<game>)"},
       {"--data", "/tmp/save"}},
      {"--game-config",
       "FILE",
       {"game configuration to use instead of DIR/GameConfig.json"},
       {"--game-config", "local.json"}},
      {"--network",
       "NAME",
       {"wifi (default) or carrier: whether a download asks about mobile data"},
       {"--network", "carrier"}},
      {"--accept-download", "", {"press confirm whenever the download dialog asks"}, {"--accept-download"}},
      {"--shell-stdin",
       "",
       {"read shell messages (OBJECT<TAB>METHOD<TAB>ARGUMENT) from standard input"},
       {"--shell-stdin"}},
      {"--shell-socket",
       "PATH",
       {"read shell messages from a new Unix socket at PATH (mode 0600)"},
       {"--shell-socket", "/tmp/game.sock"}},
      {"--keep-running",
       "",
       {"when the start fails, report it and run on (for inspection) instead of ending at",
        "once; the exit code is non-zero either way"},
       {"--keep-running"}},
      {"--audio-out",
       "FILE",
       {"write everything the game plays to FILE, a 48 kHz stereo 16-bit WAV file (complete",
        "when the run ends; FILE.part while it runs)"},
       {"--audio-out", "sound.wav"}},
      {"--audio",
       "",
       {"play the sound through the sound device (without one: no sound, one log line);",
        "without --audio or --audio-out the game runs silent"},
       {"--audio"}},
      {"--watch",
       "PROJECT",
       {"build PROJECT's content with skiff-build (beside the client), run it on a new data",
        "folder under PROJECT/build/watch, and on every saved change build it again and reload",
        "the scripts, templates and sprites that changed (a Lua restart); a failed build is",
        "logged and the game runs on as it was"},
       {"--watch", "my-game"}},
      {"--window",
       "[WxH]",
       {"show the game in a resizable window of W x H points (default 960x540) whose drawable",
        "size is the screen; input goes to the game, closing it quits; sound plays through",
        "the sound device unless --audio-out is given"},
       {"--window", "1280x720"}},
      {"--screen",
       "WxH",
       {"the screen's size in pixels without a window (default 1920x1080); what --screenshot",
        "and --record draw off-screen"},
       {"--screen", "800x600"}},
      {"--screenshot",
       "FILE",
       {"write frame N (--at-frame N, counted from 1) as a PNG file: what the window showed, or",
        "without --window what the same renderer draws off-screen"},
       {"--screenshot", "shot.png", "--at-frame", "30"}},
      {"--at-frame", "N", {"the frame --screenshot writes"}, {"--screenshot", "shot.png", "--at-frame", "30"}},
      {"--record",
       "DIR",
       {"write every K-th frame (--every K, default 1) as DIR/frame-NNNNNN.png"},
       {"--record", "frames", "--every", "10"}},
      {"--every", "K", {"how often --record writes a frame"}, {"--record", "frames", "--every", "10"}},
      {"--lua-api",
       "DIR",
       {"write Lua annotation files of every bound class to DIR and exit"},
       {"--lua-api", "lua-api"}},
      {"--lua-api-doc",
       "DIR",
       {"write the Markdown reference of every bound class to DIR (one file a class, index.md)",
        "and exit; scripts/lua-api-doc regenerates docs/lua-api/ with it"},
       {"--lua-api-doc", "docs/lua-api"}},
      {"--help", "", {"this text"}, {"--help"}},
  };
  return options;
}

std::string ClientUsage() {
  std::string out =
      "usage: skiff-client [options]\n"
      "Runs a game on the Skiff framework, headless or in a window (--window).\n";
  for (const auto& option : ClientOptionHelp()) {
    out += "\n  " + option.name + (option.value.empty() ? "" : " " + option.value) + "\n";
    for (const auto& line : option.lines) out += "      " + line + "\n";
    out += "      example: skiff-client";
    for (const auto& arg : option.example) out += " " + arg;
    out += "\n";
  }
  // The codes are written out by hand: the RunClient functions and RunGame return them, so a
  // changed code has to change here too.
  out +=
      "\n"
      "Exit codes: 0 a run that ended normally, 1 the client could not begin (a missing file or\n"
      "folder), 2 a bad command line, 3 the game's start failed (the line before the end names why).\n";
  return out;
}

std::string DefaultDataFolder(const std::string& gameFolder) {
  std::filesystem::path base;
  // A variable set to an empty string counts as not set. Without either variable the folder goes
  // below the current directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::current_path() / ".local" / "share";
  }
  std::string name = std::filesystem::path(gameFolder).lexically_normal().filename().string();
  // "build/content" already has the name "content". "demo/" gives an empty name and "." gives ".",
  // so the path is made absolute; after normalizing it ends in a slash, which parent_path drops:
  // "." in /srv/demo gives "/srv/demo/" and then "demo".
  if (name.empty() || name == ".")
    name = std::filesystem::absolute(gameFolder).lexically_normal().parent_path().filename().string();
  // The root folder "/" has no name at all.
  if (name.empty()) name = "game";
  return (base / "skiff" / name).string();
}

}  // namespace skiff::client
