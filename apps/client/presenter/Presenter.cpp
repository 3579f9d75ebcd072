// Drawing: every draw-list item is turned into SDL_Vertex triangles in output pixels (top-left
// origin, y down; the engine's screen has its origin bottom-left) and handed to
// SDL_RenderGeometry. Canvas items are (origin + vertex) * scale factor; renderer items go
// through their object's transform and the camera's projection. Texture v runs bottom-up in the
// engine and top-down in SDL, hence 1 - v.
//
// A graphic mask opens a layer: the mask graphic is drawn into a mask texture, the items under
// it into a content texture (both cleared to transparent, so the content ends premultiplied);
// at the mask's end both are read back over the mask's bounds and the content, un-premultiplied
// and its alpha multiplied by the mask's, goes through a streaming texture onto what is below.
// Layers nest: a mask inside a mask composes into its parent's layer.
#include "apps/client/presenter/Presenter.h"

#include <SDL.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/Engine.h"
#include "engine/KeyInput.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/gui/Gui.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextLayout.h"
#include "engine/texture/Texture.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/MeshBuilder.h"
#include "engine/ui/NativeView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"

namespace skiff::client {

using engine::DrawItem;
using engine::DrawKind;

// Packs a pixel as 0xRRGGBBAA, so red 255, green 128, blue 0, alpha 255 reads back as 0xFF8000FF.
// Rows follow each other without padding: in a frame 4 wide, pixel (1, 2) starts at byte (2 * 4 +
// 1) * 4 = 36. A point outside the frame gives 0, the same value as a fully transparent black
// pixel, so callers cannot tell the two apart.
std::uint32_t Pixels::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
  return (std::uint32_t{rgba[i]} << 24) | (std::uint32_t{rgba[i + 1]} << 16) | (std::uint32_t{rgba[i + 2]} << 8) |
         std::uint32_t{rgba[i + 3]};
}

namespace {

// A texture unused this many frames leaves the renderer (a replaced atlas, a closed screen).
constexpr long long kEvictAfterFrames = 120;

// SDL keeps a single last-error text per thread, so this has to be called before another SDL call,
// clean-up included, can replace it.
std::string SdlError(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// SDL leaves its output argument unspecified for callers' purposes when the rectangles miss each
// other, so the miss is turned into an explicit empty rectangle. Callers test w and h for <= 0 to
// skip the drawing.
SDL_Rect Intersect(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect out;
  if (!SDL_IntersectRect(&a, &b, &out)) return {0, 0, 0, 0};
  return out;
}

// The immediate GUI's texts as glyph quads from the text engine's atlases. A layout depends on
// the text, its size, place and rectangle size only, so it is kept by those and moved to the
// rectangle when drawn: a console redrawn every frame lays each line out once. One whose atlas
// grew since is laid out again (its texture coordinates moved); one not asked for in a frame goes.
class GuiTextCache {
 public:
  // Output pixels from the rectangle's top-left (y down), SDL's texture coordinates (v down).
  struct Glyph {
    // Corners in pixels relative to the text's rectangle; DrawText adds the rectangle's position,
    // which is what lets one layout serve a text that moves.
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
  };
  // One run per atlas the layout touches, at the same index as in layout.atlases. A text whose
  // glyphs are spread over two atlases therefore takes two draw calls.
  struct Run {
    const engine::Texture* texture = nullptr;  // an atlas: white, coverage as alpha
    std::vector<Glyph> glyphs;
  };

  // Returns the cached runs for a text, laying it out on a miss or when its layout has gone stale.
  // The reference points into the map: it stays valid while other texts are laid, but EndFrame may
  // erase the entry, so it must not be kept across frames.
  const std::vector<Run>& Lay(const std::string& text, float width, float height, int fontSize,
                              engine::TextAnchor place) {
    // Sizes are cut to whole pixels to make the key, and LayOut works from the key, so rectangles
    // 120.2 and 120.7 wide share one layout made for 120.
    const Key key{text, static_cast<int>(width), static_cast<int>(height), fontSize, static_cast<int>(place)};
    auto found = entries_.find(key);
    if (found == entries_.end() || found->second.layout.Stale())
      found = entries_.insert_or_assign(key, LayOut(key)).first;
    Entry& entry = found->second;
    // Marks the entry as wanted this frame; EndFrame drops those without the mark.
    entry.used = true;
    // An atlas builds a new texture after a change, so the pointer is asked for each time.
    for (std::size_t i = 0; i < entry.runs.size(); ++i)
      entry.runs[i].texture = entry.layout.atlases[i]->texture().get();
    return entry.runs;
  }

  // Ages the cache by one frame: an entry asked for since the last call loses its mark and stays,
  // one without a mark is erased. It must run once per drawn frame, even when there is no GUI to
  // draw, or texts that are no longer shown would pile up.
  void EndFrame() {
    for (auto it = entries_.begin(); it != entries_.end();)
      it = std::exchange(it->second.used, false) ? std::next(it) : entries_.erase(it);
  }

 private:
  using Key = std::tuple<std::string, int, int, int, int>;
  // The layout is kept beside the runs because it answers whether its atlases have changed and
  // hands out their current textures.
  struct Entry {
    engine::TextLayout layout;
    std::vector<Run> runs;
    bool used = false;
  };

  // Lays the text out from the key alone, so whatever influences the result has to be part of the
  // key. A new setting that varies by caller must be added to Key too, or two different texts
  // would share an entry.
  static Entry LayOut(const Key& key) {
    const auto& [text, width, height, fontSize, place] = key;
    engine::TextSettings settings;
    // A zero or negative size is raised to one pixel before it reaches the text engine.
    settings.fontSize = std::max(1, fontSize);
    settings.alignment = static_cast<engine::TextAnchor>(place);
    settings.rect = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    // Lines below the rectangle's bottom are still laid out; DrawText's clip rectangle is what
    // cuts them off.
    settings.verticalOverflow = engine::VerticalWrapMode::Overflow;
    Entry entry;
    entry.layout = engine::LayOutText(text, settings);
    entry.runs.resize(entry.layout.atlases.size());
    const float h = static_cast<float>(height);
    for (const engine::LaidGlyph& glyph : entry.layout.glyphs) {
      // A glyph whose atlas index lies outside the layout's list is left out, since the index
      // picks the run below.
      if (glyph.atlas < 0 || glyph.atlas >= static_cast<int>(entry.runs.size())) continue;
      // With a rectangle 20 high, a glyph from y 2 to 12 counted from the bottom becomes 20 - 12 =
      // 8 to 20 - 2 = 18 counted from the top. The texture's v is flipped the same way, so uv.w,
      // the upper edge, becomes the first v.
      const engine::Rect& q = glyph.quad;
      // Layout y runs up from the rectangle's bottom, the engine's v up from the atlas's last row.
      entry.runs[static_cast<std::size_t>(glyph.atlas)].glyphs.push_back({q.xMin(), h - q.yMax(), q.xMax(),
                                                                          h - q.yMin(), glyph.uv.x, 1.0f - glyph.uv.w,
                                                                          glyph.uv.z, 1.0f - glyph.uv.y});
    }
    return entry;
  }

  std::map<Key, Entry> entries_;
};

// Buttons centre their caption and boxes and windows put their title at the top centre, whatever
// the item's own alignment says. The remaining kinds follow the item, with the upper left as the
// fallback.
engine::TextAnchor TextPlaceOf(const engine::GuiDrawItem& item) {
  switch (item.kind) {
    case engine::GuiDrawItem::Kind::Button:
      return engine::TextAnchor::MiddleCenter;
    case engine::GuiDrawItem::Kind::Box:
    case engine::GuiDrawItem::Kind::Window:
      return engine::TextAnchor::UpperCenter;
    default:
      break;
  }
  // UpperLeft leaves the switch and meets the same return as a value not listed here.
  switch (item.alignment) {
    case engine::GuiAnchor::UpperCenter:
      return engine::TextAnchor::UpperCenter;
    case engine::GuiAnchor::MiddleLeft:
      return engine::TextAnchor::MiddleLeft;
    case engine::GuiAnchor::MiddleCenter:
      return engine::TextAnchor::MiddleCenter;
    case engine::GuiAnchor::UpperLeft:
      break;
  }
  return engine::TextAnchor::UpperLeft;
}

}  // namespace

// Alpha of the vignette at a point given in 0..1 across the viewport. The distance from the centre
// is scaled to reach 1 in the corners, and a smoothstep runs over the outer band of width s. With
// smoothness 0.5, the middle of an edge has r = 0.707, so t = 0.414 and the result is about 0.37;
// points with r up to 0.5 give 0.
float VignetteRampAt(float u, float v, float smoothness) {
  // The lower limit keeps the division by s below away from zero.
  const float s = std::clamp(smoothness, 0.01f, 1.0f);
  const float nx = 2.0f * u - 1.0f, ny = 2.0f * v - 1.0f;
  const float r = std::sqrt((nx * nx + ny * ny) * 0.5f);  // 1 at the corners
  const float t = std::clamp((r - (1.0f - s)) / s, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Holds the SDL objects and the drawing state. Items pass from DrawList through Emit into a
// pending batch, which Flush sends to whatever render target is set at that moment. The rule that
// follows is to flush before changing the target or drawing directly with SDL, or waiting
// triangles land in the wrong place or order.
struct Presenter::Impl {
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;  // the off-screen target
  SDL_Renderer* renderer = nullptr;
  int width = 0;
  int height = 0;
  // Set by a quit or close event and not cleared again here, so PumpEvents keeps reporting the end
  // once it has been seen.
  bool closed = false;
  // Remembers that a pause was sent, so that pause and resume reach the engine in pairs.
  bool minimised = false;
  bool vsync = false;
  PresenterStats stats;
  Pixels captured;

  // The renderer's copy of an engine texture. The serial tells whether the pixels changed since
  // the upload, the size whether the SDL texture can be reused for them, and lastUsed is the frame
  // number that EvictUnused compares.
  struct CachedTexture {
    std::uint64_t serial = 0;
    int width = 0, height = 0;
    SDL_Texture* texture = nullptr;
    long long lastUsed = 0;
  };
  std::unordered_map<const engine::Texture*, CachedTexture> textures;

  // Both targets have the full output size, so vertices keep the same coordinates whether they are
  // drawn to the screen or into a layer. The bounds limit the work of reading back and composing.
  struct Layer {
    SDL_Texture* content = nullptr;
    SDL_Texture* mask = nullptr;
    int width = 0, height = 0;
    SDL_Rect bounds{};
  };
  std::vector<Layer> layerPool;  // by nesting depth, kept between frames
  // Layers in use are layerPool[0] up to openLayers - 1, the last of them being the one drawn
  // into. The pool itself does not shrink when a mask closes.
  int openLayers = 0;
  SDL_Texture* composite = nullptr;
  int compositeWidth = 0, compositeHeight = 0;
  std::vector<std::uint8_t> contentPixels, maskPixels;

  // Scratch space shared by BuildVertices, MaskBounds and DrawText; each of them overwrites what
  // the previous one left, so read the result before calling another.
  std::vector<SDL_Vertex> vertices;  // one item's
  std::vector<int> indices;
  std::vector<SDL_Vertex> batchVertices;  // waiting to be drawn
  std::vector<int> batchIndices;
  SDL_Texture* batchTexture = nullptr;
  SDL_Rect batchClip{};

  std::map<SDL_FingerID, int> fingers;  // SDL's finger ids to the engine's small ones

  // Textures belong to the renderer and must go before it, and the renderer must go before the
  // surface or window it draws on. The video subsystem is released only when a window exists,
  // matching the SDL_InitSubSystem call in OpenWindow; an off-screen presenter does not start it.
  ~Impl() {
    for (auto& [_, cached] : textures) SDL_DestroyTexture(cached.texture);
    for (auto& layer : layerPool) {
      SDL_DestroyTexture(layer.content);
      SDL_DestroyTexture(layer.mask);
    }
    if (composite) SDL_DestroyTexture(composite);
    for (auto& ramp : vignetteRamps) SDL_DestroyTexture(ramp.texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    if (window) {
      SDL_DestroyWindow(window);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }

  // The engine's screen follows the drawable size (pixels, which a high-DPI window has more of
  // than points).
  void SyncOutputSize() {
    int w = width, h = height;
    if (window) SDL_GetRendererOutputSize(renderer, &w, &h);
    // An empty size, as a failed or hidden output could report, leaves the last usable one in
    // place, which also keeps later divisions and texture sizes positive.
    if (w <= 0 || h <= 0) return;
    const bool changed = w != width || h != height;
    width = w;
    height = h;
    // Compared with the engine's own value instead of the old width, so a resolution set elsewhere
    // is brought back to the output size on the next frame.
    if (engine::Screen::width() != w || engine::Screen::height() != h) engine::Screen::SetResolution(w, h);
    if (engine::Gui* gui = engine::Gui::Installed()) gui->SetScreenSize(w, h);
    if (changed && window)
      engine::Log::Info("skiff-client: window resized to " + std::to_string(w) + "x" + std::to_string(h));
  }

  // Returns the SDL texture for an engine texture, sending the pixels only when its serial has
  // changed. A change of content at the same size updates the SDL texture in place; a change of
  // size replaces it. Null comes back for a missing or empty texture or a failed creation, and
  // Emit then draws with plain vertex colours.
  SDL_Texture* Upload(const engine::Texture* texture) {
    if (texture == nullptr || texture->width() <= 0 || texture->height() <= 0) return nullptr;
    CachedTexture& cached = textures[texture];
    // Set before the early return, so a texture that is drawn without being uploaded also counts
    // as used.
    cached.lastUsed = stats.frames;
    if (cached.texture && cached.serial == texture->serial()) return cached.texture;
    if (cached.texture && (cached.width != texture->width() || cached.height != texture->height())) {
      SDL_DestroyTexture(cached.texture);
      cached.texture = nullptr;
    }
    if (!cached.texture) {
      cached.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, texture->width(),
                                         texture->height());
      if (!cached.texture) {
        engine::Log::Error("skiff-client: " + SdlError(("cannot create the texture " + texture->name()).c_str()));
        // Removes the entry made above, so the next draw tries again and the cache holds no entry
        // without a texture. The reference into the map is dead from here on.
        textures.erase(texture);
        return nullptr;
      }
      SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
      cached.width = texture->width();
      cached.height = texture->height();
    }
    SDL_UpdateTexture(cached.texture, nullptr, texture->pixels().data(), texture->width() * 4);
    cached.serial = texture->serial();
    ++stats.textureUploads;
    ++stats.frameUploads;
    return cached.texture;
  }

  // The vignette's radial ramp: white, its alpha 0 at the centre rising to 1 at the corners over
  // the smoothness band, built on the CPU once per size and smoothness; colour and intensity are
  // the texture's colour and alpha modulation, so a pulsing colour or intensity costs nothing.
  struct VignetteRamp {
    // The smoothness is kept in thousandths, which makes it an exact value to compare; -1 matches
    // no real key because the smoothness is at least 0.01.
    int width = 0, height = 0, smoothnessKey = -1;
    SDL_Texture* texture = nullptr;
    long long lastUsed = 0;
  };
  std::vector<VignetteRamp> vignetteRamps;
  std::vector<std::uint8_t> rampPixels;

  // Finds or builds the ramp for a viewport size and smoothness. The smoothness is rounded to
  // thousandths for the search: 0.5001 and 0.5003 both give 500 and share a ramp. A window being
  // resized makes a new ramp per size, and EvictUnused removes those left behind. The sizes must
  // be positive, which DrawVignette checks.
  SDL_Texture* RampFor(int w, int h, float smoothness) {
    const float s = std::clamp(smoothness, 0.01f, 1.0f);
    const int key = static_cast<int>(std::lround(s * 1000.0f));
    for (VignetteRamp& ramp : vignetteRamps)
      if (ramp.width == w && ramp.height == h && ramp.smoothnessKey == key) {
        ramp.lastUsed = stats.frames;
        return ramp.texture;
      }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!texture) {
      engine::Log::Error("skiff-client: " + SdlError("cannot create the vignette texture"));
      return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    // Fills all four channels with 255, so the loop has to write the alpha byte alone and the
    // colour modulation acts on pure white.
    rampPixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 255);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Half a pixel is added to sample at the pixel's centre. The ramp looks the same upside
        // down, so the row order needs no flip here.
        const float alpha = VignetteRampAt((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                                           (static_cast<float>(y) + 0.5f) / static_cast<float>(h), s);
        rampPixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4 + 3] =
            static_cast<std::uint8_t>(std::lround(alpha * 255.0f));
      }
    SDL_UpdateTexture(texture, nullptr, rampPixels.data(), w * 4);
    vignetteRamps.push_back({w, h, key, texture, stats.frames});
    return texture;
  }

  // Covers the camera's viewport with the tinted ramp. It comes after that camera's items and
  // before the next pass, so it darkens what has been drawn so far and not the canvases above.
  void DrawVignette(const engine::CameraVignette& vignette, const SDL_Rect& viewport) {
    if (viewport.w <= 0 || viewport.h <= 0) return;
    Flush();
    SDL_Texture* ramp = RampFor(viewport.w, viewport.h, vignette.smoothness);
    if (ramp == nullptr) return;
    const auto channel = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    SDL_SetTextureColorMod(ramp, channel(vignette.color.r), channel(vignette.color.g), channel(vignette.color.b));
    // Intensity and the colour's own alpha multiply: 0.5 and 0.8 give 0.4, a modulation of 102,
    // which SDL then multiplies with the ramp's alpha at each pixel.
    SDL_SetTextureAlphaMod(ramp, channel(vignette.intensity * vignette.color.a));
    SDL_RenderSetClipRect(renderer, &viewport);
    SDL_RenderCopy(renderer, ramp, nullptr, &viewport);
  }

  // Frees ramps and textures not used for kEvictAfterFrames frames. DrawFrame calls it after the
  // frame counter has moved on, so something used in the frame just drawn has an age of 1 and goes
  // when its age reaches 121.
  void EvictUnused() {
    std::erase_if(vignetteRamps, [&](const VignetteRamp& ramp) {
      if (stats.frames - ramp.lastUsed <= kEvictAfterFrames) return false;
      SDL_DestroyTexture(ramp.texture);
      return true;
    });
    for (auto it = textures.begin(); it != textures.end();) {
      if (stats.frames - it->second.lastUsed > kEvictAfterFrames) {
        SDL_DestroyTexture(it->second.texture);
        it = textures.erase(it);
      } else {
        ++it;
      }
    }
    stats.cachedTextures = static_cast<long long>(textures.size());
  }

  // The item's vertices in output pixels; false when there is nothing to draw.
  bool BuildVertices(const DrawItem& item, const engine::Camera* camera) {
    vertices.clear();
    indices.clear();
    const engine::Mesh* mesh = item.mesh;
    if (mesh == nullptr || mesh->empty()) return false;
    const float h = static_cast<float>(height);
    const float alpha = std::clamp(item.alpha, 0.0f, 1.0f);
    vertices.reserve(mesh->vertices.size());
    // Three kinds of item: a graphic on a world-space canvas, placed by the canvas object's
    // transform and the camera; a graphic on another canvas, placed by the scale factor; and a
    // renderer's mesh, placed by its own transform and the camera.
    if (item.graphic != nullptr && camera != nullptr && item.canvas != nullptr &&
        item.canvas->effectiveRenderMode() == engine::RenderMode::WorldSpace) {
      // Canvas units are the canvas object's local units, from its rectangle's pivot.
      const engine::RectTransform& rootRect = engine::RectTransform::Of(item.canvas->sceneObject());
      const engine::Rect area = rootRect.canvasRect();
      // The pivot is a fraction of the rectangle: for one at (0, 0) sized 200 by 100 with pivot
      // (0.5, 0.5) it lies at (100, 50). Subtracting it makes canvas positions relative to the
      // point the transform places in the world.
      const engine::Vector2 pivot = area.position() + engine::Vector2::Scale(area.size(), rootRect.pivot);
      const engine::Transform& transform = item.canvas->transform();
      for (const auto& v : mesh->vertices) {
        const engine::Vector3 local{item.origin.x + v.position.x - pivot.x, item.origin.y + v.position.y - pivot.y, 0};
        const engine::Vector3 screen = camera->WorldToScreenPoint(transform.TransformPoint(local));
        vertices.push_back({{screen.x, h - screen.y},
                            {v.color.r, v.color.g, v.color.b, static_cast<Uint8>(std::lround(v.color.a * alpha))},
                            {v.uv.x, 1.0f - v.uv.y}});
      }
    } else if (item.graphic != nullptr) {
      // With scale 2 and an output 600 high, origin (10, 20) plus vertex (5, 5) gives x = 15 * 2 =
      // 30 and y = 600 - 25 * 2 = 550.
      const float scale = ScaleOf(item.canvas);
      for (const auto& v : mesh->vertices) {
        const float x = (item.origin.x + v.position.x) * scale;
        const float y = (item.origin.y + v.position.y) * scale;
        vertices.push_back({{x, h - y},
                            {v.color.r, v.color.g, v.color.b, static_cast<Uint8>(std::lround(v.color.a * alpha))},
                            {v.uv.x, 1.0f - v.uv.y}});
      }
    } else {
      // A renderer's mesh has no screen position without a camera, so it is skipped in lists drawn
      // with none. Past this point the item's component must be set.
      if (camera == nullptr) return false;
      const engine::Transform& transform = item.component->transform();
      for (const auto& v : mesh->vertices) {
        const engine::Vector3 screen = camera->WorldToScreenPoint(transform.TransformPoint(v.position));
        vertices.push_back({{screen.x, h - screen.y},
                            {v.color.r, v.color.g, v.color.b, static_cast<Uint8>(std::lround(v.color.a * alpha))},
                            {v.uv.x, 1.0f - v.uv.y}});
      }
    }
    indices.assign(mesh->indices.begin(), mesh->indices.end());
    return true;
  }

  SDL_Rect OutputRect() const { return {0, 0, width, height}; }

  // A list's items share their root canvas: its scale factor is asked once a list, not an item.
  const engine::Canvas* scaledCanvas = nullptr;
  // Belongs to scaledCanvas. DrawList clears that pointer at the start of each list, so a scale
  // factor that changed since, for example after a resize, is asked for again.
  float canvasScale = 1.0f;
  float ScaleOf(const engine::Canvas* canvas) {
    if (canvas == nullptr) return 1.0f;
    if (canvas != scaledCanvas) {
      scaledCanvas = canvas;
      canvasScale = canvas->scaleFactor();
    }
    return canvasScale;
  }

  // The clip rectangle of an item in output pixels: its RectMask clip, or for a world renderer
  // the camera's viewport.
  SDL_Rect ClipOf(const DrawItem& item, const engine::Camera* camera) {
    const bool inWorld = item.graphic == nullptr || (item.canvas != nullptr && item.canvas->effectiveRenderMode() ==
                                                                                   engine::RenderMode::WorldSpace);
    if (!inWorld && item.clipped) {
      const float scale = ScaleOf(item.canvas);
      // Edges are rounded one by one and the size taken from the rounded edges, so two clips that
      // share an edge meet without a gap or overlap. A clip from 10.4 to 20.4 at scale 1.5 goes
      // from 16 to 31 and is 15 wide.
      const int x0 = static_cast<int>(std::lround(item.clipRect.xMin() * scale));
      const int x1 = static_cast<int>(std::lround(item.clipRect.xMax() * scale));
      const int y0 = static_cast<int>(std::lround(item.clipRect.yMin() * scale));
      const int y1 = static_cast<int>(std::lround(item.clipRect.yMax() * scale));
      // The rectangle's top edge in SDL is the engine's upper y: with height 600 and y from 100 to
      // 300 it starts at 300 and is 200 high.
      return Intersect({x0, height - y1, x1 - x0, y1 - y0}, OutputRect());
    }
    if (inWorld && camera != nullptr) {
      const engine::Rect r = camera->pixelRect();
      const int x0 = static_cast<int>(std::lround(r.xMin()));
      const int y1 = static_cast<int>(std::lround(r.yMax()));
      return Intersect(
          {x0, height - y1, static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))},
          OutputRect());
    }
    return OutputRect();
  }

  // Consecutive items with the same texture and clip go to the renderer as one call.
  void Emit(const DrawItem& item, const engine::Camera* camera) {
    // Items without geometry or with an empty clip end here, before Upload, so they neither cause
    // an upload nor keep their texture in the cache.
    if (!BuildVertices(item, camera)) return;
    const SDL_Rect clip = ClipOf(item, camera);
    if (clip.w <= 0 || clip.h <= 0) return;
    SDL_Texture* texture = Upload(item.texture);
    // The waiting batch must be drawn with its own texture and clip, so this comes before both are
    // replaced. Only neighbouring items are merged, which keeps the drawing order the list asks
    // for.
    if (!batchVertices.empty() && (texture != batchTexture || !SDL_RectEquals(&clip, &batchClip))) Flush();
    batchTexture = texture;
    batchClip = clip;
    // Indices count from the item's own first vertex: after two quads are waiting, base is 8 and
    // index 2 becomes 10.
    const int base = static_cast<int>(batchVertices.size());
    batchVertices.insert(batchVertices.end(), vertices.begin(), vertices.end());
    for (int index : indices) batchIndices.push_back(base + index);
    stats.frameTriangles += static_cast<long long>(indices.size() / 3);
  }

  // Draws the waiting triangles into the current render target and empties the batch. With nothing
  // waiting it leaves the renderer's clip untouched, so code that draws directly sets its own
  // clip.
  void Flush() {
    if (batchVertices.empty()) return;
    SDL_RenderSetClipRect(renderer, &batchClip);
    SDL_RenderGeometry(renderer, batchTexture, batchVertices.data(), static_cast<int>(batchVertices.size()),
                       batchIndices.data(), static_cast<int>(batchIndices.size()));
    batchVertices.clear();
    batchIndices.clear();
  }

  // The content texture of the innermost open mask, or null, which SDL takes as the window or the
  // off-screen surface.
  SDL_Texture* CurrentTarget() const { return openLayers == 0 ? nullptr : layerPool[openLayers - 1].content; }

  // Makes the layer's two targets match the output size, reusing them between frames and building
  // both again after a resize.
  bool EnsureLayer(Layer& layer) {
    if (layer.content && layer.width == width && layer.height == height) return true;
    SDL_DestroyTexture(layer.content);
    SDL_DestroyTexture(layer.mask);
    layer.content = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    layer.mask = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    layer.width = width;
    layer.height = height;
    if (!layer.content || !layer.mask) {
      engine::Log::Error("skiff-client: " + SdlError("cannot create a mask layer"));
      return false;
    }
    SDL_SetTextureBlendMode(layer.content, SDL_BLENDMODE_BLEND);
    SDL_SetTextureBlendMode(layer.mask, SDL_BLENDMODE_BLEND);
    return true;
  }

  // Switches to a target and makes it fully transparent. The flush comes first because the waiting
  // triangles belong to the target that is still set.
  void ClearTarget(SDL_Texture* target) {
    Flush();
    SDL_SetRenderTarget(renderer, target);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
    SDL_RenderClear(renderer);
  }

  // The mask's own pixels bound what its subtree can show.
  SDL_Rect MaskBounds(const DrawItem& item, const engine::Camera* camera) {
    if (!BuildVertices(item, camera)) return {0, 0, 0, 0};
    float x0 = vertices[0].position.x, x1 = x0, y0 = vertices[0].position.y, y1 = y0;
    for (const auto& v : vertices) {
      x0 = std::min(x0, v.position.x);
      x1 = std::max(x1, v.position.x);
      y0 = std::min(y0, v.position.y);
      y1 = std::max(y1, v.position.y);
    }
    const SDL_Rect box{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                       static_cast<int>(std::ceil(x1)) - static_cast<int>(std::floor(x0)),
                       static_cast<int>(std::ceil(y1)) - static_cast<int>(std::floor(y0))};
    return Intersect(box, ClipOf(item, camera));
  }

  // Opens a layer for the items up to the matching pop. A mask graphic that is itself visible is
  // emitted first, while the layer below is still the target; then the shape is drawn into the
  // mask texture.
  void PushMask(const DrawItem& item, const engine::Camera* camera) {
    if (item.colorWrite) Emit(item, camera);
    if (openLayers == static_cast<int>(layerPool.size())) layerPool.emplace_back();
    Layer& layer = layerPool[openLayers];
    if (!EnsureLayer(layer)) return;
    // Has to come before the mask is emitted, because it fills the shared vertex scratch and needs
    // the output size that EnsureLayer has just matched.
    layer.bounds = MaskBounds(item, camera);
    ++openLayers;
    ++stats.frameMaskLayers;
    ClearTarget(layer.mask);
    engine::DrawItem maskItem = item;
    maskItem.colorWrite = true;
    Emit(maskItem, camera);
    // Its flush draws the mask shape into the mask texture before the target changes, and the
    // items that follow land in the cleared content texture.
    ClearTarget(layer.content);
  }

  // Closes the innermost layer and blends its masked content onto the one below. The first flush
  // sends the last of the subtree's triangles into the content texture, which must be complete
  // before it is read back.
  void PopMask() {
    Flush();
    if (openLayers == 0) return;
    Layer& layer = layerPool[openLayers - 1];
    const SDL_Rect bounds = layer.bounds;
    // Lowered before the composition, so that CurrentTarget already names the parent's content or
    // the screen.
    --openLayers;
    // Nothing of the subtree can show through an empty mask, so the content is dropped and just
    // the target is put back.
    if (bounds.w <= 0 || bounds.h <= 0) {
      SDL_SetRenderTarget(renderer, CurrentTarget());
      return;
    }
    const std::size_t bytes = static_cast<std::size_t>(bounds.w) * static_cast<std::size_t>(bounds.h) * 4;
    contentPixels.resize(bytes);
    maskPixels.resize(bytes);
    SDL_SetRenderTarget(renderer, layer.mask);
    SDL_RenderReadPixels(renderer, &bounds, SDL_PIXELFORMAT_RGBA32, maskPixels.data(), bounds.w * 4);
    SDL_SetRenderTarget(renderer, layer.content);
    SDL_RenderReadPixels(renderer, &bounds, SDL_PIXELFORMAT_RGBA32, contentPixels.data(), bounds.w * 4);
    for (std::size_t i = 0; i < bytes; i += 4) {
      const unsigned a = contentPixels[i + 3];
      // Such a pixel is invisible whatever its colour, and the skip keeps the division below from
      // dividing by zero.
      if (a == 0) continue;
      // Blending onto transparent black has already multiplied the colour by alpha, and SDL's
      // blend mode would do so again when the result is copied. Dividing restores it: a channel of
      // 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128.
      for (int c = 0; c < 3; ++c)
        contentPixels[i + c] = static_cast<std::uint8_t>(std::min(255u, (contentPixels[i + c] * 255u + a / 2) / a));
      // Content alpha 128 under mask alpha 255 stays 128, and under mask alpha 0 becomes 0. Soft
      // mask edges thus fade the content instead of cutting it.
      contentPixels[i + 3] = static_cast<std::uint8_t>((a * maskPixels[i + 3] + 127u) / 255u);
    }
    // The texture is grown when the bounds do not fit and otherwise reused. It is made at least as
    // large as the output, so masks of different sizes do not each cause a new one.
    if (!composite || compositeWidth < bounds.w || compositeHeight < bounds.h) {
      if (composite) SDL_DestroyTexture(composite);
      compositeWidth = std::max(width, bounds.w);
      compositeHeight = std::max(height, bounds.h);
      composite = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, compositeWidth,
                                    compositeHeight);
      if (!composite) {
        engine::Log::Error("skiff-client: " + SdlError("cannot create the mask composition texture"));
        SDL_SetRenderTarget(renderer, CurrentTarget());
        return;
      }
      SDL_SetTextureBlendMode(composite, SDL_BLENDMODE_BLEND);
    }
    // The pixels fill the top-left corner of a texture that may be larger, and the same rectangle
    // is used for the copy, so leftovers from an earlier mask are not drawn.
    const SDL_Rect source{0, 0, bounds.w, bounds.h};
    SDL_UpdateTexture(composite, &source, contentPixels.data(), bounds.w * 4);
    SDL_SetRenderTarget(renderer, CurrentTarget());
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_RenderCopy(renderer, composite, &source, &bounds);
  }

  // Draws one camera's or canvas's list in order. At the end it closes masks the list left open
  // and flushes, so the caller finds the screen as the target and no waiting triangles.
  void DrawList(const std::vector<DrawItem>& list, const engine::Camera* camera) {
    scaledCanvas = nullptr;
    for (const DrawItem& item : list) {
      switch (item.kind) {
        case DrawKind::Draw:
          Emit(item, camera);
          break;
        case DrawKind::MaskPush:
          PushMask(item, camera);
          break;
        case DrawKind::MaskPop:
          PopMask();
          break;
      }
    }
    while (openLayers > 0) PopMask();
    Flush();
  }

  // The immediate GUI's record: boxes, buttons and windows as filled rectangles in its tint, and
  // every text (labels, captions, titles) from the glyph atlas, clipped to its rectangle.
  GuiTextCache guiTexts;

  // Native views over the game's UI: each its rectangle in its background colour, its caption at
  // the top centre in black or white, whichever stands out.
  static constexpr int kCaptionSize = 16;
  void DrawNativeViews() {
    const auto channel = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (const engine::NativeViewItem& view : engine::BuildNativeViewList()) {
      const engine::Rect& r = view.screenRect;
      // Turns the bottom-left based rectangle into one measured from the top: with height 600, a
      // view at y 50 that is 100 high starts at 600 - 150 = 450.
      const engine::Rect rect{r.x, static_cast<float>(height) - r.yMax(), r.width, r.height};
      const SDL_Rect clip =
          Intersect({static_cast<int>(std::lround(rect.x)), static_cast<int>(std::lround(rect.y)),
                     static_cast<int>(std::lround(rect.width)), static_cast<int>(std::lround(rect.height))},
                    OutputRect());
      if (clip.w <= 0 || clip.h <= 0) continue;
      SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
      SDL_RenderSetClipRect(renderer, &clip);
      const engine::Color& b = view.background;
      SDL_SetRenderDrawColor(renderer, channel(b.r), channel(b.g), channel(b.b), channel(b.a));
      SDL_RenderFillRect(renderer, &clip);
      // Weighs the channels by how bright they look to the eye. Yellow (1, 1, 0) gives 0.886 and
      // gets black text, pure blue gives 0.114 and gets white.
      const float luminance = 0.299f * b.r + 0.587f * b.g + 0.114f * b.b;
      const engine::Color ink = luminance > 0.5f ? engine::Color{0, 0, 0, 1} : engine::Color{1, 1, 1, 1};
      if (!view.caption.empty())
        DrawText(view.caption, {rect.x, rect.y + 4, rect.width, rect.height - 4}, kCaptionSize,
                 engine::TextAnchor::UpperCenter, ink, clip);
    }
  }

  // Draws the recorded items in their order, background first and text over it. Item rectangles
  // are already in output pixels from the top left, so nothing is flipped here.
  void DrawGui() {
    engine::Gui* gui = engine::Gui::Installed();
    if (gui == nullptr) {
      // Captions of native views use the same text cache, so it has to age even when no GUI is
      // installed.
      guiTexts.EndFrame();
      return;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    const auto channel = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (const engine::GuiDrawItem& item : gui->DrawRecord()) {
      // Brightness of the background under a white tint: a button becomes 0.35 * 255, about 89 per
      // channel, at alpha 217. Zero, as for a label, means no background.
      float shade = 0.0f;
      switch (item.kind) {
        case engine::GuiDrawItem::Kind::Box:
          shade = 0.2f;
          break;
        case engine::GuiDrawItem::Kind::Window:
          shade = 0.12f;
          break;
        case engine::GuiDrawItem::Kind::Button:
          shade = 0.35f;
          break;
        case engine::GuiDrawItem::Kind::Label:
          break;
        default:
          // Leaves the item out entirely, its text included.
          continue;
      }
      const SDL_Rect clip = Intersect({static_cast<int>(item.clip.x), static_cast<int>(item.clip.y),
                                       static_cast<int>(item.clip.width), static_cast<int>(item.clip.height)},
                                      OutputRect());
      if (clip.w <= 0 || clip.h <= 0) continue;
      if (shade > 0.0f) {
        SDL_RenderSetClipRect(renderer, &clip);
        SDL_SetRenderDrawColor(renderer, channel(shade * item.color.r), channel(shade * item.color.g),
                               channel(shade * item.color.b), channel(0.85f * item.color.a));
        const SDL_FRect rect{item.rect.x, item.rect.y, item.rect.width, item.rect.height};
        SDL_RenderFillRectF(renderer, &rect);
      }
      if (!item.text.empty()) DrawGuiText(item, clip);
    }
    guiTexts.EndFrame();
  }

  void DrawGuiText(const engine::GuiDrawItem& item, const SDL_Rect& clip) {
    // The item's tint multiplies the text colour channel by channel, alpha too, so a
    // half-transparent tint fades caption and background together.
    const engine::Color tint{item.textColor.r * item.color.r, item.textColor.g * item.color.g,
                             item.textColor.b * item.color.b, item.textColor.a * item.color.a};
    DrawText(item.text, item.rect, item.fontSize, TextPlaceOf(item), tint, clip);
  }

  // A text laid out in rect (output pixels, top-left origin), clipped to it and to clip.
  void DrawText(const std::string& text, const engine::Rect& rect, int fontSize, engine::TextAnchor place,
                const engine::Color& tint, const SDL_Rect& clip) {
    // The position is rounded down and the size up. An empty result returns before Lay, so a text
    // that is fully clipped is not marked as used and leaves the cache at the end of the frame.
    const SDL_Rect own =
        Intersect(clip, {static_cast<int>(std::floor(rect.x)), static_cast<int>(std::floor(rect.y)),
                         static_cast<int>(std::ceil(rect.width)), static_cast<int>(std::ceil(rect.height))});
    if (own.w <= 0 || own.h <= 0) return;
    const auto channel = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    const SDL_Color color{channel(tint.r), channel(tint.g), channel(tint.b), channel(tint.a)};
    // Glyphs go straight to SDL without joining the batch, so the batch must be empty here;
    // DrawList has flushed it by the time the native views and the GUI are drawn.
    for (const GuiTextCache::Run& run : guiTexts.Lay(text, rect.width, rect.height, fontSize, place)) {
      SDL_Texture* texture = Upload(run.texture);
      if (texture == nullptr || run.glyphs.empty()) continue;
      vertices.clear();
      indices.clear();
      for (const GuiTextCache::Glyph& g : run.glyphs) {
        const int first = static_cast<int>(vertices.size());
        const float x0 = rect.x + g.x0, x1 = rect.x + g.x1;
        const float y0 = rect.y + g.y0, y1 = rect.y + g.y1;
        vertices.push_back({{x0, y0}, color, {g.u0, g.v0}});
        vertices.push_back({{x1, y0}, color, {g.u1, g.v0}});
        vertices.push_back({{x1, y1}, color, {g.u1, g.v1}});
        vertices.push_back({{x0, y1}, color, {g.u0, g.v1}});
        // Two triangles per glyph that share the diagonal from the top-left to the bottom-right
        // corner.
        for (int i : {0, 1, 2, 2, 3, 0}) indices.push_back(first + i);
      }
      SDL_RenderSetClipRect(renderer, &own);
      SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                         static_cast<int>(indices.size()));
      stats.frameTriangles += static_cast<long long>(indices.size() / 3);
    }
  }

  // Draws one frame from back to front: camera passes with their vignettes, overlay canvases,
  // native views, then the immediate GUI. The size is brought up to date before the lists are
  // built, because the scale factors and projections behind them depend on the engine's screen.
  void DrawFrame(bool capture) {
    stats.frameUploads = 0;
    stats.frameTriangles = 0;
    stats.frameMaskLayers = 0;
    SyncOutputSize();
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    for (const engine::CameraPass& pass : engine::BuildCameraPasses()) {
      DrawList(pass.items, pass.camera);
      // A default item has no graphic, so ClipOf treats it as a world renderer and returns the
      // camera's viewport.
      if (pass.vignette.active) DrawVignette(pass.vignette, ClipOf(engine::DrawItem{}, pass.camera));
    }
    const std::vector<engine::Canvas*> roots = engine::Canvas::RootCanvasesTopFirst();
    // The list has the topmost canvas first, so it is walked backwards to paint the lowest one
    // first and let the others cover it.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
      if ((*it)->effectiveRenderMode() != engine::RenderMode::ScreenSpaceOverlay) continue;
      DrawList(engine::BuildCanvasDrawList(**it), nullptr);
    }
    SDL_SetRenderTarget(renderer, nullptr);
    DrawNativeViews();
    DrawGui();
    SDL_RenderSetClipRect(renderer, nullptr);
    // Read back before the present call, since SDL does not guarantee the back buffer's content
    // after it. The rows are tightly packed, as Pixels::At expects.
    if (capture) {
      captured.width = width;
      captured.height = height;
      captured.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
      if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, captured.rgba.data(), width * 4) != 0)
        engine::Log::Error("skiff-client: " + SdlError("cannot read the frame back"));
    }
    SDL_RenderPresent(renderer);
    // Counted before EvictUnused, whose ages are measured from this number.
    ++stats.frames;
    EvictUnused();
  }

  // Converts a mouse position in window points to the engine's screen in pixels, y upwards. In a
  // window of 400 by 300 points with 800 by 600 pixels, (100, 50) becomes x = 100.5 * 2 = 201 and
  // y = 600 - 50.5 * 2 = 499. The half aims at the middle of the point.
  engine::Vector2 WindowToScreen(float x, float y) const {
    int pointsW = width, pointsH = height;
    if (window) SDL_GetWindowSize(window, &pointsW, &pointsH);
    const float sx = pointsW > 0 ? static_cast<float>(width) / static_cast<float>(pointsW) : 1.0f;
    const float sy = pointsH > 0 ? static_cast<float>(height) / static_cast<float>(pointsH) : 1.0f;
    return {(x + 0.5f) * sx, static_cast<float>(height) - (y + 0.5f) * sy};
  }

  // Maps SDL's finger id to the smallest number not in use: with 0 and 2 taken, a new finger gets
  // 1. Without allocate an unknown finger gives -1, so a move or release whose press was not seen
  // is ignored.
  int FingerId(SDL_FingerID id, bool allocate) {
    if (auto it = fingers.find(id); it != fingers.end()) return it->second;
    if (!allocate) return -1;
    int free = 0;
    for (bool taken = true; taken; ++free) {
      taken = false;
      for (const auto& [_, used] : fingers) taken = taken || used == free;
      if (!taken) break;
    }
    fingers[id] = free;
    return free;
  }

  void HandleWindowEvent(const SDL_WindowEvent& e) {
    auto& engine = engine::Engine::Instance();
    switch (e.event) {
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        SyncOutputSize();
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        engine.SendApplicationFocus(true);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        engine.SendApplicationFocus(false);
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        // The flag stops a repeated minimise event from pausing twice, and below it keeps the
        // shown event of a window that was not minimised from sending a resume.
        if (!minimised) engine.SendApplicationPause(true);
        minimised = true;
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
        if (minimised) engine.SendApplicationPause(false);
        minimised = false;
        break;
      case SDL_WINDOWEVENT_CLOSE:
        closed = true;
        break;
      default:
        break;
    }
  }

  // Passes one SDL event on. The UI's event system takes positions with y upwards and the
  // immediate GUI with y downwards, so mouse events are converted to both. Either receiver may be
  // absent, so both pointers are tested before use.
  void HandleEvent(const SDL_Event& e) {
    engine::EventSystem* events = engine::EventSystem::current();
    engine::Gui* gui = engine::Gui::Installed();
    const auto pixelsDown = [&](float x, float y) {
      const engine::Vector2 p = WindowToScreen(x, y);
      return engine::Vector2{p.x, static_cast<float>(height) - p.y};
    };
    switch (e.type) {
      case SDL_QUIT:
        closed = true;
        break;
      case SDL_WINDOWEVENT:
        HandleWindowEvent(e.window);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // SDL also reports touches as mouse events under this id. They are dropped because the
        // finger events below already deliver the same touch.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        const engine::Vector2 p = WindowToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        const engine::Vector2 g = pixelsDown(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (events) down ? events->PointerDown(p) : events->PointerUp(p);
        if (gui) down ? gui->input().PointerDown(g.x, g.y) : gui->input().PointerUp(g.x, g.y);
        break;
      }
      case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        const engine::Vector2 p = WindowToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        const engine::Vector2 g = pixelsDown(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        if (events) events->PointerMove(p);
        if (gui) gui->input().PointerMove(g.x, g.y);
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID || events == nullptr) break;
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        // SDL marks a reversed ("natural") scroll direction here instead of changing the values,
        // so the sign is turned back to give the same meaning on each system.
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        events->Scroll(WindowToScreen(static_cast<float>(x), static_cast<float>(y)),
                       {e.wheel.preciseX * flip, e.wheel.preciseY * flip});
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (events == nullptr) break;
        const int id = FingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (id < 0) break;
        // Finger positions come as fractions of the window, so no point-to-pixel conversion is
        // needed: (0.25, 0.25) on 800 by 600 gives (200, 450).
        const engine::Vector2 p{e.tfinger.x * static_cast<float>(width),
                                (1.0f - e.tfinger.y) * static_cast<float>(height)};
        if (e.type == SDL_FINGERDOWN) {
          events->TouchDown(id, p);
        } else if (e.type == SDL_FINGERMOTION) {
          events->TouchMove(id, p);
        } else {
          events->TouchUp(id, p);
          // Erased after the release has been delivered, which frees the small number for the next
          // finger.
          fingers.erase(e.tfinger.fingerId);
        }
        break;
      }
      case SDL_KEYDOWN: {
        const SDL_Keycode sym = e.key.keysym.sym;
        // The device's back key is Escape on the desktop; the editing keys go to the selection.
        if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) engine::KeyInput::Inject(engine::KeyInput::kBackKeyCode);
        // Stands after the back key, so a game without an event system still receives that one.
        if (events == nullptr) break;
        const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        const bool control = (e.key.keysym.mod & KMOD_CTRL) != 0;
        std::optional<engine::KeyCode> key;
        switch (sym) {
          case SDLK_BACKSPACE:
            key = engine::KeyCode::Backspace;
            break;
          case SDLK_DELETE:
            key = engine::KeyCode::Delete;
            break;
          case SDLK_LEFT:
            key = engine::KeyCode::LeftArrow;
            break;
          case SDLK_RIGHT:
            key = engine::KeyCode::RightArrow;
            break;
          case SDLK_HOME:
            key = engine::KeyCode::Home;
            break;
          case SDLK_END:
            key = engine::KeyCode::End;
            break;
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
            key = engine::KeyCode::Return;
            break;
          case SDLK_ESCAPE:
            key = engine::KeyCode::Escape;
            break;
          // Without Control this key gives no KeyDown; the letter itself arrives as text input.
          case SDLK_a:
            if (control) key = engine::KeyCode::A;
            break;
          default:
            break;
        }
        if (key) events->KeyDown(*key, shift, control);
        break;
      }
      case SDL_TEXTINPUT:
        if (events != nullptr) events->TextInput(e.text.text);
        break;
      default:
        break;
    }
  }
};

// Constructor and destructor are defined here because unique_ptr can destroy Impl only where the
// type is complete.
Presenter::Presenter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Presenter::~Presenter() = default;

// Opens a visible window or throws PresenterError. Once impl holds the window, a later throw
// cleans up through ~Impl; before that, the video subsystem has to be released by hand.
std::unique_ptr<Presenter> Presenter::OpenWindow(int width, int height) {
  if (width <= 0 || height <= 0) throw PresenterError("the window needs a positive size");
  // SDL would fall back to a console or off-screen driver and "open" a window nobody sees.
  const auto set = [](const char* name) { return std::getenv(name) != nullptr && *std::getenv(name) != '\0'; };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
    throw PresenterError("cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw PresenterError(SdlError("cannot open a window"));
  auto impl = std::make_unique<Impl>();
  impl->window = SDL_CreateWindow("skiff-client", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!impl->window) {
    // The text is taken before the subsystem is shut down, since that may replace SDL's last
    // error.
    const std::string why = SdlError("cannot open a window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw PresenterError(why);
  }
  impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
  if (!impl->renderer) throw PresenterError(SdlError("cannot create the window's renderer"));
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(impl->renderer, &info);
  float dpi = 0.0f;
  // Passed on only when SDL knows a positive value; otherwise the engine keeps the DPI it has.
  if (SDL_GetDisplayDPI(SDL_GetWindowDisplayIndex(impl->window), &dpi, nullptr, nullptr) == 0 && dpi > 0.0f)
    engine::Screen::SetDpi(dpi);
  // Needed for the SDL_TEXTINPUT events that HandleEvent turns into typed text.
  SDL_StartTextInput();
  // Fills in width and height, still 0 here, from the real drawable size, which may differ from
  // the size asked for.
  impl->SyncOutputSize();
  engine::Log::Info("skiff-client: window open, " + std::to_string(impl->width) + "x" + std::to_string(impl->height) +
                    " pixels, video " +
                    std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "unknown") + ", renderer " +
                    (info.name ? info.name : "unknown"));
  return std::unique_ptr<Presenter>(new Presenter(std::move(impl)));
}

// Draws into memory with SDL's software renderer and starts no video subsystem, so it works
// without a display. With window left null, PumpEvents and SetVsync do nothing.
std::unique_ptr<Presenter> Presenter::OpenOffscreen(int width, int height) {
  if (width <= 0 || height <= 0) throw PresenterError("the off-screen target needs a positive size");
  auto impl = std::make_unique<Impl>();
  impl->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!impl->surface) throw PresenterError(SdlError("cannot create the off-screen target"));
  impl->renderer = SDL_CreateSoftwareRenderer(impl->surface);
  if (!impl->renderer) throw PresenterError(SdlError("cannot create the off-screen renderer"));
  // Set before SyncOutputSize, which has no window to ask and hands these values to the engine's
  // screen.
  impl->width = width;
  impl->height = height;
  impl->SyncOutputSize();
  return std::unique_ptr<Presenter>(new Presenter(std::move(impl)));
}

// Handles the waiting events and returns false once the user has asked to close. The queue is
// drained fully even then, so events after the close request are still delivered.
bool Presenter::PumpEvents() {
  if (!impl_->window) return true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) impl_->HandleEvent(e);
  return !impl_->closed;
}

void Presenter::DrawFrame(bool capture) { impl_->DrawFrame(capture); }

void Presenter::SetVsync(bool on) {
  // Asking for the current state again returns early, so a caller may pass its setting every
  // frame.
  if (!impl_->window || impl_->vsync == on) return;
  impl_->vsync = on;
  SDL_RenderSetVSync(impl_->renderer, on ? 1 : 0);
}

// The frame of the last DrawFrame(true), empty before the first. The reference stays valid as long
// as the presenter, but the next capture overwrites its content.
const Pixels& Presenter::LastFrame() const { return impl_->captured; }

// Saves the last captured frame, and throws PresenterError when there is none or the file cannot
// be written. On both write failures the partial file is removed, and the final path is not
// touched until the rename.
void Presenter::WritePng(const std::string& path) const {
  const Pixels& frame = impl_->captured;
  if (frame.rgba.empty()) throw PresenterError("no frame was captured for " + path);
  // Written beside and renamed, so a reader never takes a half-written file for the frame.
  const std::string part = path + ".part";
  if (!stbi_write_png(part.c_str(), frame.width, frame.height, 4, frame.rgba.data(), frame.width * 4)) {
    std::remove(part.c_str());
    throw PresenterError("cannot write the PNG file " + path);
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    throw PresenterError("cannot write the PNG file " + path);
  }
}

// Counters of the frame drawn last and running totals, as a live reference: DrawFrame resets the
// per-frame ones when it starts.
const PresenterStats& Presenter::stats() const { return impl_->stats; }
bool Presenter::isWindow() const { return impl_->window != nullptr; }
int Presenter::width() const { return impl_->width; }
int Presenter::height() const { return impl_->height; }

}  // namespace skiff::client
