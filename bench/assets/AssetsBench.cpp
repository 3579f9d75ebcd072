// Side by side in one run:
//  - AssetRecords.json of 100,000 records through AssetRecordMgr::ParseAssetRecords beside simdjson
//    on demand building the same table (ratio = records / peer), and the peak resident size of each
//    in a child process of its own beside an idle child;
//  - 10,000 small synchronous loads from one bundle beside reading the same bytes from loose files
//    (ratio = bundle / loose). Each bundle round opens the bundle anew so nothing is cached.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "assets/formats/AssetRecord.h"
#include "bench/ChildPeak.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"

namespace {

// Two pairs of benchmarks run here, record parsing against a simdjson loop and bundle loads
// against loose files, along with a measurement of parsing's peak memory. The inputs are
// function-local statics, built on first use and then shared, so each benchmark calls
// RecordsJson() or Folder() once before its timed loop. RatioReporter collects the times as the
// runs are reported, prints the two ratios at the end and then deletes the temporary folder.
const std::string& RecordsJson() {
  static const std::string json = [] {
    std::string text = "{";
    for (int i = 0; i < 100000; ++i) {
      if (i) text += ',';
      // Bundle names repeat every 300 records, so Asset301 shares group1 with Asset1, while the
      // keys are all different.
      text += "\"Asset" + std::to_string(i) + ".prefab\":{\"ABN\":\"assets/assetsbundleres/ui/group" +
              std::to_string(i % 300) + "_0123456789abcdef.u\",\"RP\":\"\"}";
    }
    return text + "}";
  }();
  return json;
}

// The peer: what a plain on-demand loop building the same table looks like.
skiff::AssetRecordTable PeerTable(std::string_view json) {
  simdjson::ondemand::parser parser;
  // simdjson reads a little past the end of its input, so the text is copied into a padded buffer.
  // That copy counts towards the peer's time and memory. The parser and this buffer must both
  // outlive the document, which reads from them lazily.
  simdjson::padded_string padded(json);
  simdjson::ondemand::document document = parser.iterate(padded);
  skiff::AssetRecordTable table;
  for (auto field : document.get_object()) {
    // The unescaped key is a view into the parser's own buffer, so it is copied into a string that
    // the table can own. On demand parsing moves forward only, so the key has to be read before
    // the value.
    std::string key(std::string_view(field.unescaped_key()));
    skiff::AssetRecord record;
    for (auto member : field.value().get_object()) {
      const std::string_view name = member.unescaped_key();
      if (name == "ABN") record.ABN = std::string_view(member.value().get_string());
      else if (name == "RP") record.RP = std::string_view(member.value().get_string());
    }
    // A repeated key would replace the earlier record.
    table.insert_or_assign(std::move(key), std::move(record));
  }
  return table;
}

void BM_RecordsPeakMemory(benchmark::State& state) {
  // Building the text up front keeps the cost of generating it out of the children's work.
  RecordsJson();
  long idle = 0, ours = 0, peer = 0;
  for (auto _ : state) {
    idle = skiff::bench::PeakOfChildKiB([] {});
    ours = skiff::bench::PeakOfChildKiB(
        [] { benchmark::DoNotOptimize(skiff::AssetRecordMgr::ParseAssetRecords(RecordsJson())); });
    peer = skiff::bench::PeakOfChildKiB([] { benchmark::DoNotOptimize(PeerTable(RecordsJson())); });
  }
  state.counters["records_peak_MiB"] = static_cast<double>(ours) / 1024.0;
  state.counters["peer_peak_MiB"] = static_cast<double>(peer) / 1024.0;
  state.counters["idle_peak_MiB"] = static_cast<double>(idle) / 1024.0;
  // Subtracting the idle child leaves what each parse added: with idle 40, ours 100 and peer 80
  // the ratio is 60 / 40 = 1.5. The guard leaves the counter out when the peer shows no growth,
  // which would otherwise divide by zero or a negative number.
  if (peer > idle) state.counters["growth_ratio"] = static_cast<double>(ours - idle) / static_cast<double>(peer - idle);
}
BENCHMARK(BM_RecordsPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AssetRecordMgr(benchmark::State& state) {
  RecordsJson();
  for (auto _ : state) benchmark::DoNotOptimize(skiff::AssetRecordMgr::ParseAssetRecords(RecordsJson()));
  // This count must match the loop bound in RecordsJson().
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_AssetRecordMgr)->Unit(benchmark::kMillisecond);

void BM_OnDemandTable(benchmark::State& state) {
  RecordsJson();
  for (auto _ : state) benchmark::DoNotOptimize(PeerTable(RecordsJson()));
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_OnDemandTable)->Unit(benchmark::kMillisecond);

// Folder() writes this many items and both load benchmarks read them all back. The label in
// Finalize() spells the number out, so change them together.
constexpr int kAssets = 10000;

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    // The process id keeps runs going on at the same time out of each other's folder.
    auto path = std::filesystem::temp_directory_path() / ("skiff-bench-assets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "loose");
    skiff::engine::BundleWriter writer;
    for (int i = 0; i < kAssets; ++i) {
      const std::string name = "Item" + std::to_string(i) + ".txt";
      const std::string body = "value of item " + std::to_string(i) + " with a little padding";
      writer.AddText(name, body, skiff::engine::BundleCompression::None);
      // The temporary stream closes at the end of this statement, so each file is fully written
      // before the next begins.
      std::ofstream(path / "loose" / name, std::ios::binary) << body;
    }
    writer.WriteFile(path / "items.u");
    return path;
  }();
  return folder;
}

void BM_BundleLoads(benchmark::State& state) {
  Folder();  // made before timing
  for (auto _ : state) {
    auto bundle = skiff::engine::AssetBundle::Open(Folder() / "items.u");
    std::size_t bytes = 0;
    for (int i = 0; i < kAssets; ++i)
      bytes += bundle->LoadAsset<skiff::engine::TextAsset>("Item" + std::to_string(i) + ".txt")->bytes().size();
    benchmark::DoNotOptimize(bytes);
    bundle->Unload(true);
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_BundleLoads)->Unit(benchmark::kMillisecond);

void BM_LooseFileReads(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (int i = 0; i < kAssets; ++i) {
      std::ifstream in(Folder() / "loose" / ("Item" + std::to_string(i) + ".txt"), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      // str() makes another copy of the text, which is part of the time measured for loose files.
      bytes += text.str().size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kAssets);
}
BENCHMARK(BM_LooseFileReads)->Unit(benchmark::kMillisecond);

// Prints the two ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Stores each run's time by name before the normal table output. With repetitions the last one
  // wins. Times come in the benchmark's own unit, so two benchmarks compared by Ratio() must share
  // one; here they all use milliseconds.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    Ratio("records through AssetRecordMgr / simdjson on demand building the same table", "BM_AssetRecordMgr",
          "BM_OnDemandTable");
    Ratio("10,000 loads from a bundle / the same bytes from loose files", "BM_BundleLoads", "BM_LooseFileReads");
    // With an error code, a failed removal doesn't throw and end the program after the results are
    // out.
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  }

 private:
  void Ratio(const char* label, const std::string& a, const std::string& b) {
    // A benchmark left out by a filter has no entry, so its ratio is skipped. Checking count()
    // first also keeps operator[] from adding empty entries.
    if (times_.count(a) && times_.count(b) && times_[b] > 0)
      std::printf("ratio %s: %.2f\n", label, times_[a] / times_[b]);
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
