// Opens arbitrary bytes as a bundle and loads every asset: any outcome but a BundleError (or a
// texture/JSON refusal wrapped in one) is a fault, and so is any out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/bundle/AssetBundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto bundle = skiff::engine::AssetBundle::OpenFromMemory(std::vector<std::uint8_t>(data, data + size), "fuzz");
    for (const auto& name : bundle->GetAllAssetNames()) {
      try {
        bundle->LoadAssetWithSubAssets(name);
      } catch (const skiff::engine::BundleError&) {
      }
    }
  } catch (const skiff::engine::BundleError&) {
  }
  return 0;
}
