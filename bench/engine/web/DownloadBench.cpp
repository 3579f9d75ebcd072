// Our worker download of a 100 MB file from nginx on 127.0.0.1 beside `curl -o` of the same
// file, in one run. The ratio counter (ours / curl) is what to read: the absolute times are the
// loopback's and the disk's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "engine/web/HttpClient.h"
#include "tests/support/Support.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kSize = 100u * 1024 * 1024;

struct Fixture {
  // Declared before nginx so that it is destroyed after it: members go in reverse order, and the
  // server serves from this folder.
  skiff::test::TempDir root{"skiff-bench-web"};
  std::unique_ptr<skiff::test::NginxServer> nginx;
  Fixture() {
    std::string block(1024 * 1024, '\0');
    // Only the low byte of the product is kept, so i = 2 gives 262, stored as 6. As 131 is odd,
    // the pattern runs through all 256 byte values before it repeats.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131);
    std::FILE* out = std::fopen((root.path() / "big.bin").c_str(), "wb");
    // 100 passes of 1 MiB. The division drops a remainder, so kSize has to stay a whole multiple
    // of the block.
    for (std::size_t i = 0; i < kSize / block.size(); ++i) std::fwrite(block.data(), 1, block.size(), out);
    std::fclose(out);
    nginx = std::make_unique<skiff::test::NginxServer>(root.path());
  }
};

Fixture& Shared() {
  // Built on the first call, before the caller's timing starts, and kept until the process exits.
  static Fixture fixture;
  return fixture;
}

double OursSeconds(const std::string& url, const fs::path& target) {
  const auto start = std::chrono::steady_clock::now();
  std::FILE* out = std::fopen(target.c_str(), "wb");
  skiff::engine::HttpClient client;
  const auto response = client.Get(url, 0, [&](std::span<const std::uint8_t> block) {
    return std::fwrite(block.data(), 1, block.size(), out) == block.size();
  });
  // Closing flushes stdio's buffer, so that write counts in our time. It comes before the check so
  // that a failed response doesn't leave the file open.
  std::fclose(out);
  if (!response.ok()) throw std::runtime_error(response.error);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time includes starting the curl process, not just its transfer.
double CurlSeconds(const std::string& url, const fs::path& target) {
  const auto start = std::chrono::steady_clock::now();
  const auto result = skiff::test::RunProcess("curl", {"-s", "-o", target.string(), url});
  if (result.exitCode != 0) throw std::runtime_error("curl failed: " + result.output);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DownloadOursVersusCurl(benchmark::State& state) {
  auto& f = Shared();
  const std::string url = f.nginx->url("/big.bin");
  double ours = 0;
  double curl = 0;
  // Both downloads run in each iteration, so a change in machine load tends to touch both sums.
  for (auto _ : state) {
    ours += OursSeconds(url, f.root.path() / "ours.bin");
    curl += CurlSeconds(url, f.root.path() / "curl.bin");
  }
  state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
  state.counters["curl_s"] = curl / static_cast<double>(state.iterations());
  // A ratio of totals: 0.6 s against 0.4 s gives 1.5, so above 1 means ours is slower.
  state.counters["ratio"] = curl > 0 ? ours / curl : 0;
  // Twice kSize because each iteration fetches the file two times; three iterations make 600 MiB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kSize));
}
BENCHMARK(BM_DownloadOursVersusCurl)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
