// Builds shading objects for the shading tests from object bodies placed in a
// small in-memory PDF file, so that streams and references are read the way
// a real file gives them.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/content/shading.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"
#include "tests/engine/content/function_test_file.h"
#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::content {

class ShadingFile {
 public:
  explicit ShadingFile(const std::map<int, std::string>& objects) {
    testing::TestPdf pdf = testing::PagesOnly("", "0");
    for (const auto& [number, body] : objects) pdf.objects[number] = body;
    doc_ = std::make_unique<testing::MemoryDocument>(pdf.Build());
  }
  std::unique_ptr<Shading> Create(int number) const {
    document::PdfValue value;
    (*doc_)->Xref()->LoadObject(number, 0, &value);
    return Shading::CreateFromValue(value);
  }

 private:
  std::unique_ptr<testing::MemoryDocument> doc_;
};

// A shading of one object (number 10); more objects may stand beside it.
inline std::unique_ptr<Shading> ShadingFromText(const std::string& body,
                                                std::map<int, std::string> more = {}) {
  more[10] = body;
  return ShadingFile(more).Create(10);
}

// A linear one-input function from c0 to c1 (each "a b c" lists the outputs).
inline std::string LinearFunction(const std::string& c0, const std::string& c1) {
  return "<< /FunctionType 2 /Domain [0 1] /C0 [" + c0 + "] /C1 [" + c1 + "] /N 1 >>";
}

}  // namespace morvenda::content
