// The server's network side over Boost.Beast and Boost.Asio; the only file that includes them.
//
// One io_context, run by Run() on one thread, owns everything: the acceptor, the signal set and
// one Connection per client. A Connection is kept alive by its pending completion handlers and
// by the server's list of open connections; it reads one message at a time, hands it to
// DemoGame, and writes the answers one at a time in order. Stopping posts onto the io_context,
// so the lists are touched by that thread only.
#include "apps/demo-server/DemoServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <map>
#include <optional>
#include <stdexcept>

#include "apps/demo-server/DemoCollector.h"
#include "apps/demo-server/DemoGame.h"

namespace skiff::demo {

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// A peer that never completes the upgrade or never answers our close frame is dropped after this.
constexpr auto kHandshakeTimeout = std::chrono::seconds(5);
// An analytics batch is at most 1 MiB of events plus its envelope.
constexpr std::uint64_t kMaxRequestBody = 2 * 1024 * 1024;
// The page the lobby's web view opens: a title for the window to show and one message link.
constexpr const char* kNewsPath = "/news";
constexpr const char* kNewsPage =
    "<!doctype html><html><head><title>Lobby news</title></head><body><p>Welcome to the lobby.</p>"
    "<a href=\"skiff://message?news=read\">Close</a></body></html>";
}  // namespace

class Connection;

struct DemoServer::Impl : std::enable_shared_from_this<DemoServer::Impl> {
  DemoServerOptions options;
  DemoServerOutput output;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::signal_set signals{io};
  DemoGame game;
  DemoCollector collector;
  std::int32_t lastConnection = 0;
  std::map<std::int32_t, std::shared_ptr<Connection>> connections;
  bool stopping = false;

  void Info(const std::string& line) {
    if (output) output(false, line);
  }
  void Error(const std::string& line) {
    if (output) output(true, line);
  }
  void Accept();
  void BeginStop();
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(DemoServer::Impl& server, tcp::socket socket, std::int32_t key)
      : m_server(server), m_stream(std::move(socket)), m_key(key) {}

  // The first request decides: a WebSocket upgrade opens a game session, anything else is a
  // plain HTTP request (the analytics collector's POST /track, the lobby's news page at GET /news)
  // answered on its own.
  void Start() {
    m_parser.emplace();
    m_parser->body_limit(kMaxRequestBody);
    beast::get_lowest_layer(m_stream).expires_after(kHandshakeTimeout);
    http::async_read(m_stream.next_layer(), m_httpBuffer, *m_parser,
                     [self = shared_from_this()](error_code ec, std::size_t) { self->OnRequest(ec); });
  }

  void OnRequest(error_code ec) {
    if (ec) {
      if (!m_closing) m_server.Error("connection " + std::to_string(m_key) + ": no request: " + ec.message());
      return End();
    }
    if (ws::is_upgrade(m_parser->get())) return Upgrade();
    beast::get_lowest_layer(m_stream).expires_after(kHandshakeTimeout);
    const auto& request = m_parser->get();
    auto response = std::make_shared<http::response<http::string_body>>(http::status::not_found, request.version());
    response->set(http::field::server, "skiff-demo-server");
    response->set(http::field::content_type, "application/json");
    response->keep_alive(false);
    if (request.target() == "/track" && request.method() == http::verb::post) {
      CollectorReply reply = m_server.collector.Accept(request.body());
      if (!reply.infoLine.empty()) m_server.Info(reply.infoLine);
      if (!reply.errorLine.empty()) m_server.Error(reply.errorLine);
      response->result(static_cast<unsigned>(reply.status));
      response->body() = reply.status == 200 ? "{}" : "{\"error\":\"not a batch document\"}";
    } else if (request.target() == kNewsPath && request.method() == http::verb::get) {
      response->result(http::status::ok);
      response->set(http::field::content_type, "text/html; charset=utf-8");
      response->body() = kNewsPage;
    } else {
      response->body() = "{\"error\":\"not found\"}";
    }
    response->prepare_payload();
    http::async_write(m_stream.next_layer(), *response,
                      [self = shared_from_this(), response](error_code, std::size_t) { self->End(); });
  }

  void Upgrade() {
    beast::get_lowest_layer(m_stream).expires_never();
    m_id = m_server.game.OpenSession();
    ws::stream_base::timeout timeouts = ws::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.handshake_timeout = kHandshakeTimeout;
    m_stream.set_option(timeouts);
    m_stream.set_option(ws::stream_base::decorator(
        [](ws::response_type& response) { response.set(beast::http::field::server, "skiff-demo-server"); }));
    m_stream.read_message_max(m_server.options.maxMessageSize);
    m_stream.binary(true);
    m_stream.async_accept(m_parser->release(), [self = shared_from_this()](error_code ec) { self->OnAccepted(ec); });
  }

  // Server shutdown: a close frame after the queued answers, or just the socket when the
  // upgrade has not finished.
  void Shutdown() {
    if (m_closing) return;
    m_closing = true;
    if (!m_open) {
      error_code ignored;
      beast::get_lowest_layer(m_stream).socket().close(ignored);
      return;
    }
    if (!m_writing) StartClose();
  }

 private:
  std::string Who() const { return "session " + std::to_string(m_id); }

  void OnAccepted(error_code ec) {
    if (ec) {
      m_server.Error(Who() + ": WebSocket handshake failed: " + ec.message());
      return End();
    }
    m_open = true;
    m_server.Info(Who() + ": connected");
    if (m_closing) return StartClose();
    ReadNext();
  }

  void ReadNext() {
    m_stream.async_read(m_buffer, [self = shared_from_this()](error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(error_code ec) {
    if (ec) {
      if (ec == ws::error::closed && !m_closeSent) {
        m_server.Info(Who() + ": closed by the client");
      } else if (ec == ws::error::message_too_big || ec == ws::error::buffer_overflow) {
        m_server.Error(Who() + ": refused: a message larger than " + std::to_string(m_server.options.maxMessageSize) +
                       " bytes");
        // Beast has already answered with close code 1009 and dropped the link.
      } else if (!m_closeSent) {
        m_server.Error(Who() + ": connection lost: " + ec.message());
      }
      // During our own closing handshake the close operation ends the connection.
      if (m_closeSent && !m_closeDone) return;
      return End();
    }
    auto data = m_buffer.cdata();
    std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data.data()), data.size());
    DemoReply reply = m_stream.got_binary() ? m_server.game.HandleFrame(m_id, bytes) : m_server.game.HandleText(m_id);
    m_buffer.consume(m_buffer.size());
    if (!reply.infoLine.empty()) m_server.Info(reply.infoLine);
    if (!reply.errorLine.empty()) m_server.Error(reply.errorLine);
    for (auto& frame : reply.frames) Queue(std::move(frame));
    if (!m_closing) ReadNext();
  }

  void Queue(Bytes frame) {
    if (m_closing) return;
    m_writes.push_back(std::move(frame));
    if (!m_writing) WriteNext();
  }

  void WriteNext() {
    m_writing = true;
    m_stream.async_write(asio::buffer(m_writes.front()),
                         [self = shared_from_this()](error_code ec, std::size_t) { self->OnWritten(ec); });
  }

  void OnWritten(error_code ec) {
    m_writing = false;
    if (ec) {
      m_server.Error(Who() + ": sending failed: " + ec.message());
      return End();
    }
    m_writes.pop_front();
    if (!m_writes.empty()) return WriteNext();
    if (m_closing) StartClose();
  }

  void StartClose() {
    if (m_closeSent) return;
    m_closeSent = true;
    m_writing = true;
    m_stream.async_close(ws::close_reason(ws::close_code::going_away, "server shutting down"),
                         [self = shared_from_this()](error_code ec) {
                           self->m_writing = false;
                           self->m_closeDone = true;
                           if (ec && ec != ws::error::closed)
                             self->m_server.Error(self->Who() + ": closing failed: " + ec.message());
                           self->End();
                         });
  }

  // Runs once per connection, whichever way it ends.
  void End() {
    if (m_ended) return;
    m_ended = true;
    error_code ignored;
    beast::get_lowest_layer(m_stream).socket().close(ignored);
    if (m_id != 0) m_server.game.CloseSession(m_id);
    m_server.connections.erase(m_key);  // may drop the last owner but one: `self` in the caller
  }

  DemoServer::Impl& m_server;
  ws::stream<beast::tcp_stream> m_stream;
  std::int32_t m_key;
  std::int32_t m_id = 0;  // the game session, once upgraded
  beast::flat_buffer m_httpBuffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  beast::flat_buffer m_buffer;
  std::deque<Bytes> m_writes;
  bool m_open = false;
  bool m_writing = false;
  bool m_closing = false;
  bool m_closeSent = false;
  bool m_closeDone = false;
  bool m_ended = false;
};

void DemoServer::Impl::Accept() {
  acceptor.async_accept([self = shared_from_this()](error_code ec, tcp::socket socket) {
    if (self->stopping) return;
    if (ec) {
      self->Error(std::string("accept failed: ") + ec.message());
    } else {
      std::int32_t key = ++self->lastConnection;
      auto connection = std::make_shared<Connection>(*self, std::move(socket), key);
      self->connections.emplace(key, connection);
      connection->Start();
    }
    self->Accept();
  });
}

void DemoServer::Impl::BeginStop() {
  if (stopping) return;
  stopping = true;
  error_code ignored;
  acceptor.close(ignored);
  signals.cancel(ignored);
  std::string events;
  for (const auto& name : collector.eventNames()) events += (events.empty() ? "" : ", ") + name;
  Info("analytics: collected " + std::to_string(collector.eventNames().size()) + " events" +
       (events.empty() ? std::string() : ": " + events));
  Info("stopping: closing " + std::to_string(connections.size()) + " sessions");
  // Shutdown may end a connection at once, which erases it from the map.
  auto open = connections;
  for (auto& [id, connection] : open) connection->Shutdown();
}

DemoServer::DemoServer(DemoServerOptions options, DemoServerOutput output) : m_impl(std::make_shared<Impl>()) {
  m_impl->options = std::move(options);
  m_impl->output = std::move(output);
  error_code ec;
  auto address = asio::ip::make_address(m_impl->options.host, ec);
  if (ec) throw std::runtime_error("not an IP address: " + m_impl->options.host);
  tcp::endpoint endpoint(address, m_impl->options.port);
  auto& acceptor = m_impl->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot listen on " + m_impl->options.host + ":" + std::to_string(m_impl->options.port) +
                             ": " + ec.message());
}

DemoServer::~DemoServer() = default;

std::uint16_t DemoServer::port() const { return m_impl->acceptor.local_endpoint().port(); }

std::string DemoServer::url() const {
  std::string host = m_impl->options.host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "ws://" + host + ":" + std::to_string(port());
}

void DemoServer::StopOnSignals() {
  auto& signals = m_impl->signals;
  signals.add(SIGINT);
  signals.add(SIGTERM);
  signals.async_wait([impl = m_impl](error_code ec, int signal) {
    if (ec) return;
    impl->Info(std::string("received ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    impl->BeginStop();
  });
}

void DemoServer::Run() {
  m_impl->Accept();
  m_impl->io.run();
}

void DemoServer::Stop() {
  asio::post(m_impl->io, [impl = m_impl] { impl->BeginStop(); });
}

}  // namespace skiff::demo
