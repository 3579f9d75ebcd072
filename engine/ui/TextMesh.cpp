// The Text's mesh: its layout's glyph quads over the glyph atlas. The mesh inputs name the
// characters, the face, every layout setting and the generation of each atlas the last layout
// drew from, so a change of any of them, or an atlas growing (which moves texture coordinates),
// rebuilds it; new glyphs packed into an atlas without a growth only change the texture.
// Glyphs of the other atlases a text uses (a second size or style, the fallback font) go into
// one sub-mesh per atlas, so each is drawn with its own texture.
#include <algorithm>

#include "engine/bundle/Assets.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace skiff::engine {

void Text::DescribeMesh(MeshInputs& inputs) const {
  inputs.content = text;
  inputs.source = face().get();
  inputs.values[0] = static_cast<float>(fontSize);
  inputs.values[1] = lineSpacing;
  inputs.values[2] = static_cast<float>(bestFitMinSize);
  inputs.values[3] = static_cast<float>(bestFitMaxSize);
  inputs.modes[0] = static_cast<int>(fontStyle);
  inputs.modes[1] = static_cast<int>(alignment);
  inputs.modes[2] = static_cast<int>(horizontalOverflow) | static_cast<int>(verticalOverflow) << 1 |
                    static_cast<int>(bestFit) << 2 | static_cast<int>(supportRichText) << 3;
  // Generations only grow, so their sum changes exactly when one of them does.
  int generations = 0;
  for (const auto& atlas : layout_.atlases) generations += static_cast<int>(atlas->generation());
  inputs.modes[3] = generations;
}

void Text::OnPopulateMesh(MeshBuilder& builder, const Rect& rect) {
  std::vector<std::string> linkIds;
  const std::vector<TextSpan> spans = Spans(&linkIds);
  layout_ = LayOutText(spans, SettingsIn(rect));
  links_ = LaidOutLinks(layout_, linkIds);

  std::vector<int> uses(layout_.atlases.size());
  for (const LaidGlyph& glyph : layout_.glyphs) {
    if (glyph.atlas >= 0) ++uses[glyph.atlas];
  }
  mainAtlas_ = uses.empty() ? -1 : static_cast<int>(std::max_element(uses.begin(), uses.end()) - uses.begin());
  subAtlases_.clear();
  if (mainAtlas_ < 0) return;
  AddGlyphQuads(builder, mainAtlas_, uses[mainAtlas_]);
  // Every other atlas drawn from, in the layout's order, gets a mesh of its own: a graphic's
  // mesh is drawn with one texture.
  for (int atlas = 0; atlas < static_cast<int>(uses.size()); ++atlas) {
    if (atlas == mainAtlas_ || uses[atlas] == 0) continue;
    subAtlases_.push_back(atlas);
    subMeshes_.emplace_back();
    MeshBuilder part(subMeshes_.back());
    AddGlyphQuads(part, atlas, uses[atlas]);
  }
}

void Text::AddGlyphQuads(MeshBuilder& builder, int atlas, int count) const {
  builder.Reserve(count * 4u, count * 6u);
  for (const LaidGlyph& glyph : layout_.glyphs) {
    if (glyph.atlas != atlas) continue;
    const Rect& quad = glyph.quad;
    builder.AddQuad(quad.position(), {quad.xMax(), quad.yMax()}, {glyph.uv.x, glyph.uv.y}, {glyph.uv.z, glyph.uv.w},
                    Color32::From(glyph.color));
  }
}

const Texture* Text::mainTexture() const {
  if (mainAtlas_ < 0 || mainAtlas_ >= static_cast<int>(layout_.atlases.size())) return nullptr;
  return layout_.atlases[mainAtlas_]->texture().get();
}

const Texture* Text::subMeshTexture(std::size_t index) const {
  if (index >= subAtlases_.size()) return nullptr;
  return layout_.atlases[subAtlases_[index]]->texture().get();
}

const std::string* Text::LinkAt(Vector2 localPoint) {
  UpdateMesh();
  const TextLink* link = skiff::engine::LinkAt(links_, localPoint);
  return link != nullptr ? &link->id : nullptr;
}

}  // namespace skiff::engine
