/*
 * Holds the screen's size, density and orientation in variables shared by all callers; size and
 * density are checked before they are stored, and Reset restores the starting values.
 */
#include "engine/ui/Screen.h"

#include <stdexcept>
#include <string>

namespace skiff::engine {

namespace {
int screenWidth = Screen::kDefaultWidth;
int screenHeight = Screen::kDefaultHeight;
float screenDpi = Screen::kDefaultDpi;
ScreenOrientation screenOrientation = ScreenOrientation::LandscapeLeft;
}  // namespace

int Screen::width() { return screenWidth; }
int Screen::height() { return screenHeight; }

void Screen::SetResolution(int width, int height) {
  // Both sides are checked before either is stored, so a refused size never leaves the screen half
  // changed.
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("screen size must be positive, got " + std::to_string(width) + "x" +
                                std::to_string(height));
  screenWidth = width;
  screenHeight = height;
}

float Screen::dpi() { return screenDpi; }
void Screen::SetDpi(float dpi) {
  // The negated comparison also refuses NaN, which fails every ordered comparison.
  if (!(dpi > 0.0f)) throw std::invalid_argument("screen dpi must be positive");
  screenDpi = dpi;
}

ScreenOrientation Screen::orientation() { return screenOrientation; }
void Screen::SetOrientation(ScreenOrientation orientation) { screenOrientation = orientation; }

void Screen::Reset() {
  screenWidth = kDefaultWidth;
  screenHeight = kDefaultHeight;
  screenDpi = kDefaultDpi;
  screenOrientation = ScreenOrientation::LandscapeLeft;
}

}  // namespace skiff::engine
