// Sections: side files | packing | PNG pages.
#include "assets/build/AtlasPacker.h"

#include <stb/stb_image_write.h>
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace skiff::content {

namespace fs = std::filesystem;

namespace {

// Reads the settings beside an image, lays sprites out on as few or as many pages as they need and
// turns a finished page into PNG bytes. ReadSpriteMeta finds the side file and passes its text to
// ParseSpriteMeta, which is strict and names the line of an error. PackAtlas works in two passes:
// it first places the sprites page by page, then copies pixels once the page sizes are final.
// EncodePng takes one such page and relies on its width and height matching its pixel buffer.
// Problems surface as ContentBuildError.
std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Exactly `count` numbers separated by blanks, or nothing.
bool ReadNumbers(const std::string& value, std::size_t count, std::vector<float>& out) {
  std::istringstream in(value);
  out.clear();
  float number = 0;
  while (in >> number) out.push_back(number);
  // The loop ends at the first thing that is not a number. Reaching the end of the text tells a
  // clean finish from a stop at stray text: "2 3 x" halts at the x and is refused though two
  // numbers were read.
  return in.eof() && out.size() == count;
}

// Rounds up and leaves powers of two as they are: 300 gives 512, 256 gives 256, and anything up to
// 1 gives 1.
int NextPowerOfTwo(int value) {
  int power = 1;
  while (power < value) power *= 2;
  return power;
}

}  // namespace

// -------------------------------------------------------------------------------- side files

SpriteMeta ParseSpriteMeta(const std::string& text, const std::string& metaLabel) {
  // Starts from the defaults, so settings that are not mentioned keep them. A setting given twice
  // takes the later line.
  SpriteMeta meta;
  std::istringstream lines(text);
  std::string line;
  std::vector<float> numbers;
  // Blank lines and remarks are counted too, so the number in a message is the one an editor
  // shows.
  for (int number = 1; std::getline(lines, line); ++number) {
    line = Trim(line);
    // A # starts a remark only at the beginning of a line; after a value it makes the number list
    // invalid.
    if (line.empty() || line.front() == '#') continue;
    const std::string where = metaLabel + " line " + std::to_string(number) + ": ";
    const auto colon = line.find(':');
    if (colon == std::string::npos) throw ContentBuildError(where + "expected \"name: value\", got \"" + line + "\"");
    const std::string name = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    if (name == "importer") {
      if (value != "sprite") throw ContentBuildError(where + "importer \"" + value + "\" is not known (sprite)");
    } else if (name == "pivot") {
      if (!ReadNumbers(value, 2, numbers)) throw ContentBuildError(where + "pivot is two numbers, X Y");
      meta.pivot = {numbers[0], numbers[1]};
    } else if (name == "border") {
      if (!ReadNumbers(value, 4, numbers) || std::any_of(numbers.begin(), numbers.end(), [](float n) { return n < 0; }))
        throw ContentBuildError(where + "border is four pixel counts not below 0, left bottom right top");
      meta.border = {numbers[0], numbers[1], numbers[2], numbers[3]};
    } else if (name == "pixelsPerUnit") {
      if (!ReadNumbers(value, 1, numbers) || !(numbers[0] > 0))
        throw ContentBuildError(where + "pixelsPerUnit is one number above 0");
      meta.pixelsPerUnit = numbers[0];
    } else {
      throw ContentBuildError(where + "unknown setting \"" + name + "\" (importer, pivot, border, pixelsPerUnit)");
    }
  }
  return meta;
}

SpriteMeta ReadSpriteMeta(const fs::path& imageFile, const std::string& label) {
  fs::path metaFile = imageFile;
  // Appends to the full name, so "icon.png" looks for "icon.png.meta" and images that differ only
  // in extension have separate settings.
  metaFile += ".meta";
  std::error_code ec;
  // An image without a side file is normal and gets the default settings.
  if (!fs::is_regular_file(metaFile, ec)) return {};
  std::ifstream in(metaFile, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) throw ContentBuildError(label + ".meta: cannot be read");
  return ParseSpriteMeta(text.str(), label + ".meta");
}

// ----------------------------------------------------------------------------------- packing

PackedAtlas PackAtlas(const std::vector<AtlasSpriteInput>& sprites, const AtlasLayout& layout) {
  // Checked before any packing, because a sprite larger than a page could never be placed and
  // would stay in the waiting list.
  const int side = layout.pageSize;
  for (const auto& sprite : sprites) {
    if (sprite.image->width() > side || sprite.image->height() > side)
      throw ContentBuildError(sprite.label + ": " + std::to_string(sprite.image->width()) + "x" +
                              std::to_string(sprite.image->height()) + " is larger than an atlas page (" +
                              std::to_string(side) + "x" + std::to_string(side) + ")");
  }
  PackedAtlas atlas;
  atlas.placements.resize(sprites.size());
  // Holds indices into sprites that have no page yet. Placements are written by that index, so
  // they line up with the input whatever page a sprite lands on. No sprites means no pages.
  std::vector<std::size_t> waiting(sprites.size());
  for (std::size_t i = 0; i < waiting.size(); ++i) waiting[i] = i;
  // The padding of a sprite at the far edge falls outside the page: the target is that much larger.
  const int target = side + layout.padding;
  // One node for each pixel of target width lets stb_rect_pack place at single-pixel steps; with
  // fewer it would round widths up.
  std::vector<stbrp_node> nodes(static_cast<std::size_t>(target));
  while (!waiting.empty()) {
    std::vector<stbrp_rect> rects(waiting.size());
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      const auto* image = sprites[waiting[i]].image;
      // With pages of 2048 and padding 2 the target is 2050. A sprite 2048 wide asks for 2050 and
      // fits exactly, and no sprite's own pixels can pass 2048.
      rects[i] =
          stbrp_rect{static_cast<int>(i), image->width() + layout.padding, image->height() + layout.padding, 0, 0, 0};
    }
    stbrp_context context;
    stbrp_init_target(&context, target, target, nodes.data(), static_cast<int>(nodes.size()));
    stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()));
    const int page = static_cast<int>(atlas.pages.size());
    // The reference is good for this round only: the next emplace_back may move the pages.
    AtlasPage& current = atlas.pages.emplace_back();
    std::vector<std::size_t> left;
    for (const auto& rect : rects) {
      // rect.id is a position in waiting, not in sprites, so it takes this step to reach the
      // sprite.
      const std::size_t index = waiting[static_cast<std::size_t>(rect.id)];
      if (!rect.was_packed) {
        left.push_back(index);
        continue;
      }
      const auto* image = sprites[index].image;
      atlas.placements[index] = {page, rect.x, rect.y, image->width(), image->height()};
      current.width = std::max(current.width, rect.x + image->width());
      current.height = std::max(current.height, rect.y + image->height());
    }
    // Every sprite fits an empty page, so a page that took none would loop for ever.
    if (left.size() == waiting.size()) throw ContentBuildError("atlas packing made no progress");
    // Keeps the sprites left over in input order, so the next page is packed from a repeatable
    // sequence.
    std::sort(left.begin(), left.end());
    waiting = std::move(left);
    // The page shrinks to what was used: content of 700x300 gives 1024x512. With a page size that
    // is a power of two, rounding up cannot exceed it.
    current.width = NextPowerOfTwo(std::max(current.width, 1));
    current.height = NextPowerOfTwo(std::max(current.height, 1));
    // Zeros make padding and unused space fully transparent. The buffer needs the rounded size, as
    // the copy below computes its offsets from the final width.
    current.rgba.assign(static_cast<std::size_t>(current.width) * current.height * 4, 0);
  }
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    const auto& place = atlas.placements[i];
    auto& page = atlas.pages[static_cast<std::size_t>(place.page)];
    const auto& source = sprites[i].image->pixels();
    // Rows are copied whole, which needs source pixels stored as four bytes each with no gap
    // between rows.
    const std::size_t row = static_cast<std::size_t>(place.width) * 4;
    for (int y = 0; y < place.height; ++y) {
      // For a sprite at 10,5 on a page 256 wide, the first row starts at (5 * 256 + 10) * 4 = 5160
      // bytes.
      const std::size_t to = (static_cast<std::size_t>(place.y + y) * page.width + place.x) * 4;
      std::memcpy(page.rgba.data() + to, source.data() + static_cast<std::size_t>(y) * row, row);
    }
  }
  return atlas;
}

// -------------------------------------------------------------------------------- PNG pages

std::vector<std::uint8_t> EncodePng(const AtlasPage& page) {
  std::vector<std::uint8_t> bytes;
  // The lambda captures nothing so that it converts to the plain function pointer stb expects; the
  // output vector travels through the context pointer instead.
  const auto append = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), first, first + size);
  };
  // The last argument is the length of a row in bytes, four per pixel without gaps. A result of 0
  // means failure, and the bytes gathered so far are dropped with the exception.
  if (!stbi_write_png_to_func(append, &bytes, page.width, page.height, 4, page.rgba.data(), page.width * 4))
    throw ContentBuildError("an atlas page could not be encoded as PNG");
  return bytes;
}

}  // namespace skiff::content
