// Any text as a version file and as version numbers: parsing either succeeds or raises the
// documented errors, and the comparison is antisymmetric.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hotupdate/flow/VersionCheck.h"
#include "hotupdate/formats/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)skiff::ParseVersionInfo(text);
  } catch (const std::runtime_error&) {
  }
  const auto split = text.find('|');
  if (split == std::string_view::npos) return 0;
  const std::string_view newer = text.substr(0, split), older = text.substr(split + 1);
  try {
    const int forward = skiff::CheckVersion(newer, older);
    const int backward = skiff::CheckVersion(older, newer);
    if ((forward == 0) != (backward == 0) || (forward > 0 && backward != -1) || (backward > 0 && forward != -1))
      std::abort();
  } catch (const skiff::VersionFormatError&) {
  }
  return 0;
}
