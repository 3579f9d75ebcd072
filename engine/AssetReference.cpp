// The installed resolver: one pointer, set by the layer that knows where assets come from.
#include "engine/AssetReference.h"

namespace skiff::engine {
namespace {
AssetResolver* installedResolver = nullptr;
}

void AssetResolver::Install(AssetResolver* resolver) { installedResolver = resolver; }
AssetResolver* AssetResolver::Installed() { return installedResolver; }

}  // namespace skiff::engine
