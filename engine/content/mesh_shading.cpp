/*
 * Decodes the bit-packed data of a mesh shading into vertices and triangles, or into 4 x 4
 * patches, that stay in memory. Parse reads the dictionary entries first, then the data: a bit
 * reader supplies raw integers, a sample reader scales them through Decode, and a loop collects
 * complete vertices or patches until the data ends or a limit is reached. A truncated last item is
 * dropped and what came before it is kept. Colours are stored as read; functions, if present, are
 * run only when a colour is asked for.
 */
#include "engine/content/mesh_shading.h"

#include <cmath>

#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"

namespace morvenda::content {

using document::ByteStream;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;

// --- bit reader ---

MeshBitReader::MeshBitReader(ByteStream* stream) : stream_(stream) { stream_->Rewind(); }

// Takes bits from the top of each byte, so a value may straddle bytes: 12 bits from AB CD use all
// of AB and the upper half of CD, giving ABC and leaving D for the next read. On failure *value is
// not written.
bool MeshBitReader::ReadBits(int n, uint32_t* value) {
  uint64_t result = 0;
  int need = n;
  while (need > 0) {
    if (bitsLeft_ == 0) {
      const int c = stream_->ReadByte();
      if (c < 0) return false;  // bitsLeft_ is already 0: nothing stays buffered
      byte_ = c;
      bitsLeft_ = 8;
    }
    const int take = need < bitsLeft_ ? need : bitsLeft_;
    const int shift = bitsLeft_ - take;
    // byte_ itself is never trimmed: the shift drops the low bits that belong to later reads, and
    // the mask drops the high bits that earlier reads have used.
    result = (result << take) | ((static_cast<uint32_t>(byte_) >> shift) & ((1u << take) - 1));
    bitsLeft_ -= take;
    need -= take;
  }
  *value = static_cast<uint32_t>(result);
  return true;
}

void MeshBitReader::Close() { stream_->StopReading(); }

namespace {

// Widths above 32 bits cannot be read into one value; 0 or negative widths
// would read nothing and let a vertex loop run without consuming data.
bool ReadBitWidth(const PdfDict* dict, const char* key, int* out) {
  PdfValue value;
  dict->ValueFor(key, &value);
  if (!value.IsInt() || value.GetInt() < 1 || value.GetInt() > 32) {
    ReportError(-1, "mesh shading %s is not an integer from 1 to 32", key);
    return false;
  }
  *out = value.GetInt();
  return true;
}

// Decode: four coordinate bounds, then the colour pairs that are complete.
// With functions only the first pair (for t) is used.
bool ReadDecode(const PdfDict* dict, bool hasFunctions, MeshDecode* decode) {
  PdfValue array;
  dict->ValueFor("Decode", &array);
  const int length = array.IsArray() ? array.ArrayLength() : 0;
  // Six numbers are four bounds and one colour pair. An odd number at the end is ignored: a length
  // of 11 gives (11 - 4) / 2 = 3 pairs.
  if (length < 6) {
    ReportError(-1, "mesh shading Decode is not an array of at least 6 numbers");
    return false;
  }
  int pairs = (length - 4) / 2;
  // The cap keeps numbers, cMin and cMax within their bounds however long the array is.
  if (pairs > kMaxColorComponents) pairs = kMaxColorComponents;
  if (hasFunctions) pairs = 1;
  double numbers[4 + 2 * kMaxColorComponents];
  PdfValue element;
  // Entries past the pairs in use are not looked at, so a non-number there does no harm.
  for (int i = 0; i < 4 + 2 * pairs; ++i) {
    if (!array.GetArray()->ValueAt(i, &element)->IsNumber()) {
      ReportError(-1, "mesh shading Decode holds a non-number");
      return false;
    }
    numbers[i] = element.GetNumber();
  }
  decode->xMin = numbers[0];
  decode->xMax = numbers[1];
  decode->yMin = numbers[2];
  decode->yMax = numbers[3];
  decode->componentCount = pairs;
  for (int j = 0; j < pairs; ++j) {
    decode->cMin[j] = numbers[4 + 2 * j];
    decode->cMax[j] = numbers[5 + 2 * j];
  }
  return true;
}

// Reads BitsPerCoordinate, BitsPerComponent, BitsPerFlag (when needsFlag),
// Decode and the optional functions.
bool ReadMeshEntries(const PdfDict* dict, bool needsFlag, MeshDecode* decode,
                     ShadingFunctions* functions) {
  if (!ReadBitWidth(dict, "BitsPerCoordinate", &decode->bitsPerCoordinate)) return false;
  if (!ReadBitWidth(dict, "BitsPerComponent", &decode->bitsPerComponent)) return false;
  if (needsFlag && !ReadBitWidth(dict, "BitsPerFlag", &decode->bitsPerFlag)) return false;
  // The functions must be read before Decode, since their presence decides how many colour pairs
  // it yields.
  if (!functions->Read(dict, false)) return false;
  return ReadDecode(dict, functions->Count() > 0, decode);
}

// Scales raw samples through Decode.
class MeshSampleReader {
 public:
  // The scales map the largest raw value to 1: with 8 bits the factor is 1/255, so raw 0 gives the
  // Decode minimum and 255 the maximum. ldexp works in doubles, so a width of 32 does not overflow
  // as an int shift would.
  MeshSampleReader(const MeshDecode& decode, ByteStream* stream)
      : decode_(decode),
        bits_(stream),
        coordinateScale_(1.0 / (std::ldexp(1.0, decode.bitsPerCoordinate) - 1.0)),
        componentScale_(1.0 / (std::ldexp(1.0, decode.bitsPerComponent) - 1.0)) {}

  MeshBitReader& Bits() { return bits_; }

  bool ReadFlag(uint32_t* flag) { return bits_.ReadBits(decode_.bitsPerFlag, flag); }

  bool ReadPoint(double* x, double* y) {
    uint32_t rx, ry;
    if (!bits_.ReadBits(decode_.bitsPerCoordinate, &rx)) return false;
    if (!bits_.ReadBits(decode_.bitsPerCoordinate, &ry)) return false;
    *x = decode_.xMin + rx * coordinateScale_ * (decode_.xMax - decode_.xMin);
    *y = decode_.yMin + ry * coordinateScale_ * (decode_.yMax - decode_.yMin);
    return true;
  }

  // Reads exactly componentCount samples. That count must match how the data was packed, or every
  // later field is read from the wrong bits.
  bool ReadColor(ComponentColor* color) {
    for (int j = 0; j < decode_.componentCount; ++j) {
      uint32_t raw;
      if (!bits_.ReadBits(decode_.bitsPerComponent, &raw)) return false;
      const double v =
          raw * componentScale_ * (decode_.cMax[j] - decode_.cMin[j]) + decode_.cMin[j];
      color->c[j] = DoubleToColorComponent(v);
    }
    return true;
  }

 private:
  // Held by reference, so the MeshDecode must outlive the reader; both Parse methods keep it as a
  // local until reading is done.
  const MeshDecode& decode_;
  MeshBitReader bits_;
  double coordinateScale_;
  double componentScale_;
};

void ResolveWithFunctions(const ShadingFunctions& functions, const ComponentColor& stored,
                          ComponentColor* color) {
  if (functions.Count() == 0) {
    *color = stored;
    return;
  }
  // With functions, Decode was cut to one pair, so component 0 is the only one that was read.
  const double t = ColorComponentToDouble(stored.c[0]);
  functions.Evaluate(&t, 1, color);
}

}  // namespace

// --- triangle meshes ---

std::unique_ptr<TriangleMeshShading> TriangleMeshShading::Parse(int type, const PdfDict* dict,
                                                                ByteStream* stream) {
  std::unique_ptr<TriangleMeshShading> shading(new TriangleMeshShading(type));
  MeshDecode decode;
  // Only type 4 data carries a flag for each vertex; a lattice gets its triangles from
  // VerticesPerRow instead.
  if (!ReadMeshEntries(dict, type == 4, &decode, &shading->functions_)) return nullptr;
  int verticesPerRow = 0;
  if (type == 5) {
    PdfValue value;
    dict->ValueFor("VerticesPerRow", &value);
    if (!value.IsInt()) {
      ReportError(-1, "lattice shading has no integer VerticesPerRow");
      return nullptr;
    }
    verticesPerRow = value.GetInt();
  }
  // The common entries first: a shading without a usable colour space is
  // dropped before its (possibly large) mesh is decoded.
  if (!shading->ReadCommon(dict)) return nullptr;
  shading->componentCount_ = decode.componentCount;
  // The vertices must all be in place before BuildLattice, which divides their number into rows.
  shading->ReadVertices(type, decode, stream);
  if (type == 5) shading->BuildLattice(verticesPerRow);
  return shading;
}

// Type 5 only collects vertices here. For type 4, state counts the vertices gathered for a fresh
// triangle (0 to 2); 3 means a triangle exists that the next vertex can extend. The flags of the
// second and third vertices of a fresh triangle are read but not used.
void TriangleMeshShading::ReadVertices(int type, const MeshDecode& decode, ByteStream* stream) {
  MeshSampleReader reader(decode, stream);
  vertices_.reserve(16);
  int state = 0;
  for (;;) {
    MeshVertex vertex;
    uint32_t flag = 0;
    if (type == 4 && !reader.ReadFlag(&flag)) break;
    if (!reader.ReadPoint(&vertex.x, &vertex.y) || !reader.ReadColor(&vertex.color)) break;
    // Tested after a full vertex has been read, so a mesh of exactly kMaxVertices is not reported
    // as cut.
    if (VertexCount() >= kMaxVertices) {
      ReportError(-1, "mesh shading has more than %d vertices; the rest is dropped", kMaxVertices);
      break;
    }
    vertices_.push_back(vertex);
    // Each vertex starts on a byte boundary, so the padding bits after its last component are
    // dropped.
    reader.Bits().DiscardBufferedBits();
    if (type != 4) continue;

    const int v = VertexCount() - 1;
    if (state < 2) {
      ++state;
    } else if (state == 2) {
      triangles_.push_back(MeshTriangle{{v - 2, v - 1, v}});
      state = 3;
    } else if (flag == 0) {
      // This vertex is the first of a new triangle, so two more are needed before the next push.
      state = 1;
    } else {
      // State 3 is reached only after a push, so back() is valid here.
      const MeshTriangle& previous = triangles_.back();
      // The new triangle keeps one edge of the last one. After {0, 1, 2}, vertex 3 gives {1, 2, 3}
      // with flag 1 and {0, 2, 3} with any other nonzero flag.
      const int shared = flag == 1 ? previous.v[1] : previous.v[0];
      triangles_.push_back(MeshTriangle{{shared, previous.v[2], v}});
    }
  }
  reader.Bits().Close();
}

void TriangleMeshShading::BuildLattice(int verticesPerRow) {
  const int q = verticesPerRow;
  // Fewer than two columns or rows enclose no area. This test also keeps zero out of the division
  // below.
  if (q < 2) return;
  // Vertices of an incomplete last row are left out: 7 vertices in rows of 3 make 2 rows, and
  // vertex 6 is in no triangle.
  const int r = VertexCount() / q;
  if (r < 2) return;
  triangles_.reserve(static_cast<size_t>(2) * (r - 1) * (q - 1));
  for (int row = 0; row < r - 1; ++row) {
    for (int j = 0; j < q - 1; ++j) {
      // Vertex a is the first corner of a cell and a + q the one below it in the next row. With q
      // = 3 the first cell gives {0, 1, 3} and {1, 3, 4}, which share the diagonal 1-3.
      const int a = row * q + j;
      triangles_.push_back(MeshTriangle{{a, a + 1, a + q}});
      triangles_.push_back(MeshTriangle{{a + 1, a + q, a + q + 1}});
    }
  }
}

std::unique_ptr<Shading> TriangleMeshShading::Clone() const {
  return std::unique_ptr<Shading>(new TriangleMeshShading(*this));
}

void TriangleMeshShading::ResolveColor(const ComponentColor& stored, ComponentColor* color) const {
  ResolveWithFunctions(functions_, stored, color);
}

// Triangles hold indices, so a vertex shared by several triangles has its colour resolved again on
// each call.
void TriangleMeshShading::GetTriangle(int i, MeshVertex* a, MeshVertex* b, MeshVertex* c) const {
  MeshVertex* out[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    const MeshVertex& vertex = vertices_[triangles_[i].v[k]];
    out[k]->x = vertex.x;
    out[k]->y = vertex.y;
    ResolveColor(vertex.color, &out[k]->color);
  }
}

// --- patch meshes ---

namespace {

// Indexes the grids of MeshPatch: i is the first subscript and j the second.
struct GridIndex {
  int i, j;
};

// The boundary in the order the data gives it, from p(0,0) round to p(1,0),
// then the inner points of a tensor-product patch.
constexpr GridIndex kPointOrder[16] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                       {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0},
                                       {1, 1}, {1, 2}, {2, 2}, {2, 1}};
// Corner colours in data order: c(0,0), c(0,1), c(1,1), c(1,0).
constexpr GridIndex kColorOrder[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// The shared edge of flags 1 to 3: four points and two colours of the
// previous patch, which become p(0,0)..p(0,3), c(0,0) and c(0,1).
constexpr GridIndex kSharedPoints[3][4] = {{{0, 3}, {1, 3}, {2, 3}, {3, 3}},
                                           {{3, 3}, {3, 2}, {3, 1}, {3, 0}},
                                           {{3, 0}, {2, 0}, {1, 0}, {0, 0}}};
constexpr GridIndex kSharedColors[3][2] = {{{0, 1}, {1, 1}}, {{1, 1}, {1, 0}}, {{1, 0}, {0, 0}}};

// The inner control points of a Coons patch from its boundary.
void ComputeCoonsInterior(double p[4][4]) {
  // All four formulas are the same one seen from a different corner: weight -4 for the nearest
  // corner and -1 for the opposite one. The weights add up to 9 (-4 + 12 - 4 + 6 - 1), so after
  // the division a boundary of equal values gives that same value inside. Only boundary points are
  // read, so the order of the four does not matter.
  p[1][1] = (-4 * p[0][0] + 6 * (p[0][1] + p[1][0]) - 2 * (p[0][3] + p[3][0]) +
             3 * (p[3][1] + p[1][3]) - p[3][3]) /
            9;
  p[1][2] = (-4 * p[0][3] + 6 * (p[0][2] + p[1][3]) - 2 * (p[0][0] + p[3][3]) +
             3 * (p[3][2] + p[1][0]) - p[3][0]) /
            9;
  p[2][1] = (-4 * p[3][0] + 6 * (p[3][1] + p[2][0]) - 2 * (p[3][3] + p[0][0]) +
             3 * (p[0][1] + p[2][3]) - p[0][3]) /
            9;
  p[2][2] = (-4 * p[3][3] + 6 * (p[3][2] + p[2][3]) - 2 * (p[3][0] + p[0][3]) +
             3 * (p[0][2] + p[2][0]) - p[0][0]) /
            9;
}

}  // namespace

std::unique_ptr<PatchMeshShading> PatchMeshShading::Parse(int type, const PdfDict* dict,
                                                          ByteStream* stream) {
  std::unique_ptr<PatchMeshShading> shading(new PatchMeshShading(type));
  MeshDecode decode;
  if (!ReadMeshEntries(dict, true, &decode, &shading->functions_)) return nullptr;
  if (!shading->ReadCommon(dict)) return nullptr;
  shading->componentCount_ = decode.componentCount;
  shading->ReadPatches(type, decode, stream);
  return shading;
}

// A patch is first read whole into local arrays in data order, then placed in the grid. Type 6 has
// 12 points and type 7 has 16, each with 4 colours; a nonzero flag leaves out the first 4 points
// and 2 colours, so a type 6 patch then brings 8 points and 2 colours.
void PatchMeshShading::ReadPatches(int type, const MeshDecode& decode, ByteStream* stream) {
  MeshSampleReader reader(decode, stream);
  const int boundaryPoints = 12;
  const int innerPoints = type == 7 ? 4 : 0;
  bool reportedUnplaced = false;
  int patchesRead = 0;
  patches_.reserve(16);
  for (;;) {
    uint32_t flag;
    if (!reader.ReadFlag(&flag)) break;
    const bool shared = flag != 0;
    const int first = shared ? 4 : 0;  // data order index of the first point read
    double xs[16], ys[16];
    ComponentColor colors[4];
    bool complete = true;
    // Indexes below first stay unset in xs and ys; the placing loop further down starts at first
    // too and so never reads them.
    for (int k = first; k < boundaryPoints + innerPoints && complete; ++k) {
      complete = reader.ReadPoint(&xs[k], &ys[k]);
    }
    for (int k = shared ? 2 : 0; k < 4 && complete; ++k) complete = reader.ReadColor(&colors[k]);
    if (!complete) break;
    reader.Bits().DiscardBufferedBits();
    // Skipped patches count too, so that endless data cannot keep the loop going.
    if (++patchesRead > kMaxPatches) {
      ReportError(-1, "mesh shading has more than %d patches; the rest is dropped", kMaxPatches);
      break;
    }

    // A shared edge needs a previous patch, and only flags 1 to 3 say which
    // edge; such a patch's data is consumed but it is not drawn, since its
    // edge would be undefined.
    if (shared && (flag > 3 || patches_.empty())) {
      // Reported once per mesh, so damaged data does not produce a report for each patch.
      if (!reportedUnplaced) {
        ReportError(-1, "patch with flag %u has no edge to share; it is skipped", flag);
        reportedUnplaced = true;
      }
      continue;
    }
    MeshPatch patch;
    if (shared) {
      // This is the last patch that was stored, not the last one read: skipped patches are never
      // added.
      const MeshPatch& previous = patches_.back();
      for (int k = 0; k < 4; ++k) {
        // With flag 1, the new p(0,0) to p(0,3) are the previous p(0,3), p(1,3), p(2,3) and
        // p(3,3).
        const GridIndex from = kSharedPoints[flag - 1][k];
        patch.x[0][k] = previous.x[from.i][from.j];
        patch.y[0][k] = previous.y[from.i][from.j];
      }
      for (int k = 0; k < 2; ++k) {
        const GridIndex from = kSharedColors[flag - 1][k];
        // Fills the two entries that were not read, so that the placing loop below can treat all
        // four colours alike.
        colors[k] = previous.color[from.i][from.j];
      }
    }
    for (int k = first; k < boundaryPoints + innerPoints; ++k) {
      patch.x[kPointOrder[k].i][kPointOrder[k].j] = xs[k];
      patch.y[kPointOrder[k].i][kPointOrder[k].j] = ys[k];
    }
    for (int k = 0; k < 4; ++k) patch.color[kColorOrder[k].i][kColorOrder[k].j] = colors[k];
    // Must come after both the shared edge and the points read are in the grid, as it needs all 12
    // boundary points. A type 7 patch has its inner points from the data.
    if (type == 6) {
      ComputeCoonsInterior(patch.x);
      ComputeCoonsInterior(patch.y);
    }
    patches_.push_back(patch);
  }
  reader.Bits().Close();
}

std::unique_ptr<Shading> PatchMeshShading::Clone() const {
  // Copies the decoded patches and the functions, so the stream is not read again.
  return std::unique_ptr<Shading>(new PatchMeshShading(*this));
}

void PatchMeshShading::ResolveColor(const ComponentColor& stored, ComponentColor* color) const {
  ResolveWithFunctions(functions_, stored, color);
}

}  // namespace morvenda::content
