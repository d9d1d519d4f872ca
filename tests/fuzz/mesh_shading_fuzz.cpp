// Feeds arbitrary bytes to the mesh shading parsers as the data of a mesh
// stream: the first byte chooses one of a few shading dictionaries (every
// mesh type, odd bit widths, with and without a function), the rest is the
// stream. A mesh that parses is cloned and painted as a shading pattern
// through the interpreter, whose fills must end in bounded time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_path.h"
#include "engine/content/graphics_state.h"
#include "engine/content/shading.h"
#include "engine/document/memory_source.h"
#include "engine/document/value.h"
#include "tests/support/recording_device.h"

namespace {

using morvenda::content::ContentInterpreter;
using morvenda::content::GraphicsState;
using morvenda::content::Shading;
using morvenda::document::MemorySource;
using morvenda::document::PdfValue;

const char* const kDictionaries[] = {
    "<< /ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
    "/BitsPerFlag 8 /Decode [0 100 0 100 0 1 0 1 0 1] >>",
    "<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 3 /BitsPerComponent 5 "
    "/BitsPerFlag 2 /Decode [-50 50 -50 50 0 1] /Function << /FunctionType 2 /Domain [0 1] "
    "/C0 [0] /C1 [1] /N 1 >> >>",
    "<< /ShadingType 5 /ColorSpace /DeviceCMYK /BitsPerCoordinate 16 /BitsPerComponent 4 "
    "/VerticesPerRow 3 /Decode [0 500 0 500 0 1 0 1 0 1 0 1] >>",
    "<< /ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 32 /BitsPerComponent 1 "
    "/VerticesPerRow 2 /Decode [0 1e6 0 1e6 0 1] >>",
    "<< /ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
    "/BitsPerFlag 8 /Decode [0 300 0 300 0 1 0 1 0 1] >>",
    "<< /ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 12 /BitsPerComponent 16 "
    "/BitsPerFlag 4 /Decode [0 50 0 50 0 2] /Function << /FunctionType 2 /Domain [0 2] "
    "/C0 [0] /C1 [1] /N 2 >> /Background [0.5] /BBox [0 0 40 40] >>",
    "<< /ShadingType 7 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 /BitsPerComponent 8 "
    "/BitsPerFlag 8 /Decode [0 300 0 300 0 1 0 1 0 1] >>",
    "<< /ShadingType 7 /ColorSpace /DeviceGray /BitsPerCoordinate 24 /BitsPerComponent 2 "
    "/BitsPerFlag 1 /Decode [-1e4 1e4 -1e4 1e4 -5 5] >>",
};
constexpr int kDictionaryCount = sizeof(kDictionaries) / sizeof(kDictionaries[0]);

// Fills are counted, not logged, so that a large mesh stays quick.
class CountingDevice : public morvenda::testing::RecordingDevice {
 public:
  void FillPath(GraphicsState*) override { ++fills; }
  void ApplyFillColor(GraphicsState*) override {}
  int64_t fills = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  PdfValue dict;
  morvenda::testing::ParseObjectText(kDictionaries[data[0] % kDictionaryCount], &dict);
  // The stream reads the bytes in place; they outlive it.
  PdfValue stream;
  stream.SetStream(new MemorySource(reinterpret_cast<const char*>(data), 1,
                                    static_cast<int64_t>(size) - 1, &dict));
  std::unique_ptr<Shading> shading = Shading::CreateFromValue(stream);
  if (shading == nullptr) return 0;
  std::unique_ptr<Shading> copy = shading->Clone();
  shading.reset();

  CountingDevice device;
  morvenda::document::PageBox box{0, 0, 200, 200};
  ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                 nullptr);
  // Enough to subdivide some regions deeply, few enough for a quick run.
  interpreter.SetShadingFillBudget(500, 500);
  morvenda::content::GraphicsPath* path = interpreter.State()->Path();
  path->StartAt(0, 0);
  path->AppendLine(200, 0);
  path->AppendLine(200, 200);
  path->CloseLast();
  const double matrix[6] = {1, 0, 0, 1, 0, 0};
  interpreter.PaintShadingPattern(copy.get(), matrix, false, false);
  return 0;
}
