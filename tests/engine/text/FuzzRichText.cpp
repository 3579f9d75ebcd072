// Any bytes as rich-text markup: parsing never fails, and what comes out holds together (no
// empty spans, link tags within the link list, never more text than markup).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/text/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skiff::engine;
  const std::string_view markup(reinterpret_cast<const char*>(data), size);
  const RichText rich = ParseRichText(markup, TextSpan{});
  std::size_t total = 0;
  for (const TextSpan& span : rich.spans) {
    if (span.text.empty()) std::abort();
    if (span.tag < -1 || span.tag >= static_cast<int>(rich.linkIds.size())) std::abort();
    if (span.size < 0 || span.size > 1000) std::abort();
    total += span.text.size();
  }
  if (total > markup.size()) std::abort();
  for (const auto& id : rich.linkIds) {
    if (id.empty()) std::abort();
  }
  return 0;
}
