// 1,000,000 messages of 64 bytes from Python's websockets server on 127.0.0.1, received three
// ways in one run: by a bare Beast client reading in a loop; through the engine frame loop into
// WebSocketMgr and its C++ OnReceiveMessage hook (100 per batch); and the same into a Lua
// OnReceiveMessage (a state with the engine and net bindings) whose script dequeues every
// message and reads its id and content, with WebSocketMgr.Update() called from Lua each frame
// as the game does. The ratios to the bare client are printed at the end: what the manager's
// framing, queues and frames cost, and what the Lua side adds.
#include <benchmark/benchmark.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdio>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/lua/Lua.h"
#include "net/WebSocketMgr.h"
#include "net/wrap_net.h"
#include "tests/support/WsTestServer.h"

namespace {

constexpr std::size_t kMessages = 1'000'000;
double g_bareSeconds = 0, g_managerSeconds = 0, g_luaSeconds = 0;

skiff::test::WsTestServer& Server() {
  static skiff::test::WsTestServer server({"flood:" + std::to_string(kMessages) + ":64", "hold"});
  return server;
}

void BareBeast(benchmark::State& state) {
  namespace beast = boost::beast;
  using tcp = boost::asio::ip::tcp;
  for (auto _ : state) {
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
    g_bareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    beast::error_code ignored;
    ws.next_layer().close(ignored);
  }
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(kMessages), benchmark::Counter::kIsRate);
}

void ManagerHook(benchmark::State& state) {
  using namespace skiff;
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(1.0 / 60.0));
  for (auto _ : state) {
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
    g_managerSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    WebSocketMgr::ResetForTests();
  }
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(kMessages), benchmark::Counter::kIsRate);
}

void LuaHook(benchmark::State& state) {
  using namespace skiff;
  engine::Engine::Instance().SetClock(std::make_unique<engine::TestClock>(1.0 / 60.0));
  for (auto _ : state) {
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
    g_luaSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(kMessages), benchmark::Counter::kIsRate);
}

BENCHMARK(BareBeast)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ManagerHook)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LuaHook)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_bareSeconds > 0 && g_managerSeconds > 0)
    std::printf(
        "WebSocketMgr + OnReceiveMessage / bare Beast client: %.2fx the time (%.3f s vs %.3f s for %zu messages)\n",
        g_managerSeconds / g_bareSeconds, g_managerSeconds, g_bareSeconds, kMessages);
  if (g_bareSeconds > 0 && g_luaSeconds > 0)
    std::printf(
        "WebSocketMgr + Lua OnReceiveMessage / bare Beast client: %.2fx the time (%.3f s vs %.3f s for %zu messages)\n",
        g_luaSeconds / g_bareSeconds, g_luaSeconds, g_bareSeconds, kMessages);
  return 0;
}
