/*
 * Keeps the raycasters in the order they were enabled and, on request, gives those usable now,
 * sorted by camera depth. Enabling and disabling also drop references that have gone empty.
 */
#include "engine/ui/PointerRaycaster.h"

#include <algorithm>

#include "engine/Ref.h"
#include "engine/ui/Camera.h"

namespace skiff::engine {

namespace {
std::vector<Ref<PointerRaycaster>>& Enabled() {
  static std::vector<Ref<PointerRaycaster>> raycasters;
  return raycasters;
}
}  // namespace

std::vector<PointerRaycaster*> PointerRaycaster::enabledRaycasters() {
  std::vector<PointerRaycaster*> found;
  auto& all = Enabled();
  // Walking backwards puts the latest enabled first, and the stable sort keeps that order among
  // equal depths. Leaving out raycasters without a camera is what lets the comparison dereference
  // it.
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (PointerRaycaster* r = it->get(); r && r->isActiveAndEnabled() && r->eventCamera() != nullptr)
      found.push_back(r);
  std::stable_sort(found.begin(), found.end(), [](PointerRaycaster* a, PointerRaycaster* b) {
    return a->eventCamera()->depth > b->eventCamera()->depth;
  });
  return found;
}

void PointerRaycaster::OnEnable() {
  auto& all = Enabled();
  std::erase_if(all, [this](const Ref<PointerRaycaster>& r) { return !r || r.get() == this; });
  all.emplace_back(this);
}

void PointerRaycaster::OnDisable() {
  std::erase_if(Enabled(), [this](const Ref<PointerRaycaster>& r) { return !r || r.get() == this; });
}

}  // namespace skiff::engine
