// Small PDF files made in the converter tests: pages of chosen sizes, each
// filled with one colour, so that a written page tells which page it was.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace morvenda::testing {

struct TestPage {
  double width = 612;  // points
  double height = 792;
  // A CropBox of this width (height as the page) when not negative.
  double cropWidth = -1;
  unsigned char red = 200, green = 40, blue = 40;  // fill of the whole page
};

// A complete PDF (header, objects, cross-reference table, trailer) with the
// pages in order.
inline std::string MakeTestPdf(const std::vector<TestPage>& pages) {
  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const int count = static_cast<int>(pages.size());
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < count; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  object("<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids + "] >>");
  char number[64];
  for (int i = 0; i < count; ++i) {
    const TestPage& page = pages[static_cast<size_t>(i)];
    std::snprintf(number, sizeof(number), "[0 0 %g %g]", page.width, page.height);
    std::string dict = "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(number);
    if (page.cropWidth >= 0) {
      std::snprintf(number, sizeof(number), "[0 0 %g %g]", page.cropWidth, page.height);
      dict += " /CropBox " + std::string(number);
    }
    dict += " /Contents " + std::to_string(4 + 2 * i) + " 0 R >>";
    object(dict);
    char fill[128];
    std::snprintf(fill, sizeof(fill), "%.4f %.4f %.4f rg 0 0 %g %g re f", page.red / 255.0,
                  page.green / 255.0, page.blue / 255.0, page.width, page.height);
    const std::string content = fill;
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream");
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::snprintf(number, sizeof(number), "%010zu 00000 n \n", offset);
    pdf += number;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\n";
  pdf += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// count Letter pages; page k (1-based) is 100 + 10 k points wide, so its
// bitmap's width at 72 dpi names it.
inline std::vector<TestPage> NumberedPages(int count) {
  std::vector<TestPage> pages;
  for (int k = 1; k <= count; ++k) {
    TestPage page;
    page.width = 100 + 10 * k;
    page.height = 100;
    pages.push_back(page);
  }
  return pages;
}

// A complete PDF of the object bodies, numbered from 1 in order; object 1 is
// the catalog.
inline std::string PdfFromObjects(const std::vector<std::string>& bodies) {
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (const std::string& body : bodies) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\n";
  return pdf + "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// Pages of 200 x 200 points that each show a line of text: in Helvetica, or,
// where undrawable is true, in a Type 0 font over a CID font without a
// program, for which nothing stands in unless a file is configured for its
// collection.
inline std::string MakeTextPdf(const std::vector<bool>& undrawable) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Font /Subtype /Type0 /BaseFont /NoProgram /Encoding /Identity-H "
      "/DescendantFonts [5 0 R] >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /NoProgram /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 6 0 R /DW 1000 >>",
      "<< /Type /FontDescriptor /FontName /NoProgram /Flags 32 /FontBBox [0 0 1000 1000] "
      "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>"};
  std::string kids;
  for (bool lost : undrawable) {
    const size_t page = objects.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font "
        "<< /F1 3 0 R /F2 4 0 R >> >> /Contents " +
        std::to_string(page + 1) + " 0 R >>");
    const std::string content =
        lost ? "BT /F2 40 Tf 10 50 Td <00410042> Tj ET" : "BT /F1 40 Tf 10 50 Td (AB) Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  objects[1] =
      "<< /Type /Pages /Count " + std::to_string(undrawable.size()) + " /Kids [" + kids + "] >>";
  return PdfFromObjects(objects);
}

inline void WriteTestFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// A fresh, empty folder under the temporary folder, removed by the caller.
inline std::string MakeScratchFolder(const std::string& label) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("morvenda_" + label + "_XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const char* made = ::mkdtemp(buffer.data());
  return made != nullptr ? std::string(made) : std::string();
}

}  // namespace morvenda::testing
