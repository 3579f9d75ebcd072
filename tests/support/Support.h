// Test support shared by every test suite: free ports, scratch folders, child processes, and
// two HTTP servers on 127.0.0.1 — nginx (a real content server) and FaultServer (ours, for
// provoking failures). Each server starts in its constructor, waits until its port answers,
// and stops in its destructor; a server that cannot start throws std::runtime_error with the
// reason (nginx's error log included).
#pragma once

#include <sys/types.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace skiff::test {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0 and released).
int FreePort();

// Waits until something accepts TCP connections on 127.0.0.1:port, polling a connect; false
// when it has not happened within the limit.
bool WaitForPort(int port, std::chrono::milliseconds limit = std::chrono::seconds(10));

// A fresh empty folder under the system temp folder, removed with its content at the end (also
// when a test took away the owner's rights on it).
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "skiff-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // path() / relative, as a string.
  std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }
  // Writes content to path()/relative, creating folders; returns the full path.
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// Reads a whole file (binary); throws std::runtime_error when it cannot.
std::string ReadFile(const std::filesystem::path& path);
// Writes a whole file (binary), creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& content);
// Relative path (forward slashes) -> content of every file below root; empty when root is missing.
std::map<std::string, std::string> Listing(const std::filesystem::path& root);

// --- processes ---

struct ProcessResult {
  int exitCode = -1;      // exit status, or 128 + signal when killed by a signal
  bool timedOut = false;  // killed because the time limit passed
  std::string output;     // stdout and stderr interleaved
};

// Runs program (found on PATH when it has no slash) with args, captures its output, kills it
// after the limit. Throws std::runtime_error when it cannot be started.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

// Single-quoted for /bin/sh.
std::string ShellQuote(const std::string& text);
// Runs a command line (our own arguments only, quoted with ShellQuote) through /bin/sh, as
// RunProcess does a program.
ProcessResult RunShell(const std::string& commandLine, std::chrono::milliseconds limit = std::chrono::seconds(60));

// A child started in the background; output goes to a log file. Killed (SIGTERM, then SIGKILL
// after a grace period) and reaped in Stop() or the destructor.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& program, const std::vector<std::string>& args, const std::string& logPath);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();  // false once it exited (reaps it)
  void Stop();
  const std::string& logPath() const { return logPath_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string logPath_;
};

// A child whose output (stdout, and stderr too unless told otherwise) is read line by line with
// bounded waits, optionally with a pipe to its stdin. Killed (SIGKILL) and reaped in the
// destructor if it is still running.
class LineProcess {
 public:
  struct Options {
    bool stdinPipe = false;
    bool mergeStderr = true;
  };
  // argv[0] is the program's path.
  LineProcess(std::vector<std::string> argv, Options options);
  ~LineProcess();
  LineProcess(const LineProcess&) = delete;
  LineProcess& operator=(const LineProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next output line, waiting up to `limit`; "" when none came or the output ended.
  std::string ReadLine(std::chrono::milliseconds limit);
  // True once the output closed and every line of it was read.
  bool outputEnded() const { return out_ < 0 || (eof_ && pending_.empty()); }
  void CloseStdin();
  void Signal(int signal);
  // Reaps the child: its exit code, 128 + signal when killed, or -1 when it had not exited
  // within the limit (it is then left running).
  int Wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool eof_ = false;
  std::string pending_;
};

// --- nginx ---

// A certificate and its private key (PEM files) for an https server.
struct TlsFiles {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

// /usr/sbin/nginx as the current user, serving root on 127.0.0.1:port() with byte ranges,
// in the foreground (daemon off) with its config, logs, pid and temp files in a temp folder.
// With TlsFiles it speaks https only, with that certificate.
class NginxServer {
 public:
  explicit NginxServer(const std::filesystem::path& root);
  NginxServer(const std::filesystem::path& root, const TlsFiles& tls);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:port" + path (path should start with '/'); "https://..." with TLS.
  std::string url(const std::string& path = "/") const;
  // Lines of the access log so far (one per request).
  std::vector<std::string> AccessLog() const;
  // nginx logs a request after answering it: waits (bounded) until at least `lines` lines
  // are there, then returns the log.
  std::vector<std::string> WaitForAccessLog(std::size_t lines,
                                            std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  NginxServer(const std::filesystem::path& root, const TlsFiles* tls);

  TempDir dir_;
  int port_ = 0;
  bool https_ = false;
  std::unique_ptr<BackgroundProcess> process_;
};

// --- fault-injecting server ---

// One fault, applied to one request (or to every request as the default).
struct Fault {
  enum class Kind {
    None,
    CutAfter,            // announce the full length, send `bytes` bytes of body, close
    IgnoreRange,         // answer 200 with the whole file even when a range was asked
    Status,              // answer `status` with a short text body
    StallBeforeHeaders,  // wait `stall` before answering at all
    StallBody,           // send the headers, wait `stall`, then send the body
    ExtraBytes,          // announce the right length, then send `bytes` more bytes
    // --- a hostile server's bodies ---
    EndlessBody,  // 200 without a length, bytes until the client goes or the server stops
    Oversized,    // 200 announcing `bytes`, then sending bytes towards that length
  };
  Kind kind = Kind::None;
  std::size_t bytes = 0;
  int status = 500;
  std::chrono::milliseconds stall{0};

  static Fault CutAfterBytes(std::size_t n) { return {Kind::CutAfter, n, 0, {}}; }
  static Fault IgnoreRangeHeader() { return {Kind::IgnoreRange, 0, 0, {}}; }
  static Fault AnswerStatus(int code) { return {Kind::Status, 0, code, {}}; }
  static Fault StallHeaders(std::chrono::milliseconds d) { return {Kind::StallBeforeHeaders, 0, 0, d}; }
  static Fault StallInBody(std::chrono::milliseconds d) { return {Kind::StallBody, 0, 0, d}; }
  static Fault SendExtraBytes(std::size_t n) { return {Kind::ExtraBytes, n, 0, {}}; }
  static Fault Endless() { return {Kind::EndlessBody, 0, 0, {}}; }
  static Fault OversizedBody(std::size_t announced) { return {Kind::Oversized, announced, 0, {}}; }
};

// What the server saw of one request.
struct RecordedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names as sent
  std::string body;
  std::optional<std::string> header(const std::string& name) const;  // case-insensitive
};

// cpp-httplib on 127.0.0.1:port(), serving files below root with single byte ranges
// ("bytes=N-" and "bytes=N-M"), plus the route "/echo" (any method): status 200, the request
// body as the response body, and every request header X echoed back as "X-Echo-X".
// Faults are queued: each request takes the next queued fault, or the default when the queue
// is empty. Stalls end early when the server stops.
class FaultServer {
 public:
  explicit FaultServer(const std::filesystem::path& root);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;

  void PushFault(const Fault& fault);
  void SetDefaultFault(const Fault& fault);
  // Every request whose path ends with pathSuffix, after the first `skip` of them, takes
  // `fault`, ahead of the queue (which such requests leave alone). For the one request of a
  // flow that should fail however often it is asked.
  void SetPathFault(const std::string& pathSuffix, const Fault& fault, int skip = 0);
  void ClearPathFaults();
  int requestCount() const { return requestCount_.load(); }
  std::vector<RecordedRequest> requests() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::atomic<int> requestCount_{0};
};

}  // namespace skiff::test
