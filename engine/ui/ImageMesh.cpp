// The meshes of images and raw images (Graphic.h says what each mode draws). All sizes here are
// in the graphic's own units (canvas units): sprite pixels are divided by pixelsPerUnit first.
#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/bundle/Assets.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RawImage.h"

namespace skiff::engine {

namespace {
// Beyond this many tiles a tiled image grows its tiles instead: the mesh stays drawable.
constexpr float kMostTiles = 16384.0f;

Vector2 Lerp(Vector2 a, Vector2 b, Vector2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }

// Borders (left, bottom, right, top) shrunk, per axis, so that both fit into size.
Vector4 FitBorders(Vector4 border, Vector2 size) {
  const float horizontal = border.x + border.z;
  if (horizontal > 0 && horizontal > size.x) {
    const float scale = std::max(size.x, 0.0f) / horizontal;
    border.x *= scale;
    border.z *= scale;
  }
  const float vertical = border.y + border.w;
  if (vertical > 0 && vertical > size.y) {
    const float scale = std::max(size.y, 0.0f) / vertical;
    border.y *= scale;
    border.w *= scale;
  }
  return border;
}

// Repeats a tile of the texture part uv (xMin, yMin, xMax, yMax) over area from its lower-left,
// cutting the last column and row (and their texture coordinates). A tile size of 0 or less
// means one tile across that axis.
void AddTiles(MeshBuilder& builder, const Rect& area, Vector4 uv, Vector2 tile, Color32 color) {
  // Written so that NaN sizes fail too: nothing is drawn rather than a count cast from NaN.
  if (!(area.width > 0) || !(area.height > 0) || !std::isfinite(area.width) || !std::isfinite(area.height)) return;
  if (!(tile.x > 0) || tile.x > area.width) tile.x = area.width;
  if (!(tile.y > 0) || tile.y > area.height) tile.y = area.height;
  auto count = [&] { return std::ceil(area.width / tile.x) * std::ceil(area.height / tile.y); };
  if (count() > kMostTiles) tile = tile * std::sqrt(count() / kMostTiles);
  while (count() > kMostTiles) tile = tile * 1.25f;  // the cut last row and column count too
  const int columns = static_cast<int>(std::ceil(area.width / tile.x - 1e-4f));
  const int rows = static_cast<int>(std::ceil(area.height / tile.y - 1e-4f));
  builder.Reserve(static_cast<std::size_t>(columns * rows) * 4, static_cast<std::size_t>(columns * rows) * 6);
  for (int j = 0; j < rows; ++j) {
    const float y0 = area.y + j * tile.y, y1 = std::min(y0 + tile.y, area.yMax());
    const float v1 = uv.y + (uv.w - uv.y) * (y1 - y0) / tile.y;
    for (int i = 0; i < columns; ++i) {
      const float x0 = area.x + i * tile.x, x1 = std::min(x0 + tile.x, area.xMax());
      const float u1 = uv.x + (uv.z - uv.x) * (x1 - x0) / tile.x;
      builder.AddQuad({x0, y0}, {x1, y1}, {uv.x, uv.y}, {u1, v1}, color);
    }
  }
}

float Cross(Vector2 a, Vector2 b) { return a.x * b.y - a.y * b.x; }

// The part of a convex polygon on the left of the line through c along direction d (or on it).
int ClipLeftOf(const Vector2* in, int count, Vector2 c, Vector2 d, Vector2* out) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const Vector2 p = in[i], q = in[(i + 1) % count];
    const float sp = Cross(d, p - c), sq = Cross(d, q - c);
    if (sp >= 0) out[n++] = p;
    if ((sp >= 0) != (sq >= 0)) out[n++] = p + (q - p) * (sp / (sp - sq));
  }
  return n;
}

float PolygonArea(const Vector2* p, int count) {
  float twice = 0;
  for (int i = 0; i < count; ++i) twice += Cross(p[i], p[(i + 1) % count]);
  return std::fabs(twice) * 0.5f;
}

struct Sweep {
  Vector2 centre;        // in the unit square
  float startDegrees;    // where the fill starts
  float totalDegrees;    // what amount 1 covers
  float counterDegrees;  // the start when not clockwise
};

Sweep RadialSweep(FillMethod method, int origin, bool clockwise) {
  // Each span starts (counter-clockwise) at `from`; clockwise fills start at its far end.
  struct Span {
    Vector2 centre;
    float from;
  };
  Span span;
  float total = 360;
  switch (method) {
    case FillMethod::Radial90: {
      static constexpr Span corners[] = {{{0, 0}, 0}, {{0, 1}, -90}, {{1, 1}, 180}, {{1, 0}, 90}};
      span = corners[std::clamp(origin, 0, 3)];
      total = 90;
      break;
    }
    case FillMethod::Radial180: {
      static constexpr Span edges[] = {{{0.5f, 0}, 0}, {{0, 0.5f}, -90}, {{0.5f, 1}, 180}, {{1, 0.5f}, 90}};
      span = edges[std::clamp(origin, 0, 3)];
      total = 180;
      break;
    }
    default: {
      static constexpr float starts[] = {-90, 0, 90, 180};
      const float start = starts[std::clamp(origin, 0, 3)];
      return {{0.5f, 0.5f}, start, 360, start};
    }
  }
  return {span.centre, clockwise ? span.from + total : span.from, total, span.from};
}

// The filled part of the unit square as convex pieces of at most a quarter turn each.
void AddRadial(MeshBuilder& builder, const Rect& quad, Vector4 uv, FillMethod method, int origin, bool clockwise,
               float amount, Color32 color) {
  const Sweep sweep = RadialSweep(method, origin, clockwise);
  const float degrees = sweep.totalDegrees * amount;
  const float low = clockwise ? sweep.startDegrees - degrees : sweep.startDegrees;
  const int pieces = std::max(1, static_cast<int>(std::ceil(degrees / 90.0f - 1e-4f)));
  const float step = degrees / static_cast<float>(pieces);
  for (int k = 0; k < pieces; ++k) {
    const float a0 = (low + k * step) * Mathf::Deg2Rad, a1 = (low + (k + 1) * step) * Mathf::Deg2Rad;
    Vector2 square[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    Vector2 half[8], piece[12];
    const int n = ClipLeftOf(square, 4, sweep.centre, {std::cos(a0), std::sin(a0)}, half);
    // Right of the end ray: left of the ray pointing back along it.
    const int m = ClipLeftOf(half, n, sweep.centre, {-std::cos(a1), -std::sin(a1)}, piece);
    if (m < 3 || PolygonArea(piece, m) < 1e-6f) continue;
    Vector2 positions[12], uvs[12];
    for (int i = 0; i < m; ++i) {
      positions[i] = Lerp(quad.position(), {quad.xMax(), quad.yMax()}, piece[i]);
      uvs[i] = Lerp({uv.x, uv.y}, {uv.z, uv.w}, piece[i]);
    }
    builder.AddConvexPolygon(positions, uvs, m, color);
  }
}
}  // namespace

const Texture* Image::mainTexture() const { return sprite ? sprite->texture().get() : nullptr; }

bool Image::hasBorder() const { return sprite && !(sprite->border() == Vector4{}); }

float Image::pixelsPerUnit() const { return PixelsPerUnitFor(ReferencePixelsPerUnitOf(*this)); }

float Image::PixelsPerUnitFor(float referencePixelsPerUnit) const {
  const float spritePixels = sprite ? sprite->pixelsPerUnit() : 100.0f;
  const float reference = referencePixelsPerUnit > 0 ? referencePixelsPerUnit : 100.0f;
  return spritePixels / reference * std::max(0.01f, pixelsPerUnitMultiplier);
}

void Image::DescribeMesh(MeshInputs& inputs) const {
  inputs.source = sprite.get();
  inputs.texture = mainTexture();
  inputs.values[0] = fillAmount;
  inputs.values[1] = PixelsPerUnitFor(referencePixelsPerUnit());
  inputs.modes[0] = static_cast<int>(type);
  inputs.modes[1] = static_cast<int>(fillMethod);
  inputs.modes[2] = fillOrigin;
  inputs.modes[3] = (preserveAspect ? 1 : 0) | (fillCenter ? 2 : 0) | (fillClockwise ? 4 : 0);
}

Rect Image::DrawingRect(const Rect& rect) const {
  const Vector4 pad = sprite->padding();
  const Vector2 size = sprite->rect().size();
  const Vector2 full{size.x + pad.x + pad.z, size.y + pad.y + pad.w};
  if (full.x <= 0 || full.y <= 0) return rect;
  Rect r = rect;
  if (preserveAspect) {
    // The pivot sits at the origin of the graphic's own coordinates.
    const Vector2 pivot{r.width != 0 ? -r.x / r.width : 0.5f, r.height != 0 ? -r.y / r.height : 0.5f};
    const float spriteRatio = full.x / full.y;
    if (r.height > 0 && spriteRatio > r.width / r.height) {
      const float height = r.width / spriteRatio;
      r.y += (r.height - height) * pivot.y;
      r.height = height;
    } else {
      const float width = r.height * spriteRatio;
      r.x += (r.width - width) * pivot.x;
      r.width = width;
    }
  }
  return Rect::MinMaxRect(r.x + r.width * pad.x / full.x, r.y + r.height * pad.y / full.y,
                          r.x + r.width * (full.x - pad.z) / full.x, r.y + r.height * (full.y - pad.w) / full.y);
}

void Image::OnPopulateMesh(MeshBuilder& builder, const Rect& rect) {
  if (!sprite) return Graphic::OnPopulateMesh(builder, rect);
  const Color32 tint = Color32::From(color);
  const Vector4 outer = sprite->outerUV();
  switch (type) {
    case ImageType::Sliced:
      if (hasBorder()) return AddSliced(builder, rect, tint);
      break;
    case ImageType::Tiled:
      return AddTiled(builder, rect, tint);
    case ImageType::Filled:
      return AddFilled(builder, DrawingRect(rect), outer, tint);
    case ImageType::Simple:
      break;
  }
  const Rect quad = DrawingRect(rect);
  builder.AddQuad(quad.position(), {quad.xMax(), quad.yMax()}, {outer.x, outer.y}, {outer.z, outer.w}, tint);
}

void Image::AddSliced(MeshBuilder& builder, const Rect& rect, Color32 tint) const {
  const float ppu = PixelsPerUnitFor(referencePixelsPerUnit());
  const Vector4 pad = sprite->padding() / ppu;
  const Rect area = Rect::MinMaxRect(rect.x + pad.x, rect.y + pad.y, rect.xMax() - pad.z, rect.yMax() - pad.w);
  const Vector4 border = FitBorders(sprite->border() / ppu, area.size());
  const Vector4 outer = sprite->outerUV(), inner = sprite->innerUV();
  const float xs[4] = {area.x, area.x + border.x, area.xMax() - border.z, area.xMax()};
  const float ys[4] = {area.y, area.y + border.y, area.yMax() - border.w, area.yMax()};
  const float us[4] = {outer.x, inner.x, inner.z, outer.z};
  const float vs[4] = {outer.y, inner.y, inner.w, outer.w};
  builder.Reserve(36, 54);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (i == 1 && j == 1 && !fillCenter) continue;
      builder.AddQuad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, {us[i], vs[j]}, {us[i + 1], vs[j + 1]}, tint);
    }
}

void Image::AddTiled(MeshBuilder& builder, const Rect& rect, Color32 tint) const {
  const float ppu = PixelsPerUnitFor(referencePixelsPerUnit());
  const Vector4 spriteBorder = sprite->border();
  const Vector2 size = sprite->rect().size();
  const Vector2 tile{(size.x - spriteBorder.x - spriteBorder.z) / ppu,
                     (size.y - spriteBorder.y - spriteBorder.w) / ppu};
  const Vector4 border = FitBorders(spriteBorder / ppu, rect.size());
  const Vector4 outer = sprite->outerUV(), inner = sprite->innerUV();
  const float xs[4] = {rect.x, rect.x + border.x, rect.xMax() - border.z, rect.xMax()};
  const float ys[4] = {rect.y, rect.y + border.y, rect.yMax() - border.w, rect.yMax()};
  const float us[4] = {outer.x, inner.x, inner.z, outer.z};
  const float vs[4] = {outer.y, inner.y, inner.w, outer.w};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      if (i == 1 && j == 1 && !fillCenter) continue;
      // The middle column and row repeat; corners and the other way along an edge do not.
      const Vector2 repeat{i == 1 ? tile.x : 0.0f, j == 1 ? tile.y : 0.0f};
      AddTiles(builder, Rect::MinMaxRect(xs[i], ys[j], xs[i + 1], ys[j + 1]), {us[i], vs[j], us[i + 1], vs[j + 1]},
               repeat, tint);
    }
}

void Image::AddFilled(MeshBuilder& builder, const Rect& quad, Vector4 uv, Color32 tint) const {
  const float amount = Mathf::Clamp01(fillAmount);
  if (!(amount > 0)) return;  // NaN too
  if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
    const bool horizontal = fillMethod == FillMethod::Horizontal;
    // The shown band as fractions of the quad, from the origin's side.
    const float from = fillOrigin == 1 ? 1 - amount : 0, to = fillOrigin == 1 ? 1 : amount;
    const Vector2 t0 = horizontal ? Vector2{from, 0} : Vector2{0, from};
    const Vector2 t1 = horizontal ? Vector2{to, 1} : Vector2{1, to};
    const Vector2 lo{quad.x, quad.y}, hi{quad.xMax(), quad.yMax()}, uvLo{uv.x, uv.y}, uvHi{uv.z, uv.w};
    builder.AddQuad(Lerp(lo, hi, t0), Lerp(lo, hi, t1), Lerp(uvLo, uvHi, t0), Lerp(uvLo, uvHi, t1), tint);
    return;
  }
  if (amount >= 1) {
    builder.AddQuad(quad.position(), {quad.xMax(), quad.yMax()}, {uv.x, uv.y}, {uv.z, uv.w}, tint);
    return;
  }
  AddRadial(builder, quad, uv, fillMethod, fillOrigin, fillClockwise, amount, tint);
}

const Texture* RawImage::mainTexture() const { return texture_.get(); }

void RawImage::DescribeMesh(MeshInputs& inputs) const {
  inputs.source = texture_.get();
  inputs.texture = texture_.get();
  inputs.values[0] = uvRect.x;
  inputs.values[1] = uvRect.y;
  inputs.values[2] = uvRect.width;
  inputs.values[3] = uvRect.height;
}

void RawImage::OnPopulateMesh(MeshBuilder& builder, const Rect& rect) {
  builder.AddQuad(rect.position(), {rect.xMax(), rect.yMax()}, uvRect.position(), {uvRect.xMax(), uvRect.yMax()},
                  Color32::From(color));
}

}  // namespace skiff::engine
