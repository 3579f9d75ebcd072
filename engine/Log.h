// The engine's own log: information, error and exception lines to stderr, optionally to a file,
// and to any sinks tests attach. Safe to call from any thread; a line is written whole.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string_view>

namespace skiff::engine {

enum class LogLevel { Info, Error, Exception };

struct Log {
  static void Info(std::string_view message);
  static void Error(std::string_view message);
  static void Exception(const std::exception& e);
  static void Exception(std::exception_ptr e);
  // Where a fire-and-forget chain ends: reported once, the frame loop goes on.
  static void UnhandledException(std::exception_ptr e);

  // Appends every following line to this file as well (an empty path stops that).
  static void SetFile(const std::filesystem::path& path);
  static void SetStderr(bool on);

  using Sink = std::function<void(LogLevel, std::string_view)>;
  static int AddSink(Sink sink);
  static void RemoveSink(int id);

  static std::string_view LevelName(LogLevel level);
};

// Runs `work`; an exception escaping it is logged and the caller goes on (one failing hook or
// handler must not stop the frame or the ones after it).
template <class F>
void RunLoggingExceptions(F&& work) {
  try {
    work();
  } catch (...) {
    Log::Exception(std::current_exception());
  }
}

}  // namespace skiff::engine
