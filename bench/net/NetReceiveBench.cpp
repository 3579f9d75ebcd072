// 1,000,000 messages of 64 bytes from Python's websockets server on 127.0.0.1, received three
// ways: by a bare Beast client reading in a loop; through the engine frame loop into
// WebSocketMgr and its C++ OnReceiveMessage hook (100 per batch); and the same into a Lua
// OnReceiveMessage (a state with the engine and net bindings) whose script dequeues every
// message and reads its id and content, with WebSocketMgr.Update() called from Lua each frame
// as the game does.
//
// StreamInTurns runs them in turns, five rounds, and reports the median of each: they share the
// server, so turns spread the machine's other load over all of them alike. A fourth line, a
// plain asynchronous Beast reader polled between frames, shows what an asynchronous read costs
// when each message's completion waits its turn on the context.
// StreamPeakMemory runs each once in a forked child of its own beside an idle child and reports
// the peak resident sizes; it is registered first, before the parent has touched the heap.
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "bench/ChildPeak.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/lua/Lua.h"
#include "net/WebSocketMgr.h"
#include "net/wrap_net.h"
#include "tests/support/WsTestServer.h"

namespace {

constexpr std::size_t kMessages = 1'000'000;
constexpr int kRounds = 5;

skiff::test::WsTestServer& Server() {
  static skiff::test::WsTestServer server({"flood:" + std::to_string(kMessages) + ":64", "hold"});
  return server;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BareBeast() {
  namespace beast = boost::beast;
  using tcp = boost::asio::ip::tcp;
  auto start = std::chrono::steady_clock::now();
  boost::asio::io_context io;
  tcp::resolver resolver(io);
  beast::websocket::stream<tcp::socket> ws(io);
  boost::asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(Server().port())));
  ws.handshake("127.0.0.1", "/");
  beast::flat_buffer buffer;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < kMessages; ++i) {
    ws.read(buffer);
    bytes += buffer.size();
    buffer.consume(buffer.size());
  }
  benchmark::DoNotOptimize(bytes);
  const double seconds = SecondsSince(start);
  beast::error_code ignored;
  ws.next_layer().close(ignored);
  return seconds;
}

// Beast's asynchronous read on an I/O context polled between frames, with nothing behind it
// and no help: each message is a completion queued on the context, and every turn of the
// context polls the kernel, which the bare client's blocking loop never pays.
double BareAsyncBeast() {
  namespace beast = boost::beast;
  using tcp = boost::asio::ip::tcp;
  using Socket = boost::asio::basic_stream_socket<tcp, boost::asio::io_context::executor_type>;
  auto start = std::chrono::steady_clock::now();
  boost::asio::io_context io(1);
  tcp::resolver resolver(io);
  beast::websocket::stream<Socket> ws(io.get_executor());
  boost::asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(Server().port())));
  ws.handshake("127.0.0.1", "/");
  beast::flat_buffer buffer;
  std::size_t bytes = 0, count = 0;
  bool failed = false;
  std::function<void()> next = [&] {
    ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
      if (ec) {
        failed = true;
        return;
      }
      bytes += buffer.size();
      buffer.consume(buffer.size());
      if (++count < kMessages) next();
    });
  };
  next();
  while (count < kMessages && !failed)
    if (io.poll() == 0) io.run_one_for(std::chrono::milliseconds(1));
  if (failed) throw std::runtime_error("the async reader failed");
  benchmark::DoNotOptimize(bytes);
  const double seconds = SecondsSince(start);
  beast::error_code ignored;
  ws.next_layer().close(ignored);
  return seconds;
}

double ManagerHook() {
  using namespace skiff;
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(1.0 / 60.0));
  auto start = std::chrono::steady_clock::now();
  WebSocketMgr::ResetForTests();
  std::size_t received = 0, bytes = 0;
  WebSocketMgr::OnReceiveMessage = Callback<NetMessageQueue&>::FromFunction([&](NetMessageQueue& batch) {
    for (auto& m : batch) bytes += m.Content.size();
    received += batch.size();
    batch.clear();
  });
  WebSocketMgr::ConnectGameServer(Server().url(), {}, {});
  while (received < kMessages) {
    engine::Engine::Instance().Step();
    WebSocketMgr::Update();
    if (WebSocketMgr::recQueue().empty()) engine::WebSocket::PollFor(std::chrono::milliseconds(1));
  }
  benchmark::DoNotOptimize(bytes);
  const double seconds = SecondsSince(start);
  WebSocketMgr::ResetForTests();
  return seconds;
}

double LuaHook() {
  using namespace skiff;
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(1.0 / 60.0));
  auto start = std::chrono::steady_clock::now();
  WebSocketMgr::ResetForTests();
  std::int64_t received = 0;
  {
    engine::lua::LuaState lua;
    engine::lua::BindMath(lua);
    engine::lua::BindEngine(lua);
    BindNet(lua);
    lua.SetGlobal("URL", Server().url());
    // The frame function returns the count so far: the host reads it without a lookup.
    auto frame = lua.DoString(R"(
            received, bytes, ids = 0, 0, 0
            WebSocketMgr.OnReceiveMessage = function(queue)
              while queue.Count > 0 do
                local m = queue:Dequeue()
                ids = ids + m.MainID
                bytes = bytes + #m.Content
                received = received + 1
              end
            end
            WebSocketMgr.ConnectGameServer(URL, function() end, function(m) error('connect: ' .. m) end)
            return function() WebSocketMgr.Update() return received end)",
                              "bench")
                     .front()
                     .As<engine::lua::LuaFunction>();
    while (received < static_cast<std::int64_t>(kMessages)) {
      engine::Engine::Instance().Step();
      received = frame.Invoke<std::int64_t>();
      if (WebSocketMgr::recQueue().empty()) engine::WebSocket::PollFor(std::chrono::milliseconds(1));
    }
    benchmark::DoNotOptimize(lua.GetGlobal("bytes"));
    WebSocketMgr::ResetForTests();  // drops the Lua callbacks while their state lives
  }
  return SecondsSince(start);
}

void StreamPeakMemory(benchmark::State& state) {
  Server();  // started before the fork: every child connects to the same server
  long idle = 0, bare = 0, manager = 0, lua = 0;
  for (auto _ : state) {
    idle = skiff::bench::PeakOfChildKiB([] {});
    bare = skiff::bench::PeakOfChildKiB([] { BareBeast(); });
    manager = skiff::bench::PeakOfChildKiB([] { ManagerHook(); });
    lua = skiff::bench::PeakOfChildKiB([] { LuaHook(); });
  }
  state.counters["idle_peak_MiB"] = static_cast<double>(idle) / 1024.0;
  state.counters["bare_peak_MiB"] = static_cast<double>(bare) / 1024.0;
  state.counters["manager_peak_MiB"] = static_cast<double>(manager) / 1024.0;
  state.counters["lua_peak_MiB"] = static_cast<double>(lua) / 1024.0;
  std::printf("peak RSS, 1M-message stream: idle child %.1f MiB, bare Beast %.1f, manager %.1f, Lua %.1f\n",
              static_cast<double>(idle) / 1024.0, static_cast<double>(bare) / 1024.0,
              static_cast<double>(manager) / 1024.0, static_cast<double>(lua) / 1024.0);
}

double Median(std::array<double, kRounds> values) {
  std::sort(values.begin(), values.end());
  return values[kRounds / 2];
}

void StreamInTurns(benchmark::State& state) {
  std::array<double, kRounds> bare{}, async{}, manager{}, lua{};
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      bare[round] = BareBeast();
      async[round] = BareAsyncBeast();
      manager[round] = ManagerHook();
      lua[round] = LuaHook();
    }
  }
  const double b = Median(bare), a = Median(async), m = Median(manager), l = Median(lua);
  state.counters["bare_s"] = b;
  state.counters["async_floor_ratio"] = a / b;
  state.counters["manager_s"] = m;
  state.counters["lua_s"] = l;
  state.counters["manager_ratio"] = m / b;
  state.counters["lua_ratio"] = l / b;
  std::printf(
      "medians of %d rounds for %zu messages: bare Beast %.3f s, bare asynchronous Beast polled %.3f s "
      "(%.2fx), WebSocketMgr + C++ OnReceiveMessage %.3f s "
      "(%.2fx), Lua OnReceiveMessage %.3f s (%.2fx)\n",
      kRounds, kMessages, b, a, a / b, m, m / b, l, l / b);
}

BENCHMARK(StreamPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StreamInTurns)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
