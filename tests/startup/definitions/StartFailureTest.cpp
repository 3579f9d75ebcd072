// The fatal start error channel keeps the first report of a start and nothing after the start.
#include "startup/definitions/StartFailure.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace skiff::test {
namespace {

TEST(StartFailure, KeepsTheFirstReportOfTheStartOnly) {
  StartFailure::Reset();
  EXPECT_FALSE(StartFailure::First().has_value());
  try {
    throw std::runtime_error("cannot read records.json");
  } catch (...) {
    EXPECT_TRUE(StartFailure::ReportCurrentException("the asset records"));
  }
  EXPECT_FALSE(StartFailure::Report("the Lua host", "a consequence")) << "the first report stays";
  ASSERT_TRUE(StartFailure::First().has_value());
  EXPECT_EQ(StartFailure::First()->Text(), "the asset records: cannot read records.json");

  StartFailure::Reset();
  StartFailure::MarkStarted();
  EXPECT_TRUE(StartFailure::Started());
  EXPECT_FALSE(StartFailure::Report("StartUp.Main", "late")) << "after the start a failure is the game's";
  EXPECT_FALSE(StartFailure::First().has_value());
  StartFailure::Reset();
  EXPECT_FALSE(StartFailure::Started());
}

}  // namespace
}  // namespace skiff::test
