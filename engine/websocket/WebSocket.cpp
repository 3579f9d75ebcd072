// The real WebSocket client over Boost.Beast and Boost.Asio; the only file that includes them.
//
// Sections: 1. shared I/O context and poll budget  2. URL parsing  3. Session (the network
// side of one connection)  4. BeastWebSocket (the handle)  5. WebSocket base members.
//
// A Session owns the streams and is kept alive by its pending completion handlers; the handle
// owns the Session and, when destroyed, detaches itself and aborts the network work, so late
// completions find no owner and raise nothing. Every event is raised from a completion handler,
// which only runs inside Poll() on the main thread. One timer guards each connect: first the
// resolve and TCP connect, then the TLS and WebSocket handshakes.
#include "engine/websocket/WebSocket.h"

#include "engine/Engine.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>

namespace skiff::engine {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// ---- 1. Shared I/O context and poll budget ------------------------------------------------

// Never destroyed: handles held in static storage may outlive any other static at exit.
asio::io_context& Io() {
  // The hint 1 tells Asio that a single thread runs this context, which holds as long as polling
  // stays on the main thread.
  static auto* io = new asio::io_context(1);
  return *io;
}

// BeginPoll bumps this number, and a session compares it with its own m_readsGeneration to reset
// its read count lazily, so no list of live sessions has to be walked. It starts at 1 while a
// session starts at 0, so the first comparison always resets.
std::uint64_t g_pollGeneration = 1;
// The limit applies to each session separately, since the count it is compared with lives in the
// Session. It must stay at 1 or more: with 0, ReadNext would defer every read.
std::size_t g_maxMessagesPerPoll = 1000;

class Session;
// Sessions that used up their budget in this poll and still owe a read; BeginPoll resumes them.
// The pointers are weak so that waiting here does not keep a dropped session alive. Paused
// sessions are not listed, as SetReadPaused wakes them.
std::vector<std::weak_ptr<Session>>& DeferredReads() {
  static auto* list = new std::vector<std::weak_ptr<Session>>();
  return *list;
}

// Reads complete through this executor. A message already in the stream's buffer completes at
// once, and Beast hands such a completion to the executor rather than running it in place; on
// the context each of those waits a turn, and every turn polls the kernel. Here the completions
// handed over while one runs are run right after it, in order, up to a budget; the rest wait
// one turn of the context. Nothing runs inside execute(), so it never blocks its caller.
class ReadRunner {
 public:
  // A small type-erased callable. Unlike std::function it accepts move-only handlers, because
  // TaskOf moves the callable in and never copies it.
  struct Task {
    virtual ~Task() = default;
    virtual void Run() = 0;
  };
  template <class F>
  struct TaskOf final : Task {
    explicit TaskOf(F&& f) : f(std::move(f)) {}
    void Run() override { std::move(f)(); }
    F f;
  };

  static ReadRunner& Instance() {
    static auto* runner = new ReadRunner();
    return *runner;
  }

  // Posts a turn only when none is posted or running; a running turn picks up the new task in its
  // own loop. Three completions added in a row from outside a turn therefore cost one post, not
  // three.
  void Add(std::unique_ptr<Task> task) {
    m_pending.push_back(std::move(task));
    if (!m_running && !m_turnPosted) {
      m_turnPosted = true;
      asio::post(Io(), [this] { RunTurn(); });
    }
  }

 private:
  // Counts tasks of all sessions together within one turn, unlike g_maxMessagesPerPoll. With 5000
  // tasks queued and none added, the first turn runs 4096 and posts another, which runs the
  // remaining 904.
  static constexpr std::size_t kBudget = 4096;

  void RunTurn() {
    m_turnPosted = false;
    m_running = true;
    for (std::size_t n = 0; n < kBudget && !m_pending.empty(); ++n) {
      // The task leaves the queue before it runs, because Run() usually starts the next read,
      // whose completion may be added to the same queue.
      auto task = std::move(m_pending.front());
      m_pending.pop_front();
      task->Run();
    }
    m_running = false;
    if (!m_pending.empty()) {
      m_turnPosted = true;
      asio::post(Io(), [this] { RunTurn(); });
    }
  }

  std::deque<std::unique_ptr<Task>> m_pending;
  bool m_running = false;
  bool m_turnPosted = false;
};

// The executor that ReadNext binds to its read handler. It holds no state: each copy feeds the one
// ReadRunner, which is why any two compare equal. The query and require members are what Asio asks
// of an executor; they promise that execute() never runs the function in place, and execute()
// keeps that promise by only queueing.
struct ReadExecutor {
  asio::execution_context& query(asio::execution::context_t) const noexcept { return Io(); }
  static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
    return asio::execution::blocking.never;
  }
  ReadExecutor require(asio::execution::blocking_t::never_t) const { return *this; }
  template <class F>
  void execute(F&& f) const {
    using Stored = std::decay_t<F>;
    // The function is moved or copied into a task of its own, since it runs after execute() has
    // returned and the caller's object may be gone by then.
    ReadRunner::Instance().Add(std::make_unique<ReadRunner::TaskOf<Stored>>(Stored(std::forward<F>(f))));
  }
  bool operator==(const ReadExecutor&) const noexcept { return true; }
};

// ---- 2. URL parsing -----------------------------------------------------------------------

struct Url {
  bool tls = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;  // path and query, at least "/"
  std::string hostHeader;
};

Url ParseUrl(const std::string& text) {
  Url url;
  std::string_view rest = text;
  if (rest.starts_with("ws://")) {
    rest.remove_prefix(5);
  } else if (rest.starts_with("wss://")) {
    url.tls = true;
    rest.remove_prefix(6);
  } else {
    throw std::invalid_argument("not a ws:// or wss:// URL: " + text);
  }
  std::size_t slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  url.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (url.target.front() == '?') url.target.insert(0, "/");
  if (authority.find('@') != std::string_view::npos)
    throw std::invalid_argument("credentials in a WebSocket URL are not supported: " + text);
  std::string_view portText;
  // A bracketed host needs its own branch because the colons inside an IPv6 address would
  // otherwise be taken for the port separator.
  if (authority.starts_with("[")) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) throw std::invalid_argument("bad IPv6 host in URL: " + text);
    url.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') throw std::invalid_argument("bad port in URL: " + text);
      portText = after.substr(1);
    }
  } else {
    std::size_t colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (url.host.empty()) throw std::invalid_argument("no host in URL: " + text);
  if (portText.empty()) {
    url.port = url.tls ? "443" : "80";
    url.hostHeader = std::string(authority);
  } else {
    // The order of the tests matters: at most five characters, all digits, keeps std::stoi from
    // throwing its own exceptions. "65535" passes, "65536" and "0" are refused, and "123456"
    // already fails on its length.
    if (portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(portText)) > 65535 || std::stoi(std::string(portText)) == 0)
      throw std::invalid_argument("bad port in URL: " + text);
    url.port = std::string(portText);
    url.hostHeader = std::string(authority);
  }
  return url;
}

bool IsIpLiteral(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// ---- 3. Session ---------------------------------------------------------------------------

// What the session reports to its handle.
class SessionOwner {
 public:
  virtual void SessionOpened() = 0;
  virtual void SessionMessage(bool binary, std::span<const std::uint8_t> data) = 0;
  virtual void SessionClosed(std::uint16_t code, const std::string& reason) = 0;
  virtual void SessionError(const std::string& message) = 0;

 protected:
  // Protected and not virtual, so a Session cannot delete its owner through this interface; it
  // merely points at it until Abandon() clears the pointer.
  ~SessionOwner() = default;
};

// A chain of completion handlers drives the connection: Start, OnResolved, OnConnected,
// StartUpgrade, OnUpgraded, then the loop of ReadNext and OnRead, with WriteNext and OnWritten
// beside it. Each handler captures a shared pointer to the session and first checks whether the
// owner or the expected state is gone, because a cancelled operation still completes later. The
// state only moves forward, from Connecting towards Closed, and both Fail and FinishClose end
// there.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The streams run on the context's own executor type and a bare socket: a type-erased
  // executor and a timed stream cost copies and reference counts on every read, and the
  // time-outs are kept by the session's own timer instead.
  using Executor = asio::io_context::executor_type;
  using Socket = asio::basic_stream_socket<tcp, Executor>;
  using PlainStream = ws::stream<Socket>;
  using SecureStream = ws::stream<beast::ssl_stream<Socket>>;

  Session(Url url, WebSocketOptions options, SessionOwner* owner)
      : m_url(std::move(url)),
        m_options(std::move(options)),
        m_owner(owner),
        m_resolver(Io().get_executor()),
        m_timer(Io().get_executor()) {
    if (m_url.tls) {
      // The context is configured before the stream is built from it, because an SSL object takes
      // its verify mode from the context at creation. A caFile replaces the system's store rather
      // than adding to it, and one that cannot be loaded throws out of the constructor.
      m_tls.emplace(ssl::context::tls_client);
      if (m_options.verifyPeer) {
        m_tls->set_verify_mode(ssl::verify_peer);
        if (m_options.caFile.empty()) m_tls->set_default_verify_paths();
        else m_tls->load_verify_file(m_options.caFile);
        // A valid chain alone would also admit a certificate issued for some other host; this
        // check ties it to the host in the URL.
        m_tls->set_verify_callback(ssl::host_name_verification(m_url.host));
      } else {
        m_tls->set_verify_mode(ssl::verify_none);
      }
      m_secure.emplace(Io().get_executor(), *m_tls);
    } else {
      m_plain.emplace(Io().get_executor());
    }
  }

  WebSocketState state() const { return m_state; }

  void Start() {
    if (m_started) return;
    m_started = true;
    // Armed before the resolve starts, so slow name resolution counts against connectTimeout too.
    ArmTimer(m_options.connectTimeout, "connect");
    m_resolver.async_resolve(m_url.host, m_url.port,
                             [self = shared_from_this()](error_code ec, tcp::resolver::results_type results) {
                               self->OnResolved(ec, std::move(results));
                             });
  }

  // Data is dropped without an error unless the connection is open. Otherwise it joins the queue,
  // and a write starts only if none is running, since Beast allows one write at a time; OnWritten
  // sends the rest in order.
  void Send(std::vector<std::uint8_t> data) {
    if (m_state != WebSocketState::Open || m_closeRequested) return;
    m_writes.push_back(std::move(data));
    if (!m_writing) WriteNext();
  }

  void Close(std::uint16_t code, std::string reason) {
    if (m_state == WebSocketState::Connecting) {
      // Nothing was exchanged yet: give up the attempt; the close event follows from Poll.
      Teardown();
      m_state = WebSocketState::Closed;
      // Posted rather than called, so the close event does not fire inside the caller's Close().
      asio::post(Io(),
                 [self = shared_from_this()] { self->EmitClosedOnce(1006, "closed before the connection opened"); });
      return;
    }
    if (m_state != WebSocketState::Open) return;
    m_state = WebSocketState::Closing;
    m_closeRequested = true;
    m_closeReason.code = code;
    // A close frame carries at most 123 bytes of reason; cut at a character boundary.
    std::size_t keep = std::min<std::size_t>(reason.size(), 123);
    while (keep > 0 && keep < reason.size() && (static_cast<unsigned char>(reason[keep]) & 0xC0) == 0x80) --keep;
    // Example: in a 130-byte reason whose bytes 122 and 123 form one character, keep starts at
    // 123, finds a continuation byte there and drops to 122, so that character is left out whole.
    m_closeReason.reason.assign(reason.data(), keep);
    if (!m_writing) StartClose();  // else after the queued messages have gone out
  }

  // The handle is going away: raise nothing more and stop the network work.
  void Abandon() {
    m_owner = nullptr;
    Teardown();
    m_state = WebSocketState::Closed;
  }

  // Pausing does not recall a read already started, so one more message can still be delivered;
  // the next ReadNext then defers. Resuming posts the read instead of starting it inside the
  // caller.
  void SetReadPaused(bool paused) {
    if (m_readPaused == paused) return;
    m_readPaused = paused;
    if (!paused && m_readDeferred) asio::post(Io(), [self = shared_from_this()] { self->ResumeRead(); });
  }
  bool readPaused() const { return m_readPaused; }

  // Reached from BeginPoll and from SetReadPaused, possibly both for the same owed read. Clearing
  // m_readDeferred lets only the first of them start it, as Beast permits one pending read per
  // stream. The pause is tested again because it may have been set anew since the post.
  void ResumeRead() {
    if (m_readPaused) return;
    if (m_readDeferred && m_owner && (m_state == WebSocketState::Open || m_state == WebSocketState::Closing)) {
      m_readDeferred = false;
      ReadNext();
    }
  }

 private:
  // The constructor fills exactly one of the two streams. Callers pass a generic lambda, which is
  // compiled once for each stream type.
  template <class F>
  void WithStream(F&& f) {
    if (m_secure) f(*m_secure);
    else f(*m_plain);
  }

  Socket& Tcp() {
    if (m_secure) return beast::get_lowest_layer(*m_secure);
    return beast::get_lowest_layer(*m_plain);
  }

  std::string Where() const { return m_url.host + ":" + m_url.port; }

  void ArmTimer(std::chrono::milliseconds timeout, const char* phase) {
    // Only the pointer is kept, so the phase must be a string literal or live as long as the timer
    // wait.
    m_phase = phase;
    m_timer.expires_after(timeout);
    // Cancelling cannot recall an expiry that is already queued, and that one arrives without an
    // error. The generation catches it: if wait 1 expired just as OnConnected arms wait 2, its
    // handler holds 1, sees 2 and returns.
    m_timer.async_wait([self = shared_from_this(), generation = ++m_timerGeneration](error_code ec) {
      if (ec || generation != self->m_timerGeneration || self->m_state != WebSocketState::Connecting) return;
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::string_view(self->m_phase) == "connect"
                                                                          ? self->m_options.connectTimeout
                                                                          : self->m_options.handshakeTimeout)
                    .count();
      self->Fail(std::string(self->m_phase) + " to " + self->Where() + " timed out after " + std::to_string(ms) + " ms",
                 1006);
    });
  }

  bool Gone() const { return m_owner == nullptr; }

  void OnResolved(error_code ec, tcp::resolver::results_type results) {
    if (Gone() || m_state != WebSocketState::Connecting) return;
    if (ec) return Fail("cannot resolve " + m_url.host + ": " + ec.message(), 1006);
    // Tries the resolved addresses in turn until one accepts; the connect timer already running
    // covers all the attempts together.
    asio::async_connect(Tcp(), results,
                        [self = shared_from_this()](error_code ec2, const tcp::endpoint&) { self->OnConnected(ec2); });
  }

  void OnConnected(error_code ec) {
    if (Gone() || m_state != WebSocketState::Connecting) return;
    if (ec) return Fail("connect to " + Where() + " failed: " + ec.message(), 1006);
    error_code ignored;
    // Turns off Nagle's algorithm so small messages leave at once. A failure here costs only
    // latency, so it is ignored.
    Tcp().set_option(tcp::no_delay(true), ignored);
    ArmTimer(m_options.handshakeTimeout, "handshake");
    if (m_secure) {
      // The server name extension carries host names, not addresses, so it is left out for an IP
      // literal.
      if (!IsIpLiteral(m_url.host) &&
          !SSL_set_tlsext_host_name(m_secure->next_layer().native_handle(), m_url.host.c_str()))
        return Fail("cannot set the TLS server name for " + m_url.host, 1006);
      m_secure->next_layer().async_handshake(ssl::stream_base::client, [self = shared_from_this()](error_code ec2) {
        if (self->Gone() || self->m_state != WebSocketState::Connecting) return;
        // 1015 is the close code reserved for a failed TLS handshake, and 1006 marks the other
        // abnormal endings. Both are reported locally and are never sent in a close frame.
        if (ec2) return self->Fail("TLS handshake with " + self->Where() + " failed: " + ec2.message(), 1015);
        self->StartUpgrade();
      });
    } else {
      StartUpgrade();
    }
  }

  void StartUpgrade() {
    WithStream([this](auto& stream) {
      stream.set_option(ws::stream_base::decorator(
          [](ws::request_type& request) { request.set(beast::http::field::user_agent, "skiff-websocket"); }));
      stream.read_message_max(m_options.maxMessageSize);
      // Outgoing messages are sent as binary; the kind of an incoming one is read separately, in
      // OnRead.
      stream.binary(true);
      stream.async_handshake(m_url.hostHeader, m_url.target,
                             [self = shared_from_this()](error_code ec) { self->OnUpgraded(ec); });
    });
  }

  void OnUpgraded(error_code ec) {
    if (Gone() || m_state != WebSocketState::Connecting) return;
    if (ec) return Fail("WebSocket handshake with " + Where() + " failed: " + ec.message(), 1006);
    ++m_timerGeneration;
    m_timer.cancel();
    WithStream([this](auto& stream) {
      ws::stream_base::timeout timeouts{};
      timeouts.handshake_timeout = m_options.handshakeTimeout;  // also bounds the closing handshake
      // With no idle limit, a connection that stays quiet is not closed by the stream itself.
      timeouts.idle_timeout = ws::stream_base::none();
      timeouts.keep_alive_pings = false;
      stream.set_option(timeouts);
    });
    // Set before the event is raised, so an open handler can call Send() or Close() and find the
    // connection open.
    m_state = WebSocketState::Open;
    // A handler may destroy the handle and with it the owner's reference. This one keeps the
    // session alive for the checks that follow.
    auto keep = shared_from_this();
    m_owner->SessionOpened();
    if (Gone()) return;
    if (m_state == WebSocketState::Open || m_state == WebSocketState::Closing) ReadNext();
  }

  // Starts one read unless the session is paused or has spent its budget. Either way
  // m_readDeferred records that a read is owed. With a limit of 1000, the call after the 1000th
  // message defers to the next poll; without it, a peer that sends quickly could hold Poll() in
  // its loop and stall the frame.
  void ReadNext() {
    if (m_readPaused) {
      m_readDeferred = true;  // SetReadPaused(false) resumes
      return;
    }
    if (m_readsGeneration != g_pollGeneration) {
      m_readsGeneration = g_pollGeneration;
      m_readsThisPoll = 0;
    }
    if (m_readsThisPoll >= g_maxMessagesPerPoll) {
      m_readDeferred = true;
      DeferredReads().push_back(weak_from_this());
      return;
    }
    m_reading = true;
    WithStream([this](auto& stream) {
      stream.async_read(
          m_buffer, asio::bind_executor(ReadExecutor{},
                                        [self = shared_from_this()](error_code ec, std::size_t) { self->OnRead(ec); }));
    });
  }

  void OnRead(error_code ec) {
    m_reading = false;
    if (Gone()) return;
    if (ec) return OnReadFailed(ec);
    // A read is often started in one poll and completed in a later one. It counts against the poll
    // that delivers it.
    if (m_readsGeneration != g_pollGeneration) {
      m_readsGeneration = g_pollGeneration;
      m_readsThisPoll = 0;
    }
    ++m_readsThisPoll;
    bool binary = true;
    WithStream([&](auto& stream) { binary = stream.got_binary(); });
    auto bytes = m_buffer.cdata();
    auto keep = shared_from_this();
    // The span points straight into m_buffer and is valid only during this call, so a handler that
    // keeps the bytes must copy them. Consuming comes afterwards; without it the next message
    // would be appended to this one.
    m_owner->SessionMessage(binary, {static_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    m_buffer.consume(m_buffer.size());
    if (Gone()) return;
    if (m_state == WebSocketState::Open || m_state == WebSocketState::Closing) ReadNext();
  }

  // Sorts the end of reading into an orderly close, our own close in progress, or a failure.
  // ws::error::closed means the closing handshake completed, whichever side began it.
  void OnReadFailed(error_code ec) {
    if (m_state == WebSocketState::Closed) return;
    if (ec == ws::error::closed) return FinishClose();
    if (m_closeRequested && ec == asio::error::operation_aborted) {
      // Our own closing handshake stops the pending read; the close op reports the end
      // unless it already finished.
      if (m_closeDone) FinishClose();
      return;
    }
    if (ec == ws::error::message_too_big || ec == ws::error::buffer_overflow)
      return Fail("incoming message exceeds the limit of " + std::to_string(m_options.maxMessageSize) + " bytes", 1009);
    if (ec == beast::error::timeout) return Fail("closing handshake with " + Where() + " timed out", 1006);
    Fail("connection to " + Where() + " lost: " + ec.message(), 1006);
  }

  // The closing handshake is over: the close event carries the peer's code and reason, or
  // ours when the peer sent none.
  void FinishClose() {
    ws::close_reason reason;
    WithStream([&](auto& stream) { reason = stream.reason(); });
    m_state = WebSocketState::Closed;
    Teardown();
    std::uint16_t code = static_cast<std::uint16_t>(reason.code);
    // Example: after our Close(1000), a peer whose close frame carries no code yields 1000; if the
    // peer closes first with such a frame, the result is 1005, "no status received".
    if (reason.code == ws::close_code::none)
      code = m_closeRequested ? static_cast<std::uint16_t>(m_closeReason.code) : 1005;
    EmitClosedOnce(code, std::string(reason.reason.c_str()));
  }

  void WriteNext() {
    m_writing = true;
    WithStream([this](auto& stream) {
      // The operation only refers to the bytes, so the message stays at the front of the queue
      // until OnWritten removes it. Pushing at the back of a deque does not move it.
      stream.async_write(asio::buffer(m_writes.front()),
                         [self = shared_from_this()](error_code ec, std::size_t) { self->OnWritten(ec); });
    });
  }

  void OnWritten(error_code ec) {
    m_writing = false;
    // Must come before pop_front(): Teardown has emptied the queue by the time the state is
    // Closed, and popping an empty deque is undefined.
    if (Gone() || m_state == WebSocketState::Closed) return;
    if (ec) return Fail("sending to " + Where() + " failed: " + ec.message(), 1006);
    m_writes.pop_front();
    if (!m_writes.empty()) return WriteNext();
    if (m_closeRequested) StartClose();
  }

  void StartClose() {
    m_writing = true;  // the close frame is the last write
    WithStream([this](auto& stream) {
      stream.async_close(m_closeReason, [self = shared_from_this()](error_code ec) {
        self->m_writing = false;
        self->m_closeDone = true;
        if (self->Gone() || self->m_state == WebSocketState::Closed) return;
        if (ec && ec != ws::error::closed)
          return self->Fail("closing the connection to " + self->Where() + " failed: " + ec.message(), 1006);
        // A read still pending ends next and reports; otherwise report here.
        if (!self->m_reading) self->FinishClose();
      });
    });
  }

  // The state changes first, so handlers see Closed and a nested Fail returns at once. The error
  // event precedes the close event. An error handler may destroy the handle, so EmitClosedOnce
  // tests m_owner again.
  void Fail(const std::string& message, std::uint16_t code) {
    if (m_state == WebSocketState::Closed) return;
    m_state = WebSocketState::Closed;
    Teardown();
    auto keep = shared_from_this();
    if (m_owner) m_owner->SessionError(message);
    EmitClosedOnce(code, message);
  }

  void EmitClosedOnce(std::uint16_t code, const std::string& reason) {
    if (m_closeEmitted) return;
    // Set before the call, so a close handler that leads back here raises no second event.
    m_closeEmitted = true;
    if (m_owner) m_owner->SessionClosed(code, reason);
  }

  // Drops the connection without a close frame. Closing the socket makes pending operations
  // complete with an error, which releases their references to the session. It may run more than
  // once, since errors on an already closed socket are discarded.
  void Teardown() {
    ++m_timerGeneration;
    m_timer.cancel();
    m_resolver.cancel();
    error_code ignored;
    Tcp().shutdown(tcp::socket::shutdown_both, ignored);
    Tcp().close(ignored);
    m_writes.clear();
  }

  Url m_url;
  WebSocketOptions m_options;
  SessionOwner* m_owner;
  asio::ip::basic_resolver<tcp, Executor> m_resolver;
  asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>, Executor> m_timer;
  std::uint64_t m_timerGeneration = 0;
  const char* m_phase = "connect";
  std::optional<ssl::context> m_tls;
  std::optional<PlainStream> m_plain;
  std::optional<SecureStream> m_secure;
  // A flat buffer holds a message in one contiguous block, which lets OnRead pass it on as a
  // single span without copying.
  beast::flat_buffer m_buffer;
  std::deque<std::vector<std::uint8_t>> m_writes;
  ws::close_reason m_closeReason;
  WebSocketState m_state = WebSocketState::Connecting;
  bool m_started = false;
  bool m_writing = false;
  bool m_reading = false;
  bool m_readDeferred = false;
  bool m_readPaused = false;
  bool m_closeRequested = false;
  bool m_closeDone = false;
  bool m_closeEmitted = false;
  std::uint64_t m_readsGeneration = 0;
  std::size_t m_readsThisPoll = 0;
};

// ---- 4. The handle ------------------------------------------------------------------------

class BeastWebSocket final : public WebSocket, private SessionOwner {
 public:
  BeastWebSocket(std::string url, Url parsed, WebSocketOptions options)
      : WebSocket(std::move(url)),
        m_session(std::make_shared<Session>(std::move(parsed), std::move(options), static_cast<SessionOwner*>(this))) {}

  // Releasing m_session alone would not do: pending handlers can keep the session alive, and it
  // would still point at this destroyed object.
  ~BeastWebSocket() override { m_session->Abandon(); }

  WebSocketState state() const override { return m_session->state(); }
  void Connect() override { m_session->Start(); }
  void Close(std::uint16_t code, std::string reason) override { m_session->Close(code, std::move(reason)); }
  void Send(std::vector<std::uint8_t> data) override { m_session->Send(std::move(data)); }
  void SetReadPaused(bool paused) override { m_session->SetReadPaused(paused); }
  bool readPaused() const override { return m_session->readPaused(); }

 private:
  void SessionOpened() override { EmitOpen(); }
  void SessionMessage(bool binary, std::span<const std::uint8_t> data) override { EmitMessage(binary, data); }
  void SessionClosed(std::uint16_t code, const std::string& reason) override { EmitClose(code, reason); }
  void SessionError(const std::string& message) override { EmitError(message); }

  std::shared_ptr<Session> m_session;
};

}  // namespace

// ---- 5. WebSocket base members ------------------------------------------------------------

std::string_view ToString(WebSocketState state) {
  switch (state) {
    case WebSocketState::Connecting:
      return "Connecting";
    case WebSocketState::Open:
      return "Open";
    case WebSocketState::Closing:
      return "Closing";
    case WebSocketState::Closed:
      return "Closed";
  }
  return "Unknown";
}

std::shared_ptr<WebSocket> WebSocket::Create(std::string url, WebSocketOptions options) {
  // Parsed first, so a bad URL throws before the poller is registered or a socket object is made.
  // No network work starts until Connect().
  Url parsed = ParseUrl(url);
  // Once per process: from now on every frame starts by running the ready network work.
  static const int poller = Engine::Instance().AddPoller([] { Poll(); });
  (void)poller;
  return std::make_shared<BeastWebSocket>(std::move(url), std::move(parsed), std::move(options));
}

namespace {
void BeginPoll() {
  // Must precede the ResumeRead calls: under the old number the sessions would still find their
  // budget spent and defer again.
  ++g_pollGeneration;
  auto deferred = std::move(DeferredReads());
  DeferredReads().clear();
  for (auto& weak : deferred)
    if (auto session = weak.lock()) session->ResumeRead();
  // A context that ran out of work counts as stopped, and poll() would then return 0 at once
  // without running anything new.
  Io().restart();
}
}  // namespace

std::size_t WebSocket::Poll() {
  BeginPoll();
  return Io().poll();
}

// Waits for the first handler only, up to the timeout, then runs whatever else is ready without
// blocking. The result counts handlers run, not messages, and is 0 when the time passed with
// nothing to do.
std::size_t WebSocket::PollFor(std::chrono::milliseconds timeout) {
  BeginPoll();
  std::size_t count = Io().run_one_for(timeout);
  if (count > 0) count += Io().poll();
  return count;
}

void WebSocket::SetMaxMessagesPerPoll(std::size_t count) { g_maxMessagesPerPoll = std::max<std::size_t>(count, 1); }
std::size_t WebSocket::MaxMessagesPerPoll() { return g_maxMessagesPerPoll; }

void WebSocket::RemoveAllListeners() {
  m_open.clear();
  m_message.reset();
  m_close.clear();
  m_error.clear();
}

// Iterates over a copy, so a handler may add or remove listeners meanwhile; such changes take
// effect from the next event.
void WebSocket::EmitOpen() {
  auto snapshot = m_open;
  for (auto& handler : snapshot)
    if (handler) handler();
}

// Copies the list and swaps in the new one instead of changing it in place. Registration is the
// costly side, so that EmitMessage, which runs for each message, need only copy a shared pointer.
void WebSocket::OnMessage(MessageHandler handler) {
  auto next = m_message ? std::make_shared<std::vector<MessageHandler>>(*m_message)
                        : std::make_shared<std::vector<MessageHandler>>();
  next->push_back(std::move(handler));
  m_message = std::move(next);
}

void WebSocket::EmitMessage(bool binary, std::span<const std::uint8_t> data) {
  // Holds the list for the length of the loop. A handler that calls OnMessage or
  // RemoveAllListeners replaces or releases m_message, but this round still finishes with the old
  // list.
  const auto snapshot = m_message;
  if (!snapshot) return;
  for (auto& handler : *snapshot)
    if (handler) handler(binary, data);
}

void WebSocket::EmitClose(std::uint16_t code, const std::string& reason) {
  auto snapshot = m_close;
  for (auto& handler : snapshot)
    if (handler) handler(code, reason);
}

void WebSocket::EmitError(const std::string& message) {
  auto snapshot = m_error;
  for (auto& handler : snapshot)
    if (handler) handler(message);
}

}  // namespace skiff::engine
