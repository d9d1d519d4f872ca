// Mesh shadings: free-form and lattice triangle meshes and Coons and
// tensor-product patch meshes, decoded once from the packed bits of the
// shading's stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/shading.h"

namespace morvenda::document {
class ByteStream;
}  // namespace morvenda::document

namespace morvenda::content {

// Reads a byte stream as a string of bits, most significant bit first.
class MeshBitReader {
 public:
  // Rewinds the stream (not owned).
  explicit MeshBitReader(document::ByteStream* stream);

  // n from 1 to 32. False at the end of the data, which drops the buffered bits.
  bool ReadBits(int n, uint32_t* value);
  // The next read starts at a byte boundary.
  void DiscardBufferedBits() { bitsLeft_ = 0; }
  void Close();

 private:
  document::ByteStream* stream_;
  int byte_ = 0;
  int bitsLeft_ = 0;  // unread low bits of byte_
};

// One vertex in shading space. With functions, component 0 holds the
// parametric value t.
struct MeshVertex {
  double x = 0.0;
  double y = 0.0;
  ComponentColor color;
};

struct MeshTriangle {
  int v[3] = {0, 0, 0};
};

// A 4 x 4 control grid, x[i][j] and y[i][j] being p(i, j): p(0,0) is the
// first point and p(0,3), p(3,3), p(3,0) the other corners. color[0][0] is at
// p(0,0), color[0][1] at p(0,3), color[1][1] at p(3,3), color[1][0] at p(3,0).
struct MeshPatch {
  double x[4][4] = {};
  double y[4][4] = {};
  ComponentColor color[2][2];
};

// The bit widths and Decode ranges shared by the mesh types.
struct MeshDecode {
  int bitsPerCoordinate = 0;
  int bitsPerComponent = 0;
  int bitsPerFlag = 0;
  double xMin = 0.0, xMax = 0.0, yMin = 0.0, yMax = 0.0;
  int componentCount = 0;  // k: what every vertex or corner colour holds
  double cMin[kMaxColorComponents] = {};
  double cMax[kMaxColorComponents] = {};
};

// Types 4 (free-form) and 5 (lattice-form) triangle meshes.
class TriangleMeshShading : public Shading {
 public:
  // A mesh larger than this is cut there (reported): every vertex costs
  // over a hundred bytes, and a small compressed stream can announce millions.
  static constexpr int kMaxVertices = 1 << 18;

  // Reads the whole mesh from stream (shared, read once). Null after a report
  // when an entry is missing or malformed.
  static std::unique_ptr<TriangleMeshShading> Parse(int type, const document::PdfDict* dict,
                                                    document::ByteStream* stream);

  std::unique_ptr<Shading> Clone() const override;

  int VertexCount() const { return static_cast<int>(vertices_.size()); }
  int TriangleCount() const { return static_cast<int>(triangles_.size()); }
  const MeshVertex& Vertex(int i) const { return vertices_[i]; }
  const MeshTriangle& Triangle(int i) const { return triangles_[i]; }
  // Components in each vertex as stored (1, for t, with functions).
  int ComponentCount() const { return componentCount_; }
  const ShadingFunctions& Functions() const { return functions_; }

  // The three vertices of triangle i with their colours; with functions the
  // colours are the functions' values at each vertex's t.
  void GetTriangle(int i, MeshVertex* a, MeshVertex* b, MeshVertex* c) const;
  // A stored colour turned into a colour of the space: unchanged without
  // functions, else the functions at t = component 0.
  void ResolveColor(const ComponentColor& stored, ComponentColor* color) const;

 private:
  explicit TriangleMeshShading(int type) : Shading(type) {}
  TriangleMeshShading(const TriangleMeshShading&) = default;

  void ReadVertices(int type, const MeshDecode& decode, document::ByteStream* stream);
  void BuildLattice(int verticesPerRow);

  std::vector<MeshVertex> vertices_;
  std::vector<MeshTriangle> triangles_;
  int componentCount_ = 0;
  ShadingFunctions functions_;
};

// Types 6 (Coons) and 7 (tensor-product) patch meshes.
class PatchMeshShading : public Shading {
 public:
  // As for the triangle meshes: a patch costs about 800 bytes.
  static constexpr int kMaxPatches = 1 << 15;

  static std::unique_ptr<PatchMeshShading> Parse(int type, const document::PdfDict* dict,
                                                 document::ByteStream* stream);

  std::unique_ptr<Shading> Clone() const override;

  int PatchCount() const { return static_cast<int>(patches_.size()); }
  const MeshPatch& Patch(int i) const { return patches_[i]; }
  int ComponentCount() const { return componentCount_; }
  const ShadingFunctions& Functions() const { return functions_; }
  // As TriangleMeshShading::ResolveColor.
  void ResolveColor(const ComponentColor& stored, ComponentColor* color) const;

 private:
  explicit PatchMeshShading(int type) : Shading(type) {}
  PatchMeshShading(const PatchMeshShading&) = default;

  void ReadPatches(int type, const MeshDecode& decode, document::ByteStream* stream);

  std::vector<MeshPatch> patches_;
  int componentCount_ = 0;
  ShadingFunctions functions_;
};

}  // namespace morvenda::content
