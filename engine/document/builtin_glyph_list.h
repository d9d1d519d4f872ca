// The built-in glyph list: glyph names and the Unicode values they stand for,
// generated from the public glyph lists by tools/make_glyph_tables.py.
#pragma once

namespace morvenda::document {

// One pair of the list. Several names may share a value.
struct GlyphUnicodePair {
  const char* name;
  int value;
};

// In list order; a later pair with an equal name replaces an earlier one.
extern const GlyphUnicodePair kBuiltinGlyphList[];
extern const int kBuiltinGlyphListCount;

}  // namespace morvenda::document
