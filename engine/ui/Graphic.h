// Graphic: something a canvas draws over its RectTransform, and what pointer rays hit. A
// graphic is hit while it is enabled on an active object, marked raycastTarget and inside a
// canvas, where its canvas shows it: on an overlay canvas (or one without an event camera)
// where its screen rectangle contains the point; through the canvas's event camera only inside
// that camera's viewport and only when the camera draws it (DrawsGraphic, so a culled layer is
// not hit), for a camera-space canvas where its screen rectangle contains the point, for a
// world-space canvas where the camera's ray through the point meets the canvas plane inside
// its rectangle. Then what lies over it may still refuse the hit: a canvas group that does not
// block raycasts, a rectangular mask or a mask graphic the point is outside of (for a maskable
// graphic), and every raycast filter on its object and above it (CanvasGroup.h).
//
// Meshes: every graphic builds its mesh through a MeshBuilder (OnPopulateMesh) when it is dirty,
// in its own rectangle's coordinates (rect(): the pivot at the origin, canvas units). Dirty means
// marked (SetVerticesDirty and friends, for changes the graphic cannot see) or any input of the
// mesh changed since the last build: the rectangle's size and pivot (layout), the colour, the
// material, and what each kind adds (DescribeMesh: the sprite and its texture, the fill...), so
// writing a public field is enough and writing the same value again rebuilds nothing.
// Image and Text are the drawn kinds. The inputs kept are those after the build, so a text whose
// glyph atlas grew while it was laid out sees the atlas as it then is.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/text/RichText.h"
#include "engine/text/TextLayout.h"
#include "engine/ui/MeshBuilder.h"

namespace skiff::engine {

class Canvas;
class FontAsset;
class Material;
class RectTransform;
class Sprite;
class Texture;

// A mesh effect: rewrites a graphic's mesh right after the graphic built it. The graphic asks
// MeshModifierChanged() at every UpdateMesh, so an effect whose own settings changed rebuilds the
// mesh without the graphic knowing them.
class MeshModifier {
 public:
  virtual ~MeshModifier() = default;
  virtual void ModifyMesh(Mesh& mesh) = 0;
  virtual bool MeshModifierChanged() const = 0;
};

class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};
  bool raycastTarget = true;
  // Whether rectangular masks and mask graphics above it clip it.
  bool maskable = true;
  // Hidden without switching anything off: left out of the draw list and of pointer hits.
  bool cull = false;
  // How it is drawn; nullptr for the default UI material.
  std::shared_ptr<Material> material;

  RectTransform& rectTransform();
  // The nearest canvas above (or on) this object; nullptr when outside any canvas.
  Canvas* canvas() const;
  // Whether a pointer at screenPoint (pixels, origin bottom-left) hits this graphic.
  virtual bool Raycast(Vector2 screenPoint);

  // What it is drawn with; nullptr for the UI's plain white texture.
  virtual const Texture* mainTexture() const { return nullptr; }

  // Marks for a rebuild what changed beyond the graphic's own inputs.
  void SetVerticesDirty() { verticesDirty_ = true; }
  void SetLayoutDirty() { verticesDirty_ = true; }
  void SetMaterialDirty() { verticesDirty_ = true; }
  void SetAllDirty() { verticesDirty_ = true; }
  // Whether the next UpdateMesh() builds.
  bool meshDirty();

  // The mesh, rebuilt first when dirty.
  const Mesh& UpdateMesh();
  // The same for a caller that already knows the rectangle (rect()) and the canvas's reference
  // pixels per unit (its scaler's, 100 without one), as a canvas walk does.
  const Mesh& UpdateMesh(const Rect& localRect, float referencePixelsPerUnit);
  // As last built.
  const Mesh& mesh() const { return mesh_; }
  // Parts built with the mesh that draw from other textures than mainTexture() (a text's
  // glyphs of a second atlas): the draw list gives each an item of its own after the mesh's.
  std::size_t subMeshCount() const { return subMeshes_.size(); }
  const Mesh& subMesh(std::size_t index) const { return subMeshes_[index]; }
  // Asked at each draw, as mainTexture() is: a texture may be replaced between builds.
  virtual const Texture* subMeshTexture(std::size_t /*index*/) const { return nullptr; }
  // Effects applied after each build, in the order added; each is added once.
  void AddMeshModifier(MeshModifier* modifier);
  void RemoveMeshModifier(MeshModifier* modifier);
  // How many times the mesh was built (tests and benches read it).
  unsigned long long meshBuilds() const { return meshBuilds_; }

  void Awake() override;

 protected:
  // Everything a mesh is built from, compared with the last build's to decide if it is stale.
  struct MeshInputs {
    Rect rect;
    Color color;
    const void* material = nullptr;
    const void* source = nullptr;   // sprite, texture...
    const void* texture = nullptr;  // what the source draws from (a sprite's texture arrives late)
    float values[8]{};
    int modes[4]{};
    std::string content;  // a text's characters
    friend bool operator==(const MeshInputs&, const MeshInputs&) = default;
  };
  // Adds this kind's inputs (rect, colour and material are already there).
  virtual void DescribeMesh(MeshInputs& inputs) const;
  // Builds the mesh over rect (the graphic's own coordinates). The default: one rectangle over
  // it in the colour.
  virtual void OnPopulateMesh(MeshBuilder& builder, const Rect& rect);
  // The canvas's reference pixels per unit at the current build.
  float referencePixelsPerUnit() const { return referencePixelsPerUnit_; }
  // Emptied before each build; OnPopulateMesh adds the parts drawn from other textures.
  std::vector<Mesh> subMeshes_;

 private:
  MeshInputs Inputs(const Rect& localRect) const;
  bool ModifiersChanged() const;

  Mesh mesh_;
  std::vector<MeshModifier*> modifiers_;
  MeshInputs built_;
  bool verticesDirty_ = true;
  unsigned long long meshBuilds_ = 0;
  float referencePixelsPerUnit_ = 100.0f;
};

// The reference pixels per unit of the graphic's canvas: its root's scaler's, 100 without one.
float ReferencePixelsPerUnitOf(const Graphic& graphic);

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
// fillOrigin's values, per method.
enum class OriginHorizontal { Left, Right };
enum class OriginVertical { Bottom, Top };
enum class Origin90 { BottomLeft, TopLeft, TopRight, BottomRight };
enum class Origin180 { Bottom, Left, Top, Right };
enum class Origin360 { Bottom, Right, Top, Left };

// Image: a sprite over the rectangle.
// - Simple: the sprite stretched over it (its padding kept as empty margins); preserveAspect
//   fits the sprite's aspect inside, placed by the pivot.
// - Sliced: the nine-slice grid of the sprite's border: corners keep their size (in canvas
//   units: pixels ÷ pixelsPerUnit, shrunk when the rectangle is too small for both borders),
//   edges stretch along, the centre both ways (left out without fillCenter). Padding insets
//   the grid. A sprite without a border draws as Simple.
// - Tiled: the sprite's middle repeated at its own size from the lower-left, the last row and
//   column cut (texture coordinates cut to match); with a border, the edges repeat along their
//   length and the corners are drawn once.
// - Filled: the Simple quad, of which only fillAmount (0..1) is shown: a band growing from
//   fillOrigin (Horizontal, Vertical), or a sweep about a corner (Radial90), an edge's middle
//   (Radial180) or the centre (Radial360) starting at fillOrigin, clockwise or not. The angles
//   are those of the quad seen as a unit square, so half of a Radial90 is its diagonal.
// Without a sprite it is a plain rectangle of the colour in every mode.
class Image : public Graphic {
 public:
  // What it shows, held so it lives while shown; nullptr draws a plain rectangle of the colour.
  std::shared_ptr<Sprite> sprite;
  ImageType type = ImageType::Simple;
  float fillAmount = 1.0f;
  bool preserveAspect = false;
  bool fillCenter = true;
  FillMethod fillMethod = FillMethod::Radial360;
  int fillOrigin = 0;
  bool fillClockwise = true;
  float pixelsPerUnitMultiplier = 1.0f;

  const Texture* mainTexture() const override;
  // Sprite pixels per canvas unit: the sprite's pixels per unit over the canvas's reference
  // (its scaler's referencePixelsPerUnit, 100 without one), times pixelsPerUnitMultiplier.
  float pixelsPerUnit() const;
  bool hasBorder() const;

 protected:
  void DescribeMesh(MeshInputs& inputs) const override;
  void OnPopulateMesh(MeshBuilder& builder, const Rect& rect) override;

 private:
  float PixelsPerUnitFor(float referencePixelsPerUnit) const;
  // The Simple quad: rect less the sprite's padding, fitted to its aspect when asked.
  Rect DrawingRect(const Rect& rect) const;
  void AddSliced(MeshBuilder& builder, const Rect& rect, Color32 tint) const;
  void AddTiled(MeshBuilder& builder, const Rect& rect, Color32 tint) const;
  void AddFilled(MeshBuilder& builder, const Rect& quad, Vector4 uv, Color32 tint) const;
};

// A text laid out in its rect transform's rectangle (engine/text's LayOutText): the font file
// and which of its faces (none: the system CJK font), size, style, line spacing, alignment,
// wrapping, truncation and best fit between two sizes.
class Text : public Graphic {
 public:
  std::string text;
  std::shared_ptr<FontAsset> font;
  int fontFace = 0;
  int fontSize = 14;
  FontStyle fontStyle = FontStyle::Normal;
  float lineSpacing = 1.0f;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool supportRichText = true;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  bool bestFit = false;
  int bestFitMinSize = 10;
  int bestFitMaxSize = 40;

  // The font face it draws with; nullptr when it names none (layout then uses the system font).
  std::shared_ptr<Font> face() const;
  // The layout settings for its rectangle as it is now.
  TextSettings LayoutSettings();
  // Its text laid out: its markup's spans when supportRichText (RichText.h), else one span in
  // its colour, style and size.
  TextLayout Layout();
  // What layout groups ask of it: the width of its text on one line per hard break, and the
  // height of its text wrapped at its rectangle's width.
  float preferredWidth();
  float preferredHeight();

  // The glyph atlas most of its glyphs are drawn from, as of the last mesh build.
  const Texture* mainTexture() const override;
  // The atlas of each of its other parts (a second size or style, the fallback font).
  const Texture* subMeshTexture(std::size_t index) const override;
  // The layout and links of the last mesh build (UpdateMesh() first for the current ones).
  const TextLayout& builtLayout() const { return layout_; }
  const std::vector<TextLink>& links() const { return links_; }
  // The id of the link at a point of its own rectangle (rect() coordinates), after bringing
  // the mesh up to date; nullptr over no link.
  const std::string* LinkAt(Vector2 localPoint);

 protected:
  // Its laid-out glyphs as quads, each in its span's colour: the main atlas's in the mesh,
  // each other atlas's in a sub-mesh of its own.
  void DescribeMesh(MeshInputs& inputs) const override;
  void OnPopulateMesh(MeshBuilder& builder, const Rect& rect) override;

 private:
  std::vector<TextSpan> Spans(std::vector<std::string>* linkIds = nullptr) const;
  void AddGlyphQuads(MeshBuilder& builder, int atlas, int count) const;
  TextSettings SettingsIn(const Rect& rect) const;

  TextLayout layout_;
  std::vector<TextLink> links_;
  int mainAtlas_ = -1;
  std::vector<int> subAtlases_;  // the layout's atlas of each sub-mesh
};

}  // namespace skiff::engine
