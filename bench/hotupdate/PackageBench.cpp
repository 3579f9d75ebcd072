// Package and digest speed beside the system's tools, in one run, as ratios:
//  - unpack of a 200 MB, 2,000-file package beside `tar -xf` of a tar of the same files;
//  - our MD5 of the package beside `md5sum` of it;
//  - peak memory of packing that folder (in a child process, against an idle child), which the
//    streaming pack keeps near one copy block rather than the folder's size.
// The content is generated once per run in a scratch folder (SKIFF_BENCH_DIR or the temp folder).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ChildPeak.h"
#include "hotupdate/formats/Md5.h"
#include "hotupdate/formats/UPKFolder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 2000;
constexpr std::size_t kFileSize = 100 * 1024;  // 2,000 x 100 KiB = 200 MB

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The generated folder, its package and its tar; removed when the run ends.
struct Content {
  fs::path root;
  fs::path folder;
  fs::path package;
  fs::path tar;

  Content() {
    const char* base = std::getenv("SKIFF_BENCH_DIR");
    std::string pattern = ((base ? fs::path(base) : fs::temp_directory_path()) / "skiff-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    folder = root / "assets";
    package = root / "assets.upk";
    tar = root / "assets.tar";
    std::vector<char> data(kFileSize);
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    for (int i = 0; i < kFiles; ++i) {
      for (auto& c : data)
        c = static_cast<char>((state = state * 6364136223846793005ull + 1442695040888963407ull) >> 56);
      const fs::path file = folder / ("group" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".u");
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    skiff::UPKFolder::PackFolder(folder.string(), package.string(), nullptr);
    Shell("tar -cf " + Quote(tar.string()) + " -C " + Quote(root.string()) + " assets");
  }
  ~Content() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Content& Shared() {
  static Content content;
  return content;
}

// Times `ours` and `peer` once per iteration (after `prepare`), reports our time as the
// iteration time and both means and their ratio as counters.
template <class Prepare, class Ours, class Peer>
void SideBySide(benchmark::State& state, const char* peerName, Prepare prepare, Ours ours, Peer peer) {
  double oursTotal = 0, peerTotal = 0;
  for (auto _ : state) {
    prepare();
    auto start = Clock::now();
    ours();
    const double oursSeconds = Seconds(start);
    start = Clock::now();
    peer();
    peerTotal += Seconds(start);
    state.SetIterationTime(oursSeconds);
    oursTotal += oursSeconds;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_s"] = oursTotal / n;
  state.counters[std::string(peerName) + "_s"] = peerTotal / n;
  state.counters["ours_over_" + std::string(peerName)] = oursTotal / peerTotal;
}

void BM_UnpackBesideTar(benchmark::State& state) {
  Content& content = Shared();
  const fs::path ours = content.root / "out-ours";
  const fs::path theirs = content.root / "out-tar";
  SideBySide(
      state, "tar",
      [&] {
        fs::remove_all(ours);
        fs::remove_all(theirs);
        fs::create_directories(theirs);
      },
      [&] { skiff::UPKFolder::UnPackFolder(content.package.string(), ours.string() + "/", nullptr); },
      [&] { Shell("tar -xf " + Quote(content.tar.string()) + " -C " + Quote(theirs.string())); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles *
                          static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_UnpackBesideTar)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Md5BesideMd5sum(benchmark::State& state) {
  Content& content = Shared();
  SideBySide(
      state, "md5sum", [] {}, [&] { benchmark::DoNotOptimize(skiff::Md5::OfFile(content.package.string())); },
      [&] { Shell("md5sum " + Quote(content.package.string()) + " > /dev/null"); });
}
BENCHMARK(BM_Md5BesideMd5sum)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PackPeakMemory(benchmark::State& state) {
  Content& content = Shared();
  const std::string out = (content.root / "repacked.upk").string();
  long packKiB = 0, idleKiB = 0;
  for (auto _ : state) {
    idleKiB = skiff::bench::PeakOfChildKiB([] {});
    packKiB =
        skiff::bench::PeakOfChildKiB([&] { skiff::UPKFolder::PackFolder(content.folder.string(), out, nullptr); });
  }
  state.counters["pack_peak_MiB"] = static_cast<double>(packKiB) / 1024.0;
  state.counters["idle_peak_MiB"] = static_cast<double>(idleKiB) / 1024.0;
  state.counters["pack_growth_MiB"] = static_cast<double>(packKiB - idleKiB) / 1024.0;
  state.counters["one_file_MiB"] = static_cast<double>(kFileSize) / (1024.0 * 1024.0);
  state.counters["folder_MiB"] = static_cast<double>(kFiles * kFileSize) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PackPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
