// The device screen as the UI sees it: a size in pixels, a pixel density and an orientation.
// Headless there is no window, so these are plain settings (1920x1080 landscape by default)
// that the client or a test sets; canvases and scalers read them every time they lay out, so a
// change takes effect at once. Main thread only.
#pragma once

namespace skiff::engine {

enum class ScreenOrientation {
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5
};

// What the device's sensor reports; handed to listeners, never read by the layout.
enum class DeviceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, FaceUp, FaceDown };

class Screen {
 public:
  static constexpr int kDefaultWidth = 1920;
  static constexpr int kDefaultHeight = 1080;
  static constexpr float kDefaultDpi = 96.0f;

  static int width();
  static int height();
  // Both must be positive: a screen without area would make every scale factor meaningless.
  // Throws std::invalid_argument otherwise and keeps the old size.
  static void SetResolution(int width, int height);

  static float dpi();
  static void SetDpi(float dpi);

  static ScreenOrientation orientation();
  static void SetOrientation(ScreenOrientation orientation);

  // Back to 1920x1080, 96 dpi, landscape-left (tests).
  static void Reset();
};

}  // namespace skiff::engine
