// CurveMgr: the named curves the curve movements follow, filled once at start-up from the
// content's curve table (the data asset "CurveConfig").
//
// The table is taken whole or not at all: a table that does not read (a bad entry, a curve asset
// that does not load) or that names one curve twice logs one error naming the problem and leaves
// the curves as they were, so the start goes on without it. A missing table is reported through
// RuntimeDebug and changes nothing either. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/Task.h"

namespace skiff::engine {
struct ACurve;
}

namespace skiff {

class CurveMgr {
 public:
  static engine::Task<void> Init();
  // The curve of that name; null, with an error line, for a name not registered.
  static std::shared_ptr<engine::ACurve> GetCurve(const std::string& name);

  static const std::map<std::string, std::shared_ptr<engine::ACurve>>& CurveDict() { return Dict(); }
  // Replaces the table (tests and tools).
  static void SetCurves(std::map<std::string, std::shared_ptr<engine::ACurve>> curves) { Dict() = std::move(curves); }

 private:
  static std::map<std::string, std::shared_ptr<engine::ACurve>>& Dict();
};

}  // namespace skiff
