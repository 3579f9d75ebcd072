// 10,000 short labels ("Level 17 reward"...) in DejaVu Sans at 24 px: LayOutText into a
// 300 x 40 rectangle, centred (shaping, the font and script of each character, lines, alignment,
// atlas quads and texture coordinates; the glyphs are rasterised once, before timing) beside
// HarfBuzz shaping alone of the same strings with the same face at the same scale. Read the ratio
// of the two times per iteration.
#include <hb.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/text/TextLayout.h"

using namespace skiff::engine;

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kLabels = 10000;
constexpr int kSize = 24;

const std::vector<std::string>& Labels() {
  static const std::vector<std::string> labels = [] {
    const char* const words[] = {"reward", "Gold", "Attack +", "Quest", "Shop"};
    std::vector<std::string> made;
    for (int i = 0; i < kLabels; ++i) made.push_back("Level " + std::to_string(i % 97) + " " + words[i % 5]);
    return made;
  }();
  return labels;
}

void BM_LayOutLabels(benchmark::State& state) {
  if (!std::filesystem::exists(kFontPath)) return state.SkipWithError("DejaVu Sans is not installed");
  Font::SetSystemFallback(nullptr);
  TextSettings settings;
  settings.font = Font::OpenFile(kFontPath);
  settings.fontSize = kSize;
  settings.rect = {0, 0, 300, 40};
  settings.alignment = TextAnchor::MiddleCenter;
  for (const auto& label : Labels()) LayOutText(label, settings);  // every glyph in the atlas
  for (auto _ : state) {
    std::size_t glyphs = 0;
    for (const auto& label : Labels()) glyphs += LayOutText(label, settings).glyphs.size();
    benchmark::DoNotOptimize(glyphs);
  }
}

void BM_HarfBuzzShapingAlone(benchmark::State& state) {
  if (!std::filesystem::exists(kFontPath)) return state.SkipWithError("DejaVu Sans is not installed");
  hb_blob_t* blob = hb_blob_create_from_file(kFontPath);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_font_set_scale(font, kSize * 64, kSize * 64);
  hb_buffer_t* buffer = hb_buffer_create();
  for (auto _ : state) {
    unsigned glyphs = 0;
    for (const auto& label : Labels()) {
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf8(buffer, label.data(), static_cast<int>(label.size()), 0, static_cast<int>(label.size()));
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(font, buffer, nullptr, 0);
      glyphs += hb_buffer_get_length(buffer);
    }
    benchmark::DoNotOptimize(glyphs);
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

}  // namespace

BENCHMARK(BM_LayOutLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarfBuzzShapingAlone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
