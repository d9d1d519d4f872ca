// Shared set-up of the font-object tests: an engine settings object made
// active, and fonts built from the objects of a small PDF held in memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/pdf_font.h"
#include "engine/content/simple_font.h"
#include "engine/document/engine_settings.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/test_paths.h"

namespace morvenda::testing {

// The body of a stream object with the given dictionary entries and data.
inline std::string StreamObject(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

class FontTest : public ::testing::Test {
 protected:
  FontTest() { document::ActiveEngineSettings = &settings; }
  ~FontTest() override { document::ActiveEngineSettings = nullptr; }

  // Opens a document over the objects (a catalog and page tree are added).
  void Open(const TestPdf& objects) {
    TestPdf pdf = objects;
    pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    pdf.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    doc = std::make_unique<MemoryDocument>(pdf.Build());
    ASSERT_NE((*doc)->Xref(), nullptr);
  }
  void OpenFile(const std::string& path) {
    doc = std::make_unique<MemoryDocument>(ReadWholeFile(path));
    ASSERT_NE((*doc)->Xref(), nullptr);
  }
  document::XrefTable* Xref() { return (*doc)->Xref(); }

  // The font of object number (a font dictionary), owned by the caller.
  std::unique_ptr<content::PdfFont> FontOf(int number, const char* tag = "F1") {
    document::PdfValue value;
    Xref()->LoadObject(number, 0, &value);
    EXPECT_TRUE(value.IsDict()) << "object " << number;
    if (!value.IsDict()) return nullptr;
    return std::unique_ptr<content::PdfFont>(
        content::PdfFont::Create(Xref(), tag, number, 0, value.GetDict()));
  }
  // Builds one font from a dictionary text (object 3) and the extra objects.
  std::unique_ptr<content::SimpleFont> SimpleFontFrom(const std::string& fontDict,
                                                      TestPdf extra = {}) {
    extra.objects[3] = fontDict;
    Open(extra);
    auto font = FontOf(3);
    return std::unique_ptr<content::SimpleFont>(static_cast<content::SimpleFont*>(font.release()));
  }

  document::EngineSettings settings{""};
  std::unique_ptr<MemoryDocument> doc;
};

}  // namespace morvenda::testing
