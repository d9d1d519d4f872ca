// Mesh shadings: the bit reader, vertex and patch decoding with Decode
// scaling, triangle assembly of free-form and lattice meshes, the edges that
// patches share, and damaged or oversized data.
#include "engine/content/mesh_shading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "engine/document/memory_source.h"
#include "tests/engine/content/shading_test_file.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;

// Packs values most significant bit first, as the mesh data holds them.
class BitWriter {
 public:
  // Appends the low bits of the value, highest first; anything above the given width is dropped. A
  // partly filled byte carries over to the next call, so Put(0, 4).Put(15, 4) makes the single
  // byte 0x0F. The width must not exceed 32, the size of the value.
  BitWriter& Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
      // Flushing at eight keeps used_ between 0 and 7 from one call to the next, which Align
      // relies on for its shift.
      if (++used_ == 8) Flush();
    }
    return *this;
  }
  // Pads the current byte with zero bits.
  BitWriter& Align() {
    // On a byte boundary nothing happens, so aligning twice adds no byte. After 14 bits, 6 are
    // pending and shift up by 2.
    if (used_ > 0) {
      current_ = static_cast<uint8_t>(current_ << (8 - used_));
      Flush();
    }
    return *this;
  }
  // Pads a pending byte first, so bits put after this call start a new byte. Calling it twice in a
  // row gives the same string.
  std::string Bytes() {
    Align();
    return bytes_;
  }

 private:
  void Flush() {
    bytes_.push_back(static_cast<char>(current_));
    current_ = 0;
    used_ = 0;
  }
  std::string bytes_;
  uint8_t current_ = 0;
  int used_ = 0;
};

// --- bit reader ---

struct BitCase {
  const char* label;
  // Filled from a plain literal, which ends at its first zero byte; data that holds one needs an
  // explicit length.
  std::string bytes;
  std::vector<int> widths;
  std::vector<uint32_t> values;  // one fewer than widths when the last read fails
};

// GoogleTest finds this overload by argument type and prints the label for a failing case in place
// of the raw structure.
void PrintTo(const BitCase& c, std::ostream* os) { *os << c.label; }

class MeshBitReaderTest : public ::testing::TestWithParam<BitCase> {};

TEST_P(MeshBitReaderTest, ReadsMostSignificantBitsFirst) {
  const BitCase& c = GetParam();
  document::MemorySource source(c.bytes.data(), 0, static_cast<int64_t>(c.bytes.size()), nullptr);
  MeshBitReader reader(&source);
  std::vector<uint32_t> got;
  for (int width : c.widths) {
    uint32_t value = 0;
    // Stops at the first refused read, so comparing the whole vector checks both the values and
    // how many reads succeeded.
    if (!reader.ReadBits(width, &value)) break;
    got.push_back(value);
  }
  EXPECT_EQ(got, c.values);
  reader.Close();
}

// In "across bytes", AB CD is 1010 1011 1100 1101: three bits 101 give 5, the next ten 0101111001
// give 0x179, the last three 101 give 5. In "end of data" the second read wants 8 bits where 4 are
// left, so it fails and adds no value.
INSTANTIATE_TEST_SUITE_P(
    Widths, MeshBitReaderTest,
    ::testing::Values(
        BitCase{"nibbles", "\xAB\xCD", {4, 4, 4, 4}, {0xA, 0xB, 0xC, 0xD}},
        BitCase{"across bytes", "\xAB\xCD", {3, 10, 3}, {5, 0x179, 5}},
        BitCase{"sixteen", "\x12\x34\x56", {4, 16, 4}, {1, 0x2345, 6}},
        BitCase{"thirty-two", "\xFF\xFF\xFF\xFF\x80", {32, 1}, {0xFFFFFFFFu, 1}},
        BitCase{"twelve then twenty-four", "\x12\x34\x56\x78\x9A", {12, 24}, {0x123, 0x456789}},
        BitCase{"end of data", "\xF0", {4, 8}, {0xF}}));

TEST(MeshBitReaderTest, DiscardStartsTheNextReadAtAByte) {
  const std::string bytes = "\xF0\x5A";
  document::MemorySource source(bytes.data(), 0, 2, nullptr);
  MeshBitReader reader(&source);
  uint32_t value = 0;
  ASSERT_TRUE(reader.ReadBits(2, &value));
  // Drops the six bits left of 0xF0. Without this the next read would join 110000 with the first
  // two bits of 0x5A and give 0xC1.
  reader.DiscardBufferedBits();
  ASSERT_TRUE(reader.ReadBits(8, &value));
  EXPECT_EQ(value, 0x5Au);
  // Both bytes are used up by now, so even a single bit must be refused.
  EXPECT_FALSE(reader.ReadBits(1, &value));
}

// --- triangle meshes ---

const char kGrayMesh[] =
    "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 255 0 255 0 1]";

// Builds the shading from the text of a stream object, with further objects passed in by number.
// Null means the shading was refused, and callers assert on it. The cast is right for types 4 and
// 5 only, which the check above it reports on. Ownership moves to the typed pointer.
std::unique_ptr<TriangleMeshShading> TriangleMesh(const std::string& entries,
                                                  const std::string& data,
                                                  std::map<int, std::string> more = {}) {
  std::unique_ptr<Shading> shading = ShadingFromText(StreamObject(entries, data), std::move(more));
  if (shading == nullptr) return nullptr;
  EXPECT_TRUE(shading->ShadingType() == 4 || shading->ShadingType() == 5);
  return std::unique_ptr<TriangleMeshShading>(static_cast<TriangleMeshShading*>(shading.release()));
}

// Free-form vertices with 8-bit flags, coordinates and gray: flag, x, y, gray.
std::string FreeFormData(const std::vector<int>& flags) {
  BitWriter bits;
  for (size_t i = 0; i < flags.size(); ++i) {
    // Vertex i lies at (10 * i, i) with gray 40 * i, four bytes in all. Under the Decode of
    // kGrayMesh the coordinates come out as written, so vertex 3 is at x = 30. Put keeps 8 bits,
    // so the gray wraps from the eighth vertex on.
    bits.Put(flags[i], 8).Put(static_cast<uint32_t>(10 * i), 8).Put(static_cast<uint32_t>(i), 8);
    bits.Put(static_cast<uint32_t>(i * 40), 8);
  }
  return bits.Bytes();
}

// Keeps the vertex order within a triangle, so an expected list must name the corners in the order
// the mesh stores them.
std::vector<std::vector<int>> Triangles(const TriangleMeshShading& mesh) {
  std::vector<std::vector<int>> out;
  for (int i = 0; i < mesh.TriangleCount(); ++i) {
    const MeshTriangle& t = mesh.Triangle(i);
    out.push_back({t.v[0], t.v[1], t.v[2]});
  }
  return out;
}

struct FreeFormCase {
  const char* label;
  // One flag per vertex, so the length is the expected vertex count as well.
  std::vector<int> flags;
  std::vector<std::vector<int>> triangles;
};

void PrintTo(const FreeFormCase& c, std::ostream* os) { *os << c.label; }

class FreeFormMeshTest : public ::testing::TestWithParam<FreeFormCase> {};

TEST_P(FreeFormMeshTest, FlagsJoinTriangles) {
  const FreeFormCase& c = GetParam();
  std::unique_ptr<TriangleMeshShading> mesh = TriangleMesh(
      std::string("/ShadingType 4 /BitsPerFlag 8 ") + kGrayMesh, FreeFormData(c.flags));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->VertexCount(), static_cast<int>(c.flags.size()));
  EXPECT_EQ(Triangles(*mesh), c.triangles);
}

// After triangle {0, 1, 2}, flag 1 keeps its last two vertices and adds the new one, {1, 2, 3};
// flag 2 keeps the first and the last, {0, 2, 3}. In the strip the second flag 1 works on {1, 2,
// 3} and gives {2, 3, 4}. Two vertices are stored but make no triangle.
INSTANTIATE_TEST_SUITE_P(
    Flags, FreeFormMeshTest,
    ::testing::Values(
        FreeFormCase{"flag 1 shares the last edge", {0, 0, 0, 1}, {{0, 1, 2}, {1, 2, 3}}},
        FreeFormCase{"flag 2 shares the first vertex", {0, 0, 0, 2}, {{0, 1, 2}, {0, 2, 3}}},
        FreeFormCase{"flag 0 starts anew", {0, 0, 0, 0, 0, 0}, {{0, 1, 2}, {3, 4, 5}}},
        FreeFormCase{"a strip", {0, 0, 0, 1, 1}, {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}}},
        FreeFormCase{"two vertices", {0, 0}, {}}));

TEST(FreeFormMeshTest, VerticesAreScaledThroughDecode) {
  // 8-bit coordinate 255 reaches the top of 0..100; 16-bit gray 0x8000 lies
  // just past the middle of 0..1.
  BitWriter bits;
  bits.Put(0, 8).Put(255, 8).Put(0, 8).Put(0x8000, 16);
  std::unique_ptr<TriangleMeshShading> mesh = TriangleMesh(
      "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 16 "
      "/BitsPerFlag 8 /Decode [0 100 0 100 0 1]",
      bits.Bytes());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->VertexCount(), 1);
  EXPECT_DOUBLE_EQ(mesh->Vertex(0).x, 100);
  EXPECT_DOUBLE_EQ(mesh->Vertex(0).y, 0);
  // Components are scaled so that 65536 stands for 1. The raw value is divided by the largest
  // 16-bit number, 65535, which gives about 32768.5 before the cast.
  EXPECT_EQ(mesh->Vertex(0).color.c[0], static_cast<ColorComponent>(0x8000 / 65535.0 * 65536));
}

TEST(FreeFormMeshTest, EveryVertexStartsAtAByte) {
  // 4-bit flag and coordinates, 2-bit gray: 14 bits, padded to 16.
  BitWriter bits;
  bits.Put(0, 4).Put(15, 4).Put(5, 4).Put(3, 2).Align();
  bits.Put(0, 4).Put(3, 4).Put(15, 4).Put(0, 2).Align();
  std::unique_ptr<TriangleMeshShading> mesh = TriangleMesh(
      "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 4 /BitsPerComponent 2 "
      "/BitsPerFlag 4 /Decode [0 15 0 15 0 1]",
      bits.Bytes());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->VertexCount(), 2);
  // This shows that the padding was skipped. Read straight on, the two zero bits of padding would
  // shift the second vertex and x would come out as 0.
  EXPECT_EQ(mesh->Vertex(1).x, 3);
  EXPECT_EQ(mesh->Vertex(1).y, 15);
}

TEST(FreeFormMeshTest, DataEndingInsideAVertexDropsIt) {
  std::string data = FreeFormData({0, 0, 0});
  // Leaves 10 of 12 bytes: two whole vertices, then the flag and x of the third. The partial
  // vertex must not be stored, and so no triangle can form.
  data.resize(data.size() - 2);
  std::unique_ptr<TriangleMeshShading> mesh =
      TriangleMesh(std::string("/ShadingType 4 /BitsPerFlag 8 ") + kGrayMesh, data);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->VertexCount(), 2);
  EXPECT_EQ(mesh->TriangleCount(), 0);
}

TEST(FreeFormMeshTest, ColoursComeFromFunctionsAtEachVertex) {
  // Two colour pairs in Decode, but with a function only t is read.
  BitWriter bits;
  // Each vertex takes four bytes: flag, x, y and t. Reading both colour pairs would take five, and
  // the 12 bytes would then hold only two vertices and no triangle. All three share one position,
  // as only the colours matter here.
  for (int t : {0, 255, 51}) bits.Put(0, 8).Put(1, 8).Put(2, 8).Put(t, 8);
  std::unique_ptr<TriangleMeshShading> mesh = TriangleMesh(
      "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 1 0 1 0 1 0 1] /Function " +
          LinearFunction("0 1 0", "1 0 0.5"),
      bits.Bytes());
  ASSERT_NE(mesh, nullptr);
  // The mesh stores the single parameter t, although the colour space is RGB; GetTriangle below
  // delivers the three components the function yields.
  EXPECT_EQ(mesh->ComponentCount(), 1);
  ASSERT_EQ(mesh->TriangleCount(), 1);
  MeshVertex a, b, c;
  mesh->GetTriangle(0, &a, &b, &c);
  EXPECT_EQ(a.color.c[0], 0);
  EXPECT_EQ(a.color.c[1], 65536);
  EXPECT_EQ(b.color.c[0], 65536);
  EXPECT_EQ(b.color.c[2], 32768);
  // The third t is 51 / 255 = 0.2, a fifth of the way from (0, 1, 0) to (1, 0, 0.5), so red is 0.2
  // and green 0.8. The tolerance of one unit leaves room for rounding.
  EXPECT_NEAR(c.color.c[0], 0.2 * 65536, 1);
  EXPECT_NEAR(c.color.c[1], 0.8 * 65536, 1);
}

struct LatticeCase {
  const char* label;
  int perRow;
  int vertices;
  std::vector<std::vector<int>> triangles;
};

void PrintTo(const LatticeCase& c, std::ostream* os) { *os << c.label; }

class LatticeMeshTest : public ::testing::TestWithParam<LatticeCase> {};

TEST_P(LatticeMeshTest, RowsMakeTrianglePairs) {
  const LatticeCase& c = GetParam();
  BitWriter bits;
  // Lattice vertices carry no flag, so each is three bytes: x, y and gray.
  for (int i = 0; i < c.vertices; ++i) bits.Put(i, 8).Put(i, 8).Put(0, 8);
  std::unique_ptr<TriangleMeshShading> mesh = TriangleMesh(
      "/ShadingType 5 /VerticesPerRow " + std::to_string(c.perRow) + " " + kGrayMesh, bits.Bytes());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->VertexCount(), c.vertices);
  EXPECT_EQ(Triangles(*mesh), c.triangles);
}

// Seven vertices at three per row make two full rows, and index 6 is left over: it counts as a
// vertex but joins no triangle. The cell that starts at vertex 0 splits into {0, 1, 3} and {1, 3,
// 4}, the next into {1, 2, 4} and {2, 4, 5}. A row length of one or below still gives a mesh, one
// without triangles.
INSTANTIATE_TEST_SUITE_P(
    Rows, LatticeMeshTest,
    ::testing::Values(LatticeCase{"two rows of three and a spare vertex",
                                  3,
                                  7,
                                  {{0, 1, 3}, {1, 3, 4}, {1, 2, 4}, {2, 4, 5}}},
                      LatticeCase{"less than two rows", 3, 5, {}},
                      LatticeCase{"one per row", 1, 6, {}},
                      LatticeCase{"negative per row", -4, 6, {}}));

struct EntryCase {
  const char* label;
  std::string entries;
  bool built;
  // Compared only when the shading is built; refused cases leave it at 0.
  int components;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.label; }

class MeshEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(MeshEntryTest, RequiredEntriesAreChecked) {
  const EntryCase& c = GetParam();
  ErrorReportObserver reports;
  std::unique_ptr<Shading> shading =
      ShadingFromText(StreamObject("/ColorSpace /DeviceRGB " + c.entries, FreeFormData({0, 0})));
  // Fatal, since a built case goes on to use the pointer. The last report is printed to tell why a
  // shading was refused.
  ASSERT_EQ(shading != nullptr, c.built) << reports.LastMessage();
  if (c.built) {
    EXPECT_EQ(reports.Count(), 0);
  } else {
    EXPECT_GE(reports.Count(), 1);
  }
  if (c.built) {
    // The cast holds because the cases that expect a mesh are all of type 4; a case of another
    // kind would need its own.
    EXPECT_EQ(static_cast<TriangleMeshShading*>(shading.get())->ComponentCount(), c.components);
  }
}

// Ends in a space so that the next entry can be appended directly.
const std::string kBits = "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 ";

// Decode starts with four numbers for x and y, and the rest counts in whole pairs: 7 numbers leave
// 3, hence one component and an ignored odd one; 10 leave 6, hence three. Five leave no pair and
// are refused. Widths of 0 and 33 bits lie just outside what is accepted for the two entries.
INSTANTIATE_TEST_SUITE_P(
    Entries, MeshEntryTest,
    ::testing::Values(
        EntryCase{"Decode of 7", "/ShadingType 4 " + kBits + "/Decode [0 1 0 1 0 1 0]", true, 1},
        EntryCase{"Decode of 6", "/ShadingType 4 " + kBits + "/Decode [0 1 0 1 0 1]", true, 1},
        EntryCase{"Decode of 10", "/ShadingType 4 " + kBits + "/Decode [0 1 0 1 0 1 0 1 0 1]", true,
                  3},
        EntryCase{"Decode of 5", "/ShadingType 4 " + kBits + "/Decode [0 1 0 1 0]", false, 0},
        EntryCase{"Decode with a name", "/ShadingType 4 " + kBits + "/Decode [0 1 0 /a 0 1]", false,
                  0},
        EntryCase{"no Decode", "/ShadingType 4 " + kBits, false, 0},
        EntryCase{"no BitsPerFlag",
                  "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]",
                  false, 0},
        EntryCase{"coordinates of 0 bits",
                  "/ShadingType 4 /BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8 "
                  "/Decode [0 1 0 1 0 1]",
                  false, 0},
        EntryCase{"components of 33 bits",
                  "/ShadingType 4 /BitsPerCoordinate 8 /BitsPerComponent 33 /BitsPerFlag 8 "
                  "/Decode [0 1 0 1 0 1]",
                  false, 0},
        EntryCase{"lattice without VerticesPerRow",
                  "/ShadingType 5 /BitsPerCoordinate 8 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]",
                  false, 0},
        EntryCase{"a bad function", "/ShadingType 4 " + kBits + "/Decode [0 1 0 1 0 1] /Function 7",
                  false, 0}));

TEST(MeshBudgetTest, HugeMeshesAreCutWithOneReport) {
  // One byte per vertex: 1-bit coordinates and gray, 1-bit flag.
  const std::string data(TriangleMeshShading::kMaxVertices + 1000, '\0');
  ErrorReportObserver reports;
  std::unique_ptr<TriangleMeshShading> mesh = TriangleMesh(
      "/ShadingType 5 /VerticesPerRow 2 /ColorSpace /DeviceGray /BitsPerCoordinate 1 "
      "/BitsPerComponent 1 /Decode [0 1 0 1 0 1]",
      data);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->VertexCount(), TriangleMeshShading::kMaxVertices);
  // The surplus vertices together cause a single report, not one apiece.
  EXPECT_EQ(reports.Count(), 1);
}

// --- patch meshes ---

// The 12 boundary points of the unit square scaled by 30, in data order
// from (0, 0) up the left edge, along the top, down the right, back along the
// bottom; coordinates are 8-bit over Decode 0..255.
const int kSquare[12][2] = {{0, 0},   {0, 10},  {0, 20},  {0, 30}, {10, 30}, {20, 30},
                            {30, 30}, {30, 20}, {30, 10}, {30, 0}, {20, 0},  {10, 0}};

// The type must be 6 or 7, because the cast is not checked. Decode 0..255 leaves coordinates as
// written, and a gray of 255 becomes 65536. Null means the shading was refused.
std::unique_ptr<PatchMeshShading> PatchMesh(int type, const std::string& data) {
  std::unique_ptr<Shading> shading = ShadingFromText(StreamObject(
      "/ShadingType " + std::to_string(type) +
          " /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
          "/Decode [0 255 0 255 0 1]",
      data));
  if (shading == nullptr) return nullptr;
  return std::unique_ptr<PatchMeshShading>(static_cast<PatchMeshShading*>(shading.release()));
}

TEST(CoonsPatchTest, InnerPointsFollowFromTheBoundary) {
  BitWriter bits;
  bits.Put(0, 8);
  // A complete patch of this type is 29 bytes: the flag, 12 points of two bytes and 4 grays.
  for (const auto& p : kSquare) bits.Put(p[0], 8).Put(p[1], 8);
  for (int gray : {0, 85, 170, 255}) bits.Put(gray, 8);
  std::unique_ptr<PatchMeshShading> mesh = PatchMesh(6, bits.Bytes());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->PatchCount(), 1);
  const MeshPatch& patch = mesh->Patch(0);
  // A bilinear boundary gives the evenly spaced grid inside.
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The first index runs along x and the second along y. The four inner points are not in the
      // data but computed, hence the small tolerance.
      EXPECT_NEAR(patch.x[i][j], 10 * i, 1e-9) << i << "," << j;
      EXPECT_NEAR(patch.y[i][j], 10 * j, 1e-9) << i << "," << j;
    }
  }
  // Corner colours come in the order of the boundary walk: c(0,0), c(0,1), c(1,1), c(1,0). Gray 85
  // is a third of 255, so it becomes 21845 of 65536, and 170 becomes 43690.
  EXPECT_EQ(patch.color[0][0].c[0], 0);
  EXPECT_EQ(patch.color[0][1].c[0], 21845);
  EXPECT_EQ(patch.color[1][1].c[0], 43690);
  EXPECT_EQ(patch.color[1][0].c[0], 65536);
}

TEST(TensorPatchTest, FlagOneSharesTheRightEdgeAndItsColours) {
  BitWriter bits;
  bits.Put(0, 8);
  for (const auto& p : kSquare) bits.Put(p[0], 8).Put(p[1], 8);
  // These follow the boundary in the order p(1,1), p(1,2), p(2,2), p(2,1). The last pair is (103,
  // 203), which is why y[2][1] is expected as 203.
  for (int k = 0; k < 4; ++k) bits.Put(100 + k, 8).Put(200 + k, 8);  // inner points
  for (int gray : {0, 85, 170, 255}) bits.Put(gray, 8);
  // A patch that shares an edge is shorter: it takes four points and two colours from the patch
  // before it, leaving 8 boundary points, 4 inner points and 2 colours in the data.
  bits.Put(1, 8);
  for (int k = 0; k < 12; ++k) bits.Put(40 + k, 8).Put(k, 8);  // 8 boundary + 4 inner
  bits.Put(17, 8).Put(34, 8);
  std::unique_ptr<PatchMeshShading> mesh = PatchMesh(7, bits.Bytes());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->PatchCount(), 2);
  const MeshPatch& first = mesh->Patch(0);
  const MeshPatch& second = mesh->Patch(1);
  EXPECT_EQ(first.x[1][1], 100);
  EXPECT_EQ(first.y[2][1], 203);
  for (int k = 0; k < 4; ++k) {
    // The first row of the new patch is the old patch's points p(0,3) to p(3,3), in that
    // direction. Reversing it would twist the patch.
    EXPECT_EQ(second.x[0][k], first.x[k][3]) << k;
    EXPECT_EQ(second.y[0][k], first.y[k][3]) << k;
  }
  EXPECT_EQ(second.color[0][0].c[0], first.color[0][1].c[0]);
  EXPECT_EQ(second.color[0][1].c[0], first.color[1][1].c[0]);
  // The points read fill p(1,3) onward; the colours c(1,1) and c(1,0).
  EXPECT_EQ(second.x[1][3], 40);
  // The eighth point read, 47, closes the boundary at p(1,0); the ninth, 48, is already the first
  // inner point, and the twelfth, 51, the last.
  EXPECT_EQ(second.x[1][0], 47);
  EXPECT_EQ(second.x[1][1], 48);
  EXPECT_EQ(second.x[2][1], 51);
  // The integer division drops the fraction: 17 * 65536 / 255 is 4369, and 8738 for 34.
  EXPECT_EQ(second.color[1][1].c[0], 17 * 65536 / 255);
  EXPECT_EQ(second.color[1][0].c[0], 34 * 65536 / 255);
}

TEST(CoonsPatchTest, FlagsTwoAndThreeShareTheirEdges) {
  for (int flag : {2, 3}) {
    BitWriter bits;
    bits.Put(0, 8);
    for (const auto& p : kSquare) bits.Put(p[0], 8).Put(p[1], 8);
    for (int gray : {0, 85, 170, 255}) bits.Put(gray, 8);
    bits.Put(flag, 8);
    for (int k = 0; k < 8; ++k) bits.Put(60 + k, 8).Put(k, 8);
    bits.Put(1, 8).Put(2, 8);
    std::unique_ptr<PatchMeshShading> mesh = PatchMesh(6, bits.Bytes());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->PatchCount(), 2);
    const MeshPatch& first = mesh->Patch(0);
    const MeshPatch& second = mesh->Patch(1);
    // Flag 2: p(3,3) back to p(3,0); flag 3: p(3,0) back to p(0,0).
    for (int k = 0; k < 4; ++k) {
      // For k = 1, flag 2 expects p(3,2) of the first patch, which is (30, 20), and flag 3 expects
      // p(2,0), which is (20, 0).
      const int i = flag == 2 ? 3 : 3 - k;
      const int j = flag == 2 ? 3 - k : 0;
      EXPECT_EQ(second.x[0][k], first.x[i][j]) << flag << " " << k;
      EXPECT_EQ(second.y[0][k], first.y[i][j]) << flag << " " << k;
    }
    // The colours come from the two ends of the shared edge in the same direction: 170 then 255 in
    // the data for flag 2, 255 then 0 for flag 3.
    const ComponentColor& c0 = flag == 2 ? first.color[1][1] : first.color[1][0];
    const ComponentColor& c1 = flag == 2 ? first.color[1][0] : first.color[0][0];
    EXPECT_EQ(second.color[0][0].c[0], c0.c[0]);
    EXPECT_EQ(second.color[0][1].c[0], c1.c[0]);
  }
}

TEST(CoonsPatchTest, PatchesWithoutAnEdgeToShareAreConsumedNotDrawn) {
  BitWriter bits;
  // A first patch with flag 1: nothing to share.
  bits.Put(1, 8);
  // Even without a patch to share with, a nonzero flag means the short form: 8 points and 2
  // colours, 19 bytes with the flag. They must be read past exactly, or the square that follows
  // would start at the wrong byte.
  for (int k = 0; k < 8; ++k) bits.Put(k, 8).Put(k, 8);
  bits.Put(0, 8).Put(0, 8);
  // A normal patch, then one with flag 5.
  bits.Put(0, 8);
  for (const auto& p : kSquare) bits.Put(p[0], 8).Put(p[1], 8);
  for (int gray : {0, 85, 170, 255}) bits.Put(gray, 8);
  bits.Put(5, 8);
  for (int k = 0; k < 8; ++k) bits.Put(k, 8).Put(k, 8);
  bits.Put(0, 8).Put(0, 8);
  ErrorReportObserver reports;
  std::unique_ptr<PatchMeshShading> mesh = PatchMesh(6, bits.Bytes());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->PatchCount(), 1);
  // Holds only if the square was read from its own first byte, since p(3,0) is its tenth point,
  // (30, 0).
  EXPECT_EQ(mesh->Patch(0).x[3][0], 30);
  // Two patches are left out, yet one report is expected for the whole mesh.
  EXPECT_EQ(reports.Count(), 1);
}

TEST(CoonsPatchTest, DataEndingInsideAPatchDropsIt) {
  BitWriter bits;
  bits.Put(0, 8);
  for (const auto& p : kSquare) bits.Put(p[0], 8).Put(p[1], 8);
  for (int gray : {0, 85, 170, 255}) bits.Put(gray, 8);
  std::string data = bits.Bytes();
  std::unique_ptr<PatchMeshShading> whole = PatchMesh(6, data);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->PatchCount(), 1);
  // Only the last colour byte is missing while all 12 points are there, and the patch must still
  // be dropped. The whole data is tried first to show that the cut alone makes the difference.
  std::unique_ptr<PatchMeshShading> cut = PatchMesh(6, data.substr(0, data.size() - 1));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->PatchCount(), 0);
}

TEST(MeshCloneTest, ClonesKeepTheirMeshes) {
  std::unique_ptr<TriangleMeshShading> mesh = TriangleMesh(
      std::string("/ShadingType 4 /BitsPerFlag 8 ") + kGrayMesh, FreeFormData({0, 0, 0, 1}));
  ASSERT_NE(mesh, nullptr);
  std::unique_ptr<Shading> copy = mesh->Clone();
  // The original goes before the copy is read, so the clone has to hold up without it. The pointer
  // below is borrowed from copy, which must stay alive.
  mesh.reset();
  auto* triangles = static_cast<TriangleMeshShading*>(copy.get());
  EXPECT_EQ(triangles->TriangleCount(), 2);
  EXPECT_EQ(triangles->Vertex(3).x, 30);
}

}  // namespace
}  // namespace morvenda::content
