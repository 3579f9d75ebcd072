/*
 * Checks the progress bar's text: the line rendered for given amounts, and what a live bar writes
 * to a stream between its first update and its end.
 */
#include "apps/build/ProgressBar.h"

#include <gtest/gtest.h>

#include <sstream>

namespace skiff::test {
using namespace skiff::build;
namespace {

TEST(ProgressBarTest, RendersThePercentageAsMarks) {
  EXPECT_EQ(ProgressBar::Render("x", 100, 0, 10), "[..........]   0%  x");
  // 45% of ten marks is 4.5, and only whole marks are drawn.
  EXPECT_EQ(ProgressBar::Render("x", 100, 45, 10), "[####......]  45%  x");
  EXPECT_EQ(ProgressBar::Render("x", 100, 100, 10), "[##########] 100%  x");
  EXPECT_EQ(ProgressBar::Render("x", 0, 0, 10), "[##########] 100%  x");  // nothing to do is done
}

TEST(ProgressBarTest, RedrawsOnlyWhenThePercentageChanges) {
  std::ostringstream out;
  ProgressBar bar(out, "job");
  // 1000 of 200000 is 0.5%, so these 1001 updates draw once.
  for (std::int64_t done = 0; done <= 1000; done += 1) bar.Update(200000, done);  // stays at 0%
  bar.Update(200000, 100000);
  bar.Finish(true);
  const std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 3);  // 0%, 50%, 100%
  EXPECT_TRUE(text.ends_with("100%  job\n"));
}

}  // namespace
}  // namespace skiff::test
