// The presenter: shows what the engine's draw lists describe, in a window or an off-screen
// target, and turns the window's input into the engine's events.
//
// It reads the draw lists and nothing else of the scene: each camera pass (base cameras by depth,
// each followed by its stack's overlays) with its vignette over the camera's viewport, then each
// overlay canvas's list, bottom first, then the native views (a shown web page's rectangle and
// title), then the immediate-mode GUI's record on top, its texts from the glyph atlas. Every item becomes textured,
// vertex-coloured triangles for SDL2's renderer, so the same code runs on a GPU and on the software renderer (which the
// off-screen target always uses). Textures are uploaded once and again only when their pixels change (Texture::serial).
// Rectangular masks become clip rectangles. A graphic mask cannot use a stencil on the software
// renderer, so the masked subtree is drawn into a layer of its own and composed on the CPU
// against the mask graphic's alpha into a streaming texture, then drawn over what is below
// (docs/presenter.md).
//
// SDL's headers stay in the .cpp files: this header is what the client and the bench include.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace skiff::client {

struct PresenterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PresenterStats {
  long long frames = 0;
  long long textureUploads = 0;   // since the presenter opened
  long long frameUploads = 0;     // in the last frame
  long long frameTriangles = 0;   // in the last frame
  long long frameMaskLayers = 0;  // graphic masks composed in the last frame
  long long cachedTextures = 0;   // on the renderer now
};

// RGBA8 rows, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // 0xRRGGBBAA at (x, y) counted from the top-left pixel.
  std::uint32_t At(int x, int y) const;
};

// The vignette's strength at (u, v), fractions of the camera's viewport from its top-left, before
// intensity: 0 inside the ring 1 - smoothness corner distances from the centre, rising smoothly
// to 1 at the corners. The drawn colour is the output blended toward the vignette's colour by
// intensity times this.
float VignetteRampAt(float u, float v, float smoothness);

class Presenter {
 public:
  // A resizable, high-DPI aware window of width x height points titled "skiff-client"; the
  // engine's Screen becomes its drawable size. Throws PresenterError with SDL's reason.
  static std::unique_ptr<Presenter> OpenWindow(int width, int height);
  // An off-screen target of width x height pixels on the software renderer; needs no display.
  static std::unique_ptr<Presenter> OpenOffscreen(int width, int height);
  ~Presenter();

  // The window's events since the last call: pointer and touch input to the event system (and
  // the immediate GUI), keys and text to KeyInput, size to Screen, focus and minimise to the
  // application. False once the window has been closed. Off-screen: always true.
  bool PumpEvents();
  // Draws one frame and shows it; with capture, keeps what was drawn for LastFrame/WritePng.
  void DrawFrame(bool capture = false);
  // Sync to the display's refresh (on when the game sets no target frame rate).
  void SetVsync(bool on);

  const Pixels& LastFrame() const;
  // The last captured frame as a PNG file; throws PresenterError naming the file.
  void WritePng(const std::string& path) const;

  const PresenterStats& stats() const;
  bool isWindow() const;
  int width() const;
  int height() const;

  struct Impl;

 private:
  explicit Presenter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace skiff::client
