// Comparisons of engine vectors after arithmetic: each component within a tolerance, with a
// label saying which case failed.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/Math.h"

namespace skiff::test {

inline void ExpectNear(engine::Vector3 expected, engine::Vector3 actual, const std::string& what,
                       float tolerance = 1e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
  EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
  EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

inline void ExpectNear(engine::Vector4 expected, engine::Vector4 actual, const std::string& what,
                       float tolerance = 1e-4f) {
  ExpectNear(engine::Vector3{expected.x, expected.y, expected.z}, engine::Vector3{actual.x, actual.y, actual.z}, what,
             tolerance);
  EXPECT_NEAR(expected.w, actual.w, tolerance) << what;
}

// For EXPECT_TRUE: got is within `tolerance` of want (a distance, so no NaN passes).
inline ::testing::AssertionResult WithinDistance(engine::Vector3 got, engine::Vector3 want, float tolerance = 1e-4f) {
  const float d = engine::Vector3::Distance(got, want);
  if (std::isfinite(d) && d < tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), want (" << want.x
                                       << ", " << want.y << ", " << want.z << ")";
}

}  // namespace skiff::test
