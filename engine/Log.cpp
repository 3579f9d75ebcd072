/*
 * Formats each message into one line and sends it to stderr, the open file and the attached sinks.
 * All settings live in one state object behind one mutex, which is held for the stderr and file
 * output but released before the sinks run. Exceptions are first turned into text, then take the
 * same path as other messages.
 */
#include "engine/Log.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace skiff::engine {
namespace {

struct LogState {
  std::mutex mutex;
  bool toStderr = true;
  std::ofstream file;
  std::map<int, Log::Sink> sinks;
  int nextSinkId = 1;
};

LogState& State() {
  static LogState state;
  return state;
}

void Write(LogLevel level, std::string_view message) {
  auto& state = State();
  std::map<int, Log::Sink> sinks;
  {
    std::lock_guard lock(state.mutex);
    std::string line;
    // The frame around the message is at most 13 characters: "[exception] " and the newline.
    line.reserve(message.size() + 16);
    line += '[';
    line += Log::LevelName(level);
    line += "] ";
    line += message;
    line += '\n';
    if (state.toStderr) {
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    }
    if (state.file.is_open()) {
      state.file.write(line.data(), static_cast<std::streamsize>(line.size()));
      state.file.flush();
    }
    // The copy lets a sink add or remove sinks during the loop; a change counts from the next
    // line.
    sinks = state.sinks;
  }
  // Sinks run outside the lock so that one may log or remove itself.
  for (auto& [id, sink] : sinks) sink(level, message);
}

// An exception_ptr can be inspected only by rethrowing it, hence the local try.
std::string Describe(std::exception_ptr e) {
  if (!e) return "unknown exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "non-standard exception";
  }
}

}  // namespace

void Log::Info(std::string_view message) { Write(LogLevel::Info, message); }
void Log::Error(std::string_view message) { Write(LogLevel::Error, message); }
void Log::Exception(const std::exception& e) { Write(LogLevel::Exception, e.what()); }
void Log::Exception(std::exception_ptr e) { Write(LogLevel::Exception, Describe(e)); }

void Log::UnhandledException(std::exception_ptr e) {
  Write(LogLevel::Exception, "Unhandled exception: " + Describe(e));
}

void Log::SetFile(const std::filesystem::path& path) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Opening a stream that is already open fails, so the old file is closed first.
  if (state.file.is_open()) state.file.close();
  if (!path.empty()) state.file.open(path, std::ios::app | std::ios::binary);
}

void Log::SetStderr(bool on) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.toStderr = on;
}

int Log::AddSink(Sink sink) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Ids only count up, so a removed sink's id does not come to mean a later one.
  int id = state.nextSinkId++;
  state.sinks.emplace(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.sinks.erase(id);
}

std::string_view Log::LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Error:
      return "error";
    case LogLevel::Exception:
      return "exception";
  }
  // Reached only by a value outside the enum.
  return "info";
}

}  // namespace skiff::engine
