// Messages from the native shell to scene objects, for a desktop client that is asked for them.
//
// A message names a scene object, a method and one text argument; delivered, it calls that
// method on every component of the object that registered it (SceneObject::SendMessage), as the
// platform's named-method call does on a phone. On the desktop the messages arrive as lines
//
//     OBJECT<TAB>METHOD<TAB>ARGUMENT        (the argument may be left out, with its tab)
//
// The argument is text. Where a value inside it is handed on typed (the third field of a
// CallLuaFunc message to PlatformBridge), numbers and booleans have a typed form, "#i:42",
// "#n:1.5", "#b:true", and a plain text beginning with "#" doubles it (ShellValue has the rules);
// every other text reads as the plain text it is.
//
// on standard input (StartStdin) or on a Unix stream socket (StartSocket; any number of
// clients, one after another or at once). Each source is read by a worker thread that hands
// every complete line to the main thread with MainThread::Post, so delivery happens at the
// start of a frame, in order. The end of a source ends only its reading: the client runs on.
//
// The socket is created with mode 0600 (only this user may send) and never replaces anything: a
// PATH that exists already, even a stale socket, is refused. Stop() removes the socket file it
// made (only if it is still that file). A line longer than MaxLineBytes is dropped with an error.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace skiff {

struct ShellMessage {
  std::string object;
  std::string method;
  std::string argument;

  bool operator==(const ShellMessage&) const = default;
};

class ShellInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ShellInput {
 public:
  static constexpr std::size_t MaxLineBytes = 64 * 1024;

  ShellInput();
  ~ShellInput();  // Stop()
  ShellInput(const ShellInput&) = delete;
  ShellInput& operator=(const ShellInput&) = delete;

  // Reads standard input.
  void StartStdin();
  // Reads any descriptor (a pipe in tests); the descriptor stays the caller's.
  void StartDescriptor(int fd, std::string sourceName);
  // Listens on a new Unix socket at `path`. Throws ShellInputError when the path exists, is
  // too long, or the socket cannot be made.
  void StartSocket(const std::filesystem::path& path);
  // Ends every reader and waits for them; removes the socket file. Complete lines already
  // sent (and connections already made) are read first, so nothing sent before Stop is lost;
  // the messages are delivered at the next frame.
  void Stop();

  // One line (without its newline; a trailing '\r' is dropped) as a message, or nullopt when
  // it has no object and method.
  static std::optional<ShellMessage> Parse(std::string_view line);
  // Main thread: delivers the message now. An unknown object, or a method that no component
  // of it has, is written to the engine's error log; an exception from the method is logged.
  static void Deliver(const ShellMessage& message);

 private:
  struct Source;
  std::vector<std::unique_ptr<Source>> m_sources;
};

}  // namespace skiff
