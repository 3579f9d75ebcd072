// DownLoadUtil's resumable download beside curl, in one run:
//  - 500 MB from nginx on 127.0.0.1 through HttpDownLoadFile (worker thread, 1024-byte blocks,
//    a ".temp" part renamed at the end, driven by engine frames) beside `curl -s -o` of the same
//    file; the ratio counter (ours / curl) is what to read, the absolute times are the
//    loopback's and the disk's;
//  - after a cut: the fault server closes the connection after N bytes of the body, the next
//    attempt asks for "bytes=K-" from the part's length, and N - K is what was fetched twice.
//    Each cut offset reports that count; it must stay within one 1024-byte block.
// The content is generated once per run in a scratch folder (SKIFF_BENCH_DIR or the temp folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "hotupdate/transfer/DownLoadUtil.h"
#include "tests/support/Support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBigSize = 500u * 1000 * 1000;    // 500 MB
constexpr std::size_t kCutFileSize = 4u * 1024 * 1024;  // the fault server's file

void WritePattern(const fs::path& path, std::size_t size) {
  std::string block(1024 * 1024, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + path.string());
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(block.size(), size - done);
    if (std::fwrite(block.data(), 1, n, out) != n) throw std::runtime_error("short write to " + path.string());
    done += n;
  }
  std::fclose(out);
}

struct Content {
  std::unique_ptr<skiff::test::TempDir> root;
  fs::path big, small;
  Content() {
    const char* base = std::getenv("SKIFF_BENCH_DIR");
    root = std::make_unique<skiff::test::TempDir>(base ? std::string(base) + "/skiff-bench-dl" : "skiff-bench-dl");
    big = root->path() / "server/big.bin";
    small = root->path() / "server/cut.bin";
    fs::create_directories(big.parent_path());
    WritePattern(big, kBigSize);
    WritePattern(small, kCutFileSize);
  }
};

Content& Shared() {
  static Content content;
  return content;
}

// One HttpDownLoadFile to savepath, frames stepped until downloadEnd; wall seconds.
double DownLoadUtilSeconds(const std::string& url, const fs::path& savepath, std::int64_t size) {
  auto& engine = skiff::engine::Engine::Instance();
  engine.Reset();
  engine.SetClock(std::make_unique<skiff::engine::TestClock>(1.0 / 60.0));
  auto* object = skiff::engine::SceneObject::Create("Download");
  bool ended = false;
  const auto start = Clock::now();
  auto* util = skiff::DownLoadUtil::Get(object, skiff::Callback<float>::FromFunction([](float) {}),
                                        skiff::Callback<>::FromFunction([&] { ended = true; }));
  util->HttpDownLoadFile(url, savepath.string(), size);
  const auto limit = start + std::chrono::minutes(5);
  while (!ended && Clock::now() < limit) {
    engine.Step();
    // A frame loop, not a spin: the worker gets the cores.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  engine.Reset();
  if (!ended) throw std::runtime_error("DownLoadUtil did not finish " + url);
  return seconds;
}

double CurlSeconds(const std::string& url, const fs::path& target) {
  const auto start = Clock::now();
  const auto result =
      skiff::test::RunProcess("curl", {"-s", "-f", "-o", target.string(), url}, std::chrono::minutes(5));
  if (result.exitCode != 0) throw std::runtime_error("curl failed: " + result.output);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Five rounds, ours and curl in turns from the same server; the medians are compared.
void BM_DownLoadUtilVersusCurl500MB(benchmark::State& state) {
  constexpr int kRounds = 5;
  auto& content = Shared();
  skiff::test::NginxServer nginx(content.big.parent_path());
  const std::string url = nginx.url("/big.bin");
  const fs::path local = content.root->path() / "local";
  fs::create_directories(local);
  std::vector<double> ours, curl;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      fs::remove(local / "ours.bin");
      ours.push_back(DownLoadUtilSeconds(url, local / "ours.bin", static_cast<std::int64_t>(kBigSize)));
      if (fs::file_size(local / "ours.bin") != kBigSize) state.SkipWithError("DownLoadUtil's file has the wrong size");
      fs::remove(local / "ours.bin");
      curl.push_back(CurlSeconds(url, local / "curl.bin"));
      fs::remove(local / "curl.bin");
    }
  }
  const double oursMedian = Median(ours), curlMedian = Median(curl);
  state.counters["ours_s"] = oursMedian;
  state.counters["curl_s"] = curlMedian;
  state.counters["ratio"] = oursMedian / curlMedian;
  state.SetBytesProcessed(static_cast<std::int64_t>(kRounds * 2 * kBigSize));
}
BENCHMARK(BM_DownLoadUtilVersusCurl500MB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The floor the one-block rule sets: 500 MB from memory into a file in blocks, no network.
// Arg 0: 1024-byte write() calls, one block at a time; 1: 1024-byte fwrite through stdio's
// buffer, as DownLoadUtil writes; 2: 100 KiB write() calls, about what curl's tool writes.
void BM_BlockWritesFloor(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const std::size_t block = mode == 2 ? 100 * 1024 : 1024;
  const fs::path target = Shared().root->path() / "local" / "floor.bin";
  fs::create_directories(target.parent_path());
  const std::vector<std::uint8_t> bytes(block, 0x5a);
  double seconds = 0;
  std::size_t calls = 0;
  for (auto _ : state) {
    fs::remove(target);
    const auto start = Clock::now();
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("cannot write " + target.string());
    for (std::size_t done = 0; done < kBigSize; done += block, ++calls) {
      const std::size_t n = std::min(block, kBigSize - done);
      const bool ok = mode == 1 ? std::fwrite(bytes.data(), 1, n, out) == n
                                : ::write(::fileno(out), bytes.data(), n) == static_cast<ssize_t>(n);
      if (!ok) throw std::runtime_error("short write to " + target.string());
    }
    std::fclose(out);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove(target);
  }
  state.counters["seconds"] = seconds;
  state.counters["blocks_per_s"] = static_cast<double>(calls) / seconds;
}
BENCHMARK(BM_BlockWritesFloor)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: where the first answer's body is cut.
void BM_RefetchedAfterCut(benchmark::State& state) {
  auto& content = Shared();
  const auto cut = static_cast<std::size_t>(state.range(0));
  const fs::path local = content.root->path() / "local-cut";
  fs::create_directories(local);
  std::int64_t refetched = 0, resumedAt = 0;
  for (auto _ : state) {
    skiff::test::FaultServer server(content.small.parent_path());
    server.PushFault(skiff::test::Fault::CutAfterBytes(cut));
    fs::remove(local / "cut.bin");
    DownLoadUtilSeconds(server.url("/cut.bin"), local / "cut.bin", static_cast<std::int64_t>(kCutFileSize));
    if (skiff::test::ReadFile(local / "cut.bin") != skiff::test::ReadFile(content.small)) {
      state.SkipWithError("the resumed file differs from the server's");
      return;
    }
    const auto requests = server.requests();
    if (requests.size() != 2) {
      state.SkipWithError("expected the cut answer and one resumed request");
      return;
    }
    const auto range = requests[1].header("range");
    resumedAt = range ? std::stoll(range->substr(std::string("bytes=").size())) : 0;
    refetched = static_cast<std::int64_t>(cut) - resumedAt;
  }
  state.counters["resumed_at"] = static_cast<double>(resumedAt);
  state.counters["refetched_bytes"] = static_cast<double>(refetched);
  state.counters["within_one_block"] = refetched >= 0 && refetched <= skiff::DownLoadUtil::bytebuff ? 1 : 0;
}
BENCHMARK(BM_RefetchedAfterCut)
    ->Arg(1)
    ->Arg(1023)
    ->Arg(1024)
    ->Arg(1025)
    ->Arg(1'000'000)
    ->Arg(3'000'517)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
