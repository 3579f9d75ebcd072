// AtlasPacker: the sprites of one atlas folder become a few page images.
//
// Sprites are placed in the caller's order (the content build gives them in byte order of their
// record keys) by stb_rect_pack's skyline packer, each taking its size plus `padding` pixels to
// its right and above, so two sprites never come closer than `padding`. A page is filled as far
// as it goes at `pageSize` square; what does not fit opens the next page. Each page is then cut
// down to the smallest power-of-two width and height that still hold what it got. The packer
// keeps no state and its order is fixed, so the same sprites give the same pages, byte for byte.
// Pixels are copied as they are (no trimming, no scaling); the rest of a page is transparent.
//
// The side file of an image ("Frame.png.meta") says how it is cut as a sprite. Lines of
// "name: value"; blank lines and lines starting with "#" are skipped:
//   importer: sprite          the only importer there is (optional)
//   pivot: X Y                pivot in 0..1 of the sprite, from its lower-left corner (0.5 0.5)
//   border: L B R T           nine-slice border in pixels: left, bottom, right, top (0 0 0 0)
//   pixelsPerUnit: N          pixels per world unit, above zero (100)
// An unknown name or a value of the wrong shape is refused, naming the file and the line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/build/BundleBuilder.h"
#include "engine/Math.h"
#include "engine/texture/Texture.h"

namespace skiff::content {

struct SpriteMeta {
  engine::Vector2 pivot{0.5f, 0.5f};
  engine::Vector4 border{};  // left, bottom, right, top
  float pixelsPerUnit = 100.0f;
};

// The side file of `imageFile` (its name + ".meta"), defaults when there is none; `label` names
// the image in messages. Throws ContentBuildError.
SpriteMeta ReadSpriteMeta(const std::filesystem::path& imageFile, const std::string& label);
// The same from the side file's text.
SpriteMeta ParseSpriteMeta(const std::string& text, const std::string& metaLabel);

struct AtlasLayout {
  int pageSize = 2048;  // a power of two
  int padding = 2;      // pixels kept free between sprites
};

struct AtlasSpriteInput {
  std::string label;  // how messages name it (its project path)
  const engine::Texture* image = nullptr;
};

// Where one sprite went: its page and its rectangle there, top-left corner, top row first.
struct AtlasPlacement {
  int page = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct AtlasPage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // top row first
};

struct PackedAtlas {
  std::vector<AtlasPage> pages;
  std::vector<AtlasPlacement> placements;  // one per input, in input order
};

// Throws ContentBuildError naming the sprite larger than a page.
PackedAtlas PackAtlas(const std::vector<AtlasSpriteInput>& sprites, const AtlasLayout& layout);

// A page as PNG bytes (stb_image_write: the same pixels give the same bytes).
std::vector<std::uint8_t> EncodePng(const AtlasPage& page);

}  // namespace skiff::content
