// Builds function objects for the function tests from object bodies placed
// in a small in-memory PDF file, so that streams, references and cycles are
// read the way a real file gives them.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/content/pdf_function.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"
#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::content {

class FunctionFile {
 public:
  explicit FunctionFile(const std::map<int, std::string>& objects) {
    testing::TestPdf pdf = testing::PagesOnly("", "0");
    for (const auto& [number, body] : objects) pdf.objects[number] = body;
    doc_ = std::make_unique<testing::MemoryDocument>(pdf.Build());
  }
  std::unique_ptr<PdfFunc> Create(int number) const {
    document::PdfValue value;
    (*doc_)->Xref()->LoadObject(number, 0, &value);
    return PdfFunc::CreateFromValue(value);
  }

 private:
  std::unique_ptr<testing::MemoryDocument> doc_;
};

// A function of one object (number 10).
inline std::unique_ptr<PdfFunc> FunctionFromText(const std::string& body) {
  return FunctionFile({{10, body}}).Create(10);
}

// A stream object body with its exact Length.
inline std::string StreamObject(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

inline std::string BytesFromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

}  // namespace morvenda::content
