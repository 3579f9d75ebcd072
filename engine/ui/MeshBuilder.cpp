/*
 * Appends coloured, textured vertices and triangle indices to a mesh that the caller owns, and
 * measures the result. Indices count from the start of the whole mesh, so each shape notes the
 * vertex count before it adds its own vertices. The work is flat: added vertices get z 0 and the
 * measures ignore z.
 */
#include "engine/ui/MeshBuilder.h"

#include <algorithm>
#include <cmath>

namespace skiff::engine {

namespace {
// The cast truncates, so adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1 gives
// 255.5, cut to 255.
std::uint8_t Channel(float v) { return static_cast<std::uint8_t>(Mathf::Clamp01(v) * 255.0f + 0.5f); }
}  // namespace

Color32 Color32::From(const Color& c) { return {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)}; }

float Mesh::Area() const {
  float area = 0;
  // Written as i + 2 < size because size - 2 would wrap round on an empty list; an incomplete last
  // triple is left out.
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    const Vector3 a = vertices[indices[i]].position, b = vertices[indices[i + 1]].position,
                  c = vertices[indices[i + 2]].position;
    // Half the cross product of two edges, made positive so winding does not matter: (0,0), (4,0),
    // (0,3) gives 12 * 0.5 = 6.
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
  }
  return area;
}

Rect Mesh::Bounds() const {
  if (vertices.empty()) return {};
  float xMin = vertices[0].position.x, xMax = xMin, yMin = vertices[0].position.y, yMax = yMin;
  for (const UIVertex& v : vertices) {
    xMin = std::min(xMin, v.position.x);
    xMax = std::max(xMax, v.position.x);
    yMin = std::min(yMin, v.position.y);
    yMax = std::max(yMax, v.position.y);
  }
  return Rect::MinMaxRect(xMin, yMin, xMax, yMax);
}

void MeshBuilder::Clear() {
  mesh_.vertices.clear();
  mesh_.indices.clear();
}

void MeshBuilder::Reserve(std::size_t vertices, std::size_t indices) {
  // reserve takes a total capacity, so what the mesh already holds is added.
  mesh_.vertices.reserve(mesh_.vertices.size() + vertices);
  mesh_.indices.reserve(mesh_.indices.size() + indices);
}

void MeshBuilder::AddVert(Vector2 position, Color32 color, Vector2 uv) {
  mesh_.vertices.push_back({{position.x, position.y, 0.0f}, color, uv});
}

void MeshBuilder::AddTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  mesh_.indices.push_back(a);
  mesh_.indices.push_back(b);
  mesh_.indices.push_back(c);
}

void MeshBuilder::AddQuad(Vector2 min, Vector2 max, Vector2 uvMin, Vector2 uvMax, Color32 color) {
  // Grown once for the four vertices and six indices, then written in place.
  const std::size_t first = mesh_.vertices.size(), at = mesh_.indices.size();
  mesh_.vertices.resize(first + 4);
  mesh_.indices.resize(at + 6);
  // Taken only after the resize, which may move the buffer.
  UIVertex* v = mesh_.vertices.data() + first;
  v[0] = {{min.x, min.y, 0}, color, uvMin};
  v[1] = {{min.x, max.y, 0}, color, {uvMin.x, uvMax.y}};
  v[2] = {{max.x, max.y, 0}, color, uvMax};
  v[3] = {{max.x, min.y, 0}, color, {uvMax.x, uvMin.y}};
  std::uint32_t* i = mesh_.indices.data() + at;
  const auto f = static_cast<std::uint32_t>(first);
  i[0] = f;
  i[1] = f + 1;
  i[2] = f + 2;
  i[3] = f + 2;
  i[4] = f + 3;
  i[5] = f;
}

void MeshBuilder::AddConvexPolygon(const Vector2* positions, const Vector2* uvs, int count, Color32 color) {
  if (count < 3) return;
  const auto first = static_cast<std::uint32_t>(mesh_.vertices.size());
  for (int i = 0; i < count; ++i) AddVert(positions[i], color, uvs[i]);
  // Five points give (0,1,2), (0,2,3), (0,3,4), counted from first.
  for (int i = 1; i + 1 < count; ++i)
    AddTriangle(first, first + static_cast<std::uint32_t>(i), first + static_cast<std::uint32_t>(i + 1));
}

}  // namespace skiff::engine
