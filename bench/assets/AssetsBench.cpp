// Side by side in one run:
//  - AssetRecords.json of 100,000 records through AssetRecordMgr::ParseAssetRecords beside a bare
//    simdjson parse that only walks the same members (ratio = records / bare);
//  - 10,000 small synchronous loads from one bundle beside reading the same bytes from loose files
//    (ratio = bundle / loose). Each bundle round opens the bundle anew so nothing is cached.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assets/formats/AssetRecord.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"

namespace {

const std::string& RecordsJson() {
  static const std::string json = [] {
    std::string text = "{";
    for (int i = 0; i < 100000; ++i) {
      if (i) text += ',';
      text += "\"Asset" + std::to_string(i) + ".prefab\":{\"ABN\":\"assets/assetsbundleres/ui/group" +
              std::to_string(i % 300) + "_0123456789abcdef.u\",\"RP\":\"\"}";
    }
    return text + "}";
  }();
  return json;
}

void BM_AssetRecordMgr(benchmark::State& state) {
  RecordsJson();
  for (auto _ : state) benchmark::DoNotOptimize(skiff::AssetRecordMgr::ParseAssetRecords(RecordsJson()));
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_AssetRecordMgr)->Unit(benchmark::kMillisecond);

void BM_BareSimdjson(benchmark::State& state) {
  RecordsJson();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::padded_string padded(RecordsJson());
    simdjson::dom::object object = parser.parse(padded).get_object();
    std::size_t bytes = 0;
    for (auto field : object) {
      std::string_view abn = field.value["ABN"].get_string();
      bytes += field.key.size() + abn.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BareSimdjson)->Unit(benchmark::kMillisecond);

constexpr int kAssets = 10000;

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("skiff-bench-assets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "loose");
    skiff::engine::BundleWriter writer;
    for (int i = 0; i < kAssets; ++i) {
      const std::string name = "Item" + std::to_string(i) + ".txt";
      const std::string body = "value of item " + std::to_string(i) + " with a little padding";
      writer.AddText(name, body, skiff::engine::BundleCompression::None);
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
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    Ratio("records through AssetRecordMgr / bare simdjson parse", "BM_AssetRecordMgr", "BM_BareSimdjson");
    Ratio("10,000 loads from a bundle / the same bytes from loose files", "BM_BundleLoads", "BM_LooseFileReads");
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
  }

 private:
  void Ratio(const char* label, const std::string& a, const std::string& b) {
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
