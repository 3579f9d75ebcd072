// A one-line progress bar for the content tool. It redraws in place with "\r" and only when the
// shown percentage changes, so a pack of thousands of small chunks costs a hundred writes. On
// anything but a terminal the tool passes no bar at all and stays quiet.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace skiff::build {

class ProgressBar {
 public:
  ProgressBar(std::ostream& out, std::string label);
  // (total bytes, bytes done), as the package operations report it.
  void Update(std::int64_t total, std::int64_t done);
  // Ends the line (after a last redraw at 100% when it succeeded).
  void Finish(bool succeeded);

  // "[#####...............]  25%  label", `width` marks between the brackets.
  static std::string Render(std::string_view label, std::int64_t total, std::int64_t done, int width = 30);

 private:
  std::ostream& out_;
  std::string label_;
  int shownPercent_ = -1;
  std::int64_t total_ = 0;
  bool drawn_ = false;
};

}  // namespace skiff::build
