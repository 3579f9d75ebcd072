// skiff-demo-server: the demo game's server on 127.0.0.1. Its first output line is the URL it
// listens on, flushed at once, so whoever started it with --port 0 learns the port it got.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "apps/demo-server/DemoServer.h"

namespace {

constexpr const char* kUsage =
    "usage: skiff-demo-server [--port N]\n"
    "  --port N   listen on 127.0.0.1:N (0, the default: a free port chosen by the system)\n"
    "  --help     this text\n"
    "Prints \"listening on ws://127.0.0.1:PORT\" first; stops on SIGINT or SIGTERM.\n";

// Returns 2 so that a caller can tell a bad command line from a server failure, for which main
// returns 1.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "skiff-demo-server: %s\n%s", message.c_str(), kUsage);
  return 2;
}

void WriteLine(bool error, const std::string& line) {
  std::FILE* stream = error ? stderr : stdout;
  std::fprintf(stream, "%s\n", line.c_str());
  // Output to a pipe is normally buffered in blocks, so without the flush a parent process could
  // wait for the listening line until the server ends.
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  skiff::demo::DemoServerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg != "--port") return UsageError("unknown option \"" + std::string(arg) + "\"");
    if (i + 1 >= argc) return UsageError("option --port wants a port number");
    std::string_view text = argv[++i];
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Three checks are needed: "abc" or an empty text fails with ec, "80x" parses as 80 but end
    // stops at the x, and 70000 fits an unsigned but not a port. What passes is at most 65535, so
    // the cast loses nothing.
    if (ec != std::errc() || end != text.data() + text.size() || value > 65535)
      return UsageError("option --port wants a number from 0 to 65535, not \"" + std::string(text) + "\"");
    options.port = static_cast<std::uint16_t>(value);
  }
  try {
    skiff::demo::DemoServer server(options, WriteLine);
    // Comes before the URL is printed, so a parent that sends a signal as soon as it has read that
    // line gets an orderly stop.
    server.StopOnSignals();
    WriteLine(false, "listening on " + server.url());
    server.Run();
    WriteLine(false, "stopped");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skiff-demo-server: %s\n", e.what());
    return 1;
  }
}
