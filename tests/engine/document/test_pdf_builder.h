// Builds small PDF files in memory for the document tests: numbered object
// bodies, a classic cross-reference table with exact offsets, a trailer.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/document/memory_source.h"
#include "engine/document/pdf_document.h"

namespace morvenda::testing {

struct TestPdf {
  // Object number -> body (what stands between "N 0 obj" and "endobj").
  std::map<int, std::string> objects;
  int root = 1;
  std::string trailerExtra;  // more trailer entries, e.g. "/Info 9 0 R"
  std::string header = "%PDF-1.4\n";

  std::string Build() const {
    std::string out = header;
    std::map<int, size_t> offsets;
    for (const auto& [number, body] : objects) {
      offsets[number] = out.size();
      out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
    const size_t xrefAt = out.size();
    out += "xref\n0 " + std::to_string(size) + "\n";
    char line[32];
    for (int n = 0; n < size; ++n) {
      auto it = offsets.find(n);
      if (it == offsets.end()) {
        std::snprintf(line, sizeof line, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
      } else {
        std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second, 0);
      }
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(root) +
           " 0 R " + trailerExtra + " >>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    return out;
  }
};

// A document opened over bytes held beside it.
struct MemoryDocument {
  explicit MemoryDocument(std::string data, const char* owner = nullptr, const char* user = nullptr)
      : bytes(std::move(data)) {
    document::PdfValue noDict;
    noDict.SetNull();
    auto source = std::make_unique<document::MemorySource>(
        bytes.data(), 0, static_cast<int64_t>(bytes.size()), &noDict);
    std::unique_ptr<document::ByteString> ownerText, userText;
    if (owner) ownerText = std::make_unique<document::ByteString>(owner);
    if (user) userText = std::make_unique<document::ByteString>(user);
    doc =
        std::make_unique<document::PdfDocument>(std::move(source), ownerText.get(), userText.get());
  }

  // The source points into bytes, so the pair never moves.
  MemoryDocument(const MemoryDocument&) = delete;
  MemoryDocument& operator=(const MemoryDocument&) = delete;

  document::PdfDocument* operator->() const { return doc.get(); }

  std::string bytes;
  std::unique_ptr<document::PdfDocument> doc;
};

// Catalog and a flat page tree over the given Kids text and Count.
inline TestPdf PagesOnly(const std::string& kids, const std::string& count) {
  TestPdf pdf;
  pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  pdf.objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + count + " >>";
  return pdf;
}

}  // namespace morvenda::testing
