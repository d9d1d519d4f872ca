// The LibreOffice fixtures (tests/fixtures/fonts/libreoffice): documents whose
// faces are embedded as TrueType subsets, with what their make script read
// from each PDF and its font programs: the fonts of the page, and per shown
// glyph its code, glyph index, code points and where its ink lies.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace morvenda::testing {

// The size every line is set in (the make script's SIZE); no spacing or
// scaling is applied, so an advance is the width times this.
constexpr double kLibreOfficeFontSize = 14;

struct LibreOfficeFont {
  std::string tag, baseFont, subtype, fileKey;
  int object = 0, fileObject = 0, glyphCount = 0, flags = 0;
};

struct LibreOfficeGlyph {
  int line = 0, code = 0, glyph = 0;
  std::string tag;
  std::vector<uint32_t> unicode;
  double left = 0, bottom = 0, right = 0, top = 0;  // ink box, points, y up
  double area = 0;                                  // outline area, square points
  double advanceLeft = 0, advanceRight = 0;         // points
  bool HasInk() const { return area > 0; }
};

struct LibreOfficeFixture {
  std::string name;  // file name without extension
  std::vector<LibreOfficeFont> fonts;
  std::vector<LibreOfficeGlyph> glyphs;
  std::string PdfPath() const { return FixturePath("fonts/libreoffice/" + name + ".pdf"); }
  int LineCount() const { return glyphs.empty() ? 0 : glyphs.back().line + 1; }
};

inline void PrintTo(const LibreOfficeFixture& f, std::ostream* os) { *os << f.name; }

inline LibreOfficeFixture ReadLibreOfficeFixture(const std::string& name) {
  LibreOfficeFixture fixture;
  fixture.name = name;
  std::istringstream text(ReadWholeFile(FixturePath("fonts/libreoffice/" + name + ".txt")));
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "font") {
      LibreOfficeFont f;
      words >> f.tag >> f.object >> f.baseFont >> f.subtype >> f.fileKey >> f.fileObject >>
          f.glyphCount >> f.flags;
      fixture.fonts.push_back(f);
    } else if (kind == "glyph") {
      LibreOfficeGlyph g;
      words >> g.line >> g.tag >> g.code >> g.glyph;
      for (std::string value; words >> value && value != "/";) {
        g.unicode.push_back(static_cast<uint32_t>(std::stoul(value, nullptr, 16)));
      }
      words >> g.left >> g.bottom >> g.right >> g.top >> g.area >> g.advanceLeft >> g.advanceRight;
      fixture.glyphs.push_back(g);
    }
  }
  return fixture;
}

inline std::vector<LibreOfficeFixture> LibreOfficeFixtures() {
  std::vector<LibreOfficeFixture> out;
  for (const char* name : {"dejavu_sans", "dejavu_serif", "liberation_sans"}) {
    out.push_back(ReadLibreOfficeFixture(name));
  }
  return out;
}

}  // namespace morvenda::testing
