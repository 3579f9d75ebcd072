// Meshes of the UI and of world sprites: what a drawing back end draws, built on the engine
// side so tests can read every vertex. A mesh is a list of vertices (position, 8-bit colour,
// texture coordinate) and a list of triangles as vertex indices, counter-clockwise.
//
// MeshBuilder writes into a mesh it is given, clearing it first but keeping its buffers, so a
// graphic rebuilt at the same size (the common case: a colour or fill change) allocates nothing.
// A quad is four vertices in the order (min.x, min.y), (min.x, max.y), (max.x, max.y),
// (max.x, min.y) and the triangles (0, 1, 2), (2, 3, 0) counted from its first vertex.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace skiff::engine {

struct Color32 {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;

  // Each channel clamped to 0..1 and rounded to the nearest of 256 steps.
  static Color32 From(const Color& c);
  friend constexpr bool operator==(const Color32&, const Color32&) = default;
};

struct UIVertex {
  Vector3 position;
  Color32 color;
  Vector2 uv;
};

struct Mesh {
  std::vector<UIVertex> vertices;
  std::vector<std::uint32_t> indices;  // three a triangle

  bool empty() const { return indices.empty(); }
  // The area the triangles cover (in the mesh's units), overlaps counted twice.
  float Area() const;
  // Smallest rectangle around the vertices; zero without any.
  Rect Bounds() const;
};

class MeshBuilder {
 public:
  explicit MeshBuilder(Mesh& target) : mesh_(target) { Clear(); }

  void Clear();
  std::size_t currentVertCount() const { return mesh_.vertices.size(); }
  std::size_t currentIndexCount() const { return mesh_.indices.size(); }
  // Reserves room for this many more vertices and indices, so a known shape grows once.
  void Reserve(std::size_t vertices, std::size_t indices);

  void AddVert(Vector2 position, Color32 color, Vector2 uv);
  void AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
  void AddQuad(Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, Color32 color);
  // A convex polygon as a fan from its first vertex; fewer than three points add nothing.
  void AddConvexPolygon(const Vector2* positions, const Vector2* uvs, int count, Color32 color);

  Mesh& mesh() { return mesh_; }

 private:
  Mesh& mesh_;
};

}  // namespace skiff::engine
