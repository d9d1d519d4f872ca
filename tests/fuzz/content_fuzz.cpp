// Runs arbitrary bytes as page content on the recording device: once as one
// stream and once split into a two-stream Contents array, so that operators
// and inline images that straddle the boundary are exercised too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/content/content_interpreter.h"
#include "engine/document/pdf_page.h"
#include "engine/document/value.h"
#include "tests/support/recording_device.h"

namespace {

using morvenda::document::PageBox;
using morvenda::document::PdfValue;
using morvenda::testing::MakeContentStream;
using morvenda::testing::RecordingDevice;

void RunSplit(const std::string& first, const std::string& second) {
  RecordingDevice device;
  device.maxEntries = 1 << 14;
  PdfValue content;
  content.SetNewArray(nullptr);
  PdfValue element;
  MakeContentStream(first, &element);
  content.GetArray()->PushValue(&element);
  MakeContentStream(second, &element);
  content.GetArray()->PushValue(&element);
  PageBox box{0, 0, 612, 792};
  PageBox crop{10, 10, 600, 780};
  morvenda::content::ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 150, 150, box,
                                                    &crop, 90, nullptr, nullptr);
  interpreter.PushGraphicsState();
  interpreter.Run(content, true);
  interpreter.PopGraphicsState();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    RecordingDevice device;
    device.maxEntries = 1 << 14;
    morvenda::testing::RunContentOnPage(bytes, &device);
  }
  size_t split = size == 0 ? 0 : data[0] % (size + 1);
  RunSplit(bytes.substr(0, split), bytes.substr(split));
  return 0;
}
