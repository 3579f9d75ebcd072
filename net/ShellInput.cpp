/*
 * Reads text lines from descriptors and local sockets and delivers each as a call on a named scene
 * object. Every source has a worker thread that polls its input together with a wake pipe.
 * LineReader cuts the bytes into lines, Parse splits a line into its parts, and MainThread::Post
 * hands the message over to Deliver. Stopping a source wakes its worker, lets it read what has
 * already been sent, and joins it before the descriptors owned by the source are closed.
 */
#include "net/ShellInput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/SceneObject.h"

namespace skiff {
namespace {

// Reads errno when called, so it belongs right after the failed call, before another one can
// change the value.
std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// Splits a byte stream into lines and posts each as a message.
class LineReader {
 public:
  explicit LineReader(std::string sourceName) : m_sourceName(std::move(sourceName)) {}

  // A chunk may end in the middle of a line, so the partial line and the overlong mark carry over
  // between calls: "ab\ncd" followed by "e\n" posts "ab" and "cde".
  void Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      char c = data[i];
      if (c == '\n') {
        if (m_overlong)
          engine::Log::Error("shell input (" + m_sourceName + "): a line longer than " +
                             std::to_string(ShellInput::MaxLineBytes) + " bytes was dropped");
        else Post(m_line);
        m_line.clear();
        m_overlong = false;
      } else if (!m_overlong) {
        // Tested before the append, so a line of exactly MaxLineBytes still passes. One byte more
        // empties the buffer and skips the rest up to the newline, which keeps memory bounded.
        if (m_line.size() >= ShellInput::MaxLineBytes) {
          m_overlong = true;
          m_line.clear();
        } else {
          m_line += c;
        }
      }
    }
  }
  // The end of input: a last line without its newline still counts.
  void Finish() {
    if (!m_line.empty() && !m_overlong) Post(m_line);
    m_line.clear();
    m_overlong = false;
  }

 private:
  void Post(const std::string& line) {
    auto message = ShellInput::Parse(line);
    if (!message) {
      // Blank lines are skipped without an error, including those that hold just the carriage
      // return of a CRLF ending.
      if (!line.empty() && line != "\r")
        engine::Log::Error("shell input (" + m_sourceName + "): not OBJECT<TAB>METHOD<TAB>ARGUMENT, ignored: " + line);
      return;
    }
    // This runs on a worker thread, so the scene is not touched here. The closure owns the message
    // and does not depend on the reader, which reuses its line buffer.
    engine::MainThread::Post([m = std::move(*message)] { ShellInput::Deliver(m); });
  }

  std::string m_sourceName;
  std::string m_line;
  bool m_overlong = false;
};

// Device and inode together identify the file. lstat does not follow a symbolic link, so a link
// placed at the path does not match the socket.
bool IsSameFile(const std::filesystem::path& path, dev_t dev, ino_t ino) {
  struct stat now {};
  return lstat(path.c_str(), &now) == 0 && now.st_dev == dev && now.st_ino == ino;
}

}  // namespace

// One worker: a descriptor or a listening socket, and the pipe that wakes it to stop.
struct ShellInput::Source {
  std::thread worker;
  int wakeRead = -1, wakeWrite = -1;
  int listenFd = -1;  // socket sources only
  std::filesystem::path socketPath;
  dev_t socketDev = 0;
  ino_t socketIno = 0;

  Source() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw ShellInputError(ErrnoText("shell input: cannot make a pipe"));
    wakeRead = fds[0];
    wakeWrite = fds[1];
  }
  // The worker is joined first, because it polls these descriptors until it ends. The socket file
  // is removed only if it is still the one this source made; socketPath stays empty until that
  // identity is known.
  ~Source() {
    Stop();
    if (listenFd >= 0) close(listenFd);
    if (!socketPath.empty() && IsSameFile(socketPath, socketDev, socketIno)) unlink(socketPath.c_str());
    close(wakeRead);
    close(wakeWrite);
  }
  void Stop() {
    // There is no thread to join if starting failed before the worker was made, or if Stop has
    // already run.
    if (!worker.joinable()) return;
    char byte = 1;
    // An interrupted write is tried again; without the wake byte the worker could stay in poll and
    // the join would never return.
    while (write(wakeWrite, &byte, 1) < 0 && errno == EINTR) {
    }
    worker.join();
  }

  // Reads `fd` until its end or a stop; true when stopped.
  bool ReadDescriptor(int fd, const std::string& name) {
    LineReader reader(name);
    char buffer[4096];
    for (;;) {
      pollfd fds[2] = {{wakeRead, POLLIN, 0}, {fd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        engine::Log::Error(ErrnoText("shell input (" + name + "): poll failed"));
        return false;
      }
      // The wake pipe is looked at before the input, so a steady stream of data cannot hold off a
      // stop.
      if (fds[0].revents) {
        DrainReady(fd, reader);
        return true;
      }
      // Any event counts, not just POLLIN: a closed pipe may report only a hang-up, and the read
      // then returns 0 and ends the loop.
      if (!fds[1].revents) continue;
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        if (got < 0) engine::Log::Error(ErrnoText("shell input (" + name + "): read failed"));
        reader.Finish();
        return false;
      }
      reader.Feed(buffer, static_cast<std::size_t>(got));
    }
  }

  // At a stop: what was already sent still counts. Reads while `fd` has data ready now;
  // false at its end.
  static bool DrainReady(int fd, LineReader& reader) {
    char buffer[4096];
    for (;;) {
      pollfd ready{fd, POLLIN, 0};
      // A timeout of 0 makes poll return at once, so this does not wait for more data. A line
      // still lacking its newline at this point is not posted.
      if (poll(&ready, 1, 0) <= 0 || !ready.revents) return true;
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        reader.Finish();
        return false;
      }
      reader.Feed(buffer, static_cast<std::size_t>(got));
    }
  }

  void ServeSocket(const std::string& name) {
    struct Client {
      int fd;
      LineReader reader;
    };
    std::vector<std::unique_ptr<Client>> clients;
    char buffer[4096];
    for (;;) {
      // Rebuilt on each pass because clients come and go. Entry 0 is the wake pipe, entry 1 the
      // listener, and client i sits at i + 2.
      std::vector<pollfd> fds = {{wakeRead, POLLIN, 0}, {listenFd, POLLIN, 0}};
      for (auto& c : clients) fds.push_back({c->fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        engine::Log::Error(ErrnoText("shell input (" + name + "): poll failed"));
        break;
      }
      if (fds[0].revents) {
        // Connections still waiting to be accepted, and data already sent, still count.
        for (;;) {
          pollfd pending{listenFd, POLLIN, 0};
          if (poll(&pending, 1, 0) <= 0 || !(pending.revents & POLLIN)) break;
          int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
          if (fd < 0) break;
          clients.push_back(std::make_unique<Client>(Client{fd, LineReader(name)}));
        }
        for (auto& c : clients) DrainReady(c->fd, c->reader);
        break;
      }
      // Runs backwards so that an erase shifts only clients already handled. With three clients,
      // erasing index 1 moves the last one down, and index 0 still matches fds[2].
      for (std::size_t i = clients.size(); i-- > 0;) {
        if (!fds[i + 2].revents) continue;
        ssize_t got = read(clients[i]->fd, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got > 0) {
          clients[i]->reader.Feed(buffer, static_cast<std::size_t>(got));
        } else {
          clients[i]->reader.Finish();
          engine::Log::Info("shell input (" + name + "): end of input of one client; still listening");
          close(clients[i]->fd);
          clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
      // Accepting comes after the client loop, since a new client has no entry in this pass's fds
      // and the index i + 2 would run past the end.
      if (fds[1].revents & POLLIN) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) clients.push_back(std::make_unique<Client>(Client{fd, LineReader(name)}));
      }
    }
    for (auto& c : clients) close(c->fd);
  }
};

ShellInput::ShellInput() = default;

ShellInput::~ShellInput() { Stop(); }

void ShellInput::StartStdin() { StartDescriptor(STDIN_FILENO, "stdin"); }

void ShellInput::StartDescriptor(int fd, std::string sourceName) {
  auto source = std::make_unique<Source>();
  // The raw pointer stays valid when the unique_ptr moves into m_sources, and the Source joins its
  // thread before it is destroyed. The descriptor is not closed here or by the worker, so it
  // remains the caller's.
  Source* s = source.get();
  s->worker = std::thread([s, fd, name = std::move(sourceName)] {
    if (!s->ReadDescriptor(fd, name))
      engine::Log::Info("shell input (" + name + "): end of input; the client keeps running");
  });
  m_sources.push_back(std::move(source));
}

void ShellInput::StartSocket(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  // The terminating zero must fit too, hence >=: with the 108 bytes Linux gives sun_path, the
  // longest path is 107 bytes.
  if (text.empty() || text.size() >= sizeof address.sun_path)
    throw ShellInputError("shell socket path is empty or too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

  auto source = std::make_unique<Source>();
  source->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (source->listenFd < 0) throw ShellInputError(ErrnoText("shell socket " + text));
  // The socket file takes the socket's own mode on Linux: set it first, so the file is
  // never reachable by others, not even between bind and chmod.
  fchmod(source->listenFd, S_IRUSR | S_IWUSR);
  if (bind(source->listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EADDRINUSE || errno == EEXIST) throw ShellInputError("shell socket path exists, refused: " + text);
    throw ShellInputError(ErrnoText("shell socket " + text + ": cannot bind"));
  }
  struct stat made {};
  if (chmod(text.c_str(), S_IRUSR | S_IWUSR) != 0 || lstat(text.c_str(), &made) != 0) {
    // The text is built before unlink, which could overwrite errno.
    std::string error = ErrnoText("shell socket " + text + ": cannot set its mode");
    unlink(text.c_str());
    throw ShellInputError(error);
  }
  // From here on the destructor removes the socket file, also when listen fails below and the
  // exception destroys the source.
  source->socketPath = path;
  source->socketDev = made.st_dev;
  source->socketIno = made.st_ino;
  if (listen(source->listenFd, 8) != 0) throw ShellInputError(ErrnoText("shell socket " + text + ": cannot listen"));

  Source* s = source.get();
  s->worker = std::thread([s, text] { s->ServeSocket(text); });
  m_sources.push_back(std::move(source));
}

// Destroying the sources blocks until each worker has finished. m_sources is used without a lock
// here, so starting and stopping must not overlap between threads.
void ShellInput::Stop() { m_sources.clear(); }

// Only the first two tabs separate: "Shop\tOpen\ta\tb" gives the argument "a\tb". Without a second
// tab the argument is empty, while an empty object or method gives nullopt.
std::optional<ShellMessage> ShellInput::Parse(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  auto firstTab = line.find('\t');
  if (firstTab == std::string_view::npos || firstTab == 0) return std::nullopt;
  ShellMessage message;
  message.object = std::string(line.substr(0, firstTab));
  std::string_view rest = line.substr(firstTab + 1);
  auto secondTab = rest.find('\t');
  message.method = std::string(rest.substr(0, secondTab));
  if (secondTab != std::string_view::npos) message.argument = std::string(rest.substr(secondTab + 1));
  if (message.method.empty()) return std::nullopt;
  return message;
}

void ShellInput::Deliver(const ShellMessage& message) {
  // The object is looked up on delivery, not when the line is read, so one created in between is
  // still found.
  engine::SceneObject* target = engine::SceneObject::FindByName(message.object);
  if (target == nullptr) {
    engine::Log::Error("shell message " + message.method + " to \"" + message.object +
                       "\": no scene object of that name");
    return;
  }
  engine::RunLoggingExceptions([&] {
    if (!target->SendMessage(message.method, message.argument))
      engine::Log::Error("shell message " + message.method + " to \"" + message.object +
                         "\": no component there has that method");
  });
}

}  // namespace skiff
