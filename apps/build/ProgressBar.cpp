/*
 * Draws a text progress bar and redraws it over itself: Update turns bytes into a percentage,
 * skips it when it is already shown, and writes what Render builds.
 */
#include "apps/build/ProgressBar.h"

#include <algorithm>

namespace skiff::build {

namespace {

int Percent(std::int64_t total, std::int64_t done) {
  // A total of zero or less counts as done, which also avoids dividing by zero.
  if (total <= 0) return 100;
  return static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
}

}  // namespace

ProgressBar::ProgressBar(std::ostream& out, std::string label) : out_(out), label_(std::move(label)) {}

std::string ProgressBar::Render(std::string_view label, std::int64_t total, std::int64_t done, int width) {
  const int percent = Percent(total, done);
  // Rounds down: 25% of 30 marks gives 7.
  const int marks = percent * width / 100;
  std::string line = "[";
  line.append(static_cast<std::size_t>(marks), '#');
  line.append(static_cast<std::size_t>(width - marks), '.');
  line += "] ";
  const std::string number = std::to_string(percent);
  line.append(3 - std::min<std::size_t>(3, number.size()), ' ');
  line += number + "%  ";
  line += label;
  return line;
}

void ProgressBar::Update(std::int64_t total, std::int64_t done) {
  total_ = total;
  const int percent = Percent(total, done);
  // shownPercent_ starts at -1, so the first call draws even at 0%.
  if (percent == shownPercent_) return;
  shownPercent_ = percent;
  out_ << '\r' << Render(label_, total, done) << std::flush;
  drawn_ = true;
}

void ProgressBar::Finish(bool succeeded) {
  if (succeeded) Update(total_, total_);
  if (drawn_) out_ << '\n' << std::flush;
}

}  // namespace skiff::build
