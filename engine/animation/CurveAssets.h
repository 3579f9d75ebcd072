// The curve assets content holds: `ACurve`, one named curve, and `CurveConfig`, the table of them
// the movements look curves up in. Both arrive as data assets (their file form is CurveCodec.h).
//
// An entry of a table that names an ACurve data asset by key is loaded through the engine's
// asset resolver as the kind ACurve; the layer that installs the resolver registers a loader that
// reads the data asset with ReadACurve. The shared_ptr of such an entry holds the counted
// reference on its bundle for as long as it lives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationCurve.h"

namespace skiff::engine {

struct ACurve {
  std::string name;  // the asset's name (its record key without the extension)
  AnimationCurve curve;
};

struct CurveConfig {
  std::vector<std::shared_ptr<ACurve>> curveList;  // null entries are kept, as the table was written
};

}  // namespace skiff::engine
