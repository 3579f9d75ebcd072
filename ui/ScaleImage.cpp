/*
 * Builds the sprite's nine-quad mesh and answers alpha hit tests against the same geometry.
 * ComputeGrid is shared by both paths: OnPopulateMesh pairs its edges with the sprite's uv lines,
 * and IsRaycastLocationValid carries a point back through them to a texel. A change to the grid
 * therefore moves the picture and its clickable area together. DescribeMesh reports the values
 * that shape the mesh, so it has to follow whatever ComputeGrid reads.
 */
#include "ui/ScaleImage.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/bundle/Assets.h"
#include "engine/texture/Texture.h"
#include "engine/ui/RectTransform.h"

namespace skiff::ui {

using engine::Rect;
using engine::Vector2;
using engine::Vector4;

namespace {

// Both borders of an axis scaled down together when they do not fit its size.
void FitBorders(float& low, float& high, float size) {
  const float sum = low + high;
  // Borders of 30 and 10 on a size of 20 become 15 and 5, keeping their proportion. The zero test
  // matters for a borderless axis with a negative size, which would otherwise divide by zero.
  if (sum != 0 && sum > size) {
    const float scale = size / sum;
    low *= scale;
    high *= scale;
  }
}

// Alpha (0..1) of a texel, clamped to the texture.
float AlphaAt(const engine::Texture& texture, int x, int y) {
  // SampleAlpha asks for neighbours one texel outside the texture at its edges; they repeat the
  // edge texel. The texture must be at least 1 by 1, or the clamp range is inverted; the hit test
  // checks this first.
  x = std::clamp(x, 0, texture.width() - 1);
  y = std::clamp(y, 0, texture.height() - 1);
  return float(texture.GetPixel(x, y) & 0xFF) / 255.0f;
}

// Bilinear alpha at a texture coordinate (0..1), texel centres at half pixels.
float SampleAlpha(const engine::Texture& texture, float u, float v) {
  // With a width of 4, u = 0.5 gives 1.5, an even mix of texels 1 and 2.
  const float px = u * float(texture.width()) - 0.5f;
  const float py = v * float(texture.height()) - 0.5f;
  // Floor, not a plain cast: at u = 0 the position is -0.5, and truncating to 0 would give a
  // negative weight. Floor gives -1 with weight 0.5, and both neighbours clamp to texel 0.
  const int x0 = int(std::floor(px));
  const int y0 = int(std::floor(py));
  const float fx = px - float(x0);
  const float fy = py - float(y0);
  const float bottom = AlphaAt(texture, x0, y0) * (1 - fx) + AlphaAt(texture, x0 + 1, y0) * fx;
  const float top = AlphaAt(texture, x0, y0 + 1) * (1 - fx) + AlphaAt(texture, x0 + 1, y0 + 1) * fx;
  return bottom * (1 - fy) + top * fy;
}

// A coordinate inside the grid's edges e, placed at the same fraction of its column's pixels p.
float ThroughGrid(float c, const float (&e)[4], const float (&p)[4]) {
  // The search stops at column 2, so e[i + 1] stays inside the four edges. With e = {0, 20, 60,
  // 100} and p = {0, 10, 50, 60}, c = 80 falls halfway through column 2 and returns 55.
  int i = 0;
  while (i < 2 && c > e[i + 1]) ++i;
  const float span = e[i + 1] - e[i];
  // A column of no width has no fraction to take, so it maps to its first pixel.
  const float t = span != 0 ? (c - e[i]) / span : 0.0f;
  return p[i] + (p[i + 1] - p[i]) * t;
}

}  // namespace

void ScaleImage::SetPixelsPerUnitMultiplier(float value) {
  pixelsPerUnitMultiplier = std::max(0.01f, value);
  SetVerticesDirty();
}

float ScaleImage::pixelsPerUnit() const {
  const auto& active = activeSprite();
  const float reference = engine::ReferencePixelsPerUnitOf(*this);
  // A sprite of 200 pixels per unit on a reference of 100 gives 2, so 64 of its pixels cover 32
  // units. A reference of zero or less counts as 100, which also keeps it out of the division.
  return (active ? active->pixelsPerUnit() : 100.0f) / (reference > 0 ? reference : 100.0f);
}

const engine::Texture* ScaleImage::mainTexture() const {
  const auto& active = activeSprite();
  return active ? active->texture().get() : nullptr;
}

void ScaleImage::SetNativeSize(float scale) {
  const auto& active = activeSprite();
  if (!active) return;
  const float p = pixelsPerUnit();
  auto& rt = rectTransform();
  // With both anchors at one point sizeDelta is the size itself; with stretched anchors it would
  // be added to the parent's span.
  rt.anchorMax = rt.anchorMin;
  rt.sizeDelta = {active->rect().width / p * scale, active->rect().height / p * scale};
  SetAllDirty();
}

float ScaleImage::preferredWidth() const {
  const auto& active = activeSprite();
  // Only the left and right borders count here, not the sprite's full width.
  return active ? (active->border().x + active->border().z) / pixelsPerUnit() : 0.0f;
}

float ScaleImage::preferredHeight() const {
  const auto& active = activeSprite();
  return active ? (active->border().y + active->border().w) / pixelsPerUnit() : 0.0f;
}

ScaleImage::Grid ScaleImage::ComputeGrid(const Rect& rect, float p) const {
  const auto& active = activeSprite();
  const Vector4 border = active ? active->border() / p : Vector4{};
  const Vector4 pad = active ? active->padding() / p : Vector4{};
  const Vector2 size = active ? Vector2{active->rect().width / p, active->rect().height / p} : Vector2{};
  // Border and padding components run left, bottom, right, top.
  float bl = border.x, bb = border.y, br = border.z, bt = border.w;
  FitBorders(bl, br, rect.width);
  FitBorders(bb, bt, rect.height);
  // For a width of 200, a 100-wide sprite, borders of 20 and no padding, the slack is 20 + 20 +
  // (200 - 100) = 140. HorizontalCenter 0.5 gives edges 0, 70, 130, 200, and 0.25 gives 0, 35, 95,
  // 200: the middle stays 60 wide, the sprite less its borders.
  const float slackX = bl + br + (rect.width - pad.x - pad.z - size.x);
  const float slackY = bb + bt + (rect.height - pad.y - pad.w - size.y);
  Grid g{};
  g.x[0] = pad.x;
  g.x[1] = pad.x + HorizontalCenter * slackX;
  g.x[2] = rect.width - pad.z - (slackX - HorizontalCenter * slackX);
  g.x[3] = rect.width - pad.z;
  g.y[0] = pad.y;
  g.y[1] = pad.y + VerticalCenter * slackY;
  g.y[2] = rect.height - pad.w - (slackY - VerticalCenter * slackY);
  g.y[3] = rect.height - pad.w;
  // The edges so far are relative to the rectangle's corner; its origin is added last.
  for (int i = 0; i < 4; ++i) {
    g.x[i] += rect.x;
    g.y[i] += rect.y;
  }
  return g;
}

void ScaleImage::DescribeMesh(MeshInputs& inputs) const {
  inputs.source = activeSprite().get();
  inputs.texture = mainTexture();
  inputs.values[0] = HorizontalCenter;
  inputs.values[1] = VerticalCenter;
  const float reference = referencePixelsPerUnit() > 0 ? referencePixelsPerUnit() : 100.0f;
  // This is the same ratio OnPopulateMesh passes to ComputeGrid, so the two expressions have to
  // change together.
  inputs.values[2] = activeSprite() ? activeSprite()->pixelsPerUnit() / reference : 1.0f;
}

void ScaleImage::OnPopulateMesh(engine::MeshBuilder& builder, const Rect& rect) {
  const auto& active = activeSprite();
  if (!active) {
    Graphic::OnPopulateMesh(builder, rect);
    return;
  }
  const float reference = referencePixelsPerUnit() > 0 ? referencePixelsPerUnit() : 100.0f;
  const Grid g = ComputeGrid(rect, active->pixelsPerUnit() / reference);
  const Vector4 outer = active->outerUV();
  const Vector4 inner = active->innerUV();
  // The uv lines are listed in the order of the grid edges, so index i means the same line in
  // both; the outer pairs carry the border strips and the inner pair the middle.
  const float u[4] = {outer.x, inner.x, inner.z, outer.z};
  const float v[4] = {outer.y, inner.y, inner.w, outer.w};
  const auto tint = engine::Color32::From(color);
  // All nine quads are added even when a strip has no width, so the quad count does not depend on
  // the borders.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      builder.AddQuad({g.x[i], g.y[j]}, {g.x[i + 1], g.y[j + 1]}, {u[i], v[j]}, {u[i + 1], v[j + 1]}, tint);
    }
  }
}

bool ScaleImage::IsRaycastLocationValid(Vector2 screenPoint, const engine::Camera* eventCamera) {
  const float threshold = alphaHitTestMinimumThreshold;
  // Zero or less accepts the point without needing a readable texture. Above 1 nothing can pass,
  // since alpha ends at 1.
  if (threshold <= 0) return true;
  if (threshold > 1) return false;
  const auto& active = activeSprite();
  if (!active) return true;
  auto& rt = rectTransform();
  engine::Vector3 world;
  if (!rt.ScreenPointToWorldPoint(screenPoint, eventCamera, world)) return false;
  const engine::Vector3 local = rt.transform().InverseTransformPoint(world);
  const Rect r = rt.rect();
  // From the lower-left corner, then through the grid into the sprite's pixels.
  const Vector2 point{local.x - r.x, local.y - r.y};
  // The point is measured from the lower-left corner, so the grid is computed at origin 0 to be
  // comparable with it.
  const Grid g = ComputeGrid({0, 0, r.width, r.height}, pixelsPerUnit());
  if (point.x < g.x[0] || point.x > g.x[3] || point.y < g.y[0] || point.y > g.y[3]) return false;  // padding
  const Rect s = active->rect();
  const Vector4 b = active->border();
  // These are the unscaled borders in sprite pixels, while the grid's borders may have been shrunk
  // to fit; mapping by fraction within each column absorbs the difference.
  const float px[4] = {0, b.x, s.width - b.z, s.width};
  const float py[4] = {0, b.y, s.height - b.w, s.height};
  const float mappedX = ThroughGrid(point.x, g.x, px);
  const float mappedY = ThroughGrid(point.y, g.y, py);
  const auto& texture = active->texture();
  if (!texture || !texture->isReadable() || texture->width() <= 0 || texture->height() <= 0) {
    engine::Log::Error(
        "Using alphaHitTestMinimumThreshold greater than 0 on Image whose sprite texture cannot be read. "
        "Texture '" +
        (texture ? texture->name() : std::string("(none)")) + "' of " + name() +
        " has no readable pixels. Also make sure to disable sprite packing for this sprite.");
    // An unreadable texture accepts the hit, so the graphic still receives input and the log tells
    // why alpha is ignored.
    return true;
  }
  // The mapped pixel is relative to the sprite, so its place in the texture is added: a sprite at
  // x = 128 in a 256-wide texture with mappedX 32 samples u = 0.625.
  const float u = (s.x + mappedX) / float(texture->width());
  const float v = (s.y + mappedY) / float(texture->height());
  return SampleAlpha(*texture, u, v) >= threshold;
}

}  // namespace skiff::ui
