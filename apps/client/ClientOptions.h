// Command line of the desktop client.
//
// Parsing is kept apart from running so the rules (which options exist, which take a value,
// what a bad value says) are testable without starting an engine.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace skiff::client {

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct ClientOptions {
  static constexpr PixelSize kDefaultWindow{960, 540};

  std::optional<std::string> sceneFile;       // --scene: replaces the built-in boot scene
  std::optional<std::string> infoFile;        // --info: information block handed to StartLaunch
  std::optional<long long> frames;            // --frames: stop after N frames
  std::optional<double> seconds;              // --seconds: stop after S seconds of wall-clock time
  std::optional<double> fixedDelta;           // --fixed-delta: every frame advances exactly S seconds
  std::optional<std::string> logFile;         // --log: engine log also goes here
  std::string platform = "Windows";           // --platform
  std::optional<std::string> gameFolder;      // --game: the packaged data folder
  std::optional<std::string> dataFolder;      // --data: the persistent data folder
  std::optional<std::string> gameConfigFile;  // --game-config: overrides GameConfig.json
  std::optional<std::string> luaApiDir;       // --lua-api: write editor annotation files and exit
  std::optional<std::string> luaApiDocDir;    // --lua-api-doc: write the Markdown reference and exit
  std::string network = "wifi";               // --network wifi|carrier: the mobile-data question
  bool acceptDownload = false;                // --accept-download: confirm the download dialog
  bool shellStdin = false;                    // --shell-stdin: shell messages from standard input
  std::optional<std::string> shellSocket;     // --shell-socket: shell messages from a new Unix socket
  bool keepRunning = false;                   // --keep-running: a failed start does not end the run
  std::optional<std::string> audioOut;        // --audio-out: everything played goes to this WAV file
  bool audioDevice = false;                   // --audio: play through the sound device
  std::optional<std::string> watchProject;    // --watch: build PROJECT, run it, reload it on every save
  std::optional<PixelSize> window;            // --window [WxH]: show the game in a window
  std::optional<PixelSize> screen;            // --screen WxH: the screen's size without a window
  std::optional<std::string> screenshotFile;  // --screenshot: the frame --at-frame N as PNG
  std::optional<long long> screenshotFrame;   // --at-frame
  std::optional<std::string> recordDir;       // --record: every K-th frame as PNG into DIR
  std::optional<long long> recordEvery;       // --every
  bool help = false;
};

// A bad command line; what() is the one line the client prints.
struct OptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One option as --help shows it: the value it takes ("" for a switch), what it does, and a
// command line using it (which the parser accepts: a test holds every example to that).
struct OptionHelp {
  std::string name;
  std::string value;
  std::vector<std::string> lines;
  std::vector<std::string> example;  // the arguments after "skiff-client"
};

// "WxH" with both positive and at most 16384; nullopt otherwise.
std::optional<PixelSize> ParsePixelSize(const std::string& text);

ClientOptions ParseClientOptions(const std::vector<std::string>& args);
const std::vector<OptionHelp>& ClientOptionHelp();
std::string ClientUsage();

// The persistent folder used when --data is absent: ${XDG_DATA_HOME:-~/.local/share}/skiff/<game>.
std::string DefaultDataFolder(const std::string& gameFolder);

}  // namespace skiff::client
