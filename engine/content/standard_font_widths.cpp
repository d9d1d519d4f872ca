/*
 * Holds the fixed metrics of the PDF standard fonts, the alternative names that map onto them, and
 * a small chained hash table from glyph name to width. The static rows start without widths;
 * StandardFontWidths::Build hangs a BuiltinNameTable on each row and Free takes them away again,
 * with one use count shared by the callers. FindStandardFont hands out a pointer to the shared row
 * itself, so the widths pointer in it is null before the first Build and after the last Free. Its
 * name match is exact, so an alias has to be turned into a standard name first.
 */
#include "engine/content/standard_font_widths.h"

#include <cstring>
#include <string_view>

#include "engine/content/encoding_tables.h"
#include "engine/document/str_hash_table.h"

namespace morvenda::content {

// The row order matters: Build pairs row i with kStandardGlyphWidths[i], and kStandardSubstitutes
// refers to rows by number, so a moved row must be followed in both. The array is not const
// because Build and Free write the widths field.
StandardFontInfo kStandardFonts[kStandardFontCount] = {
    {"Courier", kStandardEncoding, 629, -157, {-23, -250, 715, 805}, nullptr},
    {"Courier-Bold", kStandardEncoding, 629, -157, {-113, -250, 749, 801}, nullptr},
    {"Courier-BoldOblique", kStandardEncoding, 629, -157, {-57, -250, 869, 801}, nullptr},
    {"Courier-Oblique", kStandardEncoding, 629, -157, {-27, -250, 849, 805}, nullptr},
    {"Helvetica", kStandardEncoding, 718, -207, {-166, -225, 1000, 931}, nullptr},
    {"Helvetica-Bold", kStandardEncoding, 718, -207, {-170, -228, 1003, 962}, nullptr},
    {"Helvetica-BoldOblique", kStandardEncoding, 718, -207, {-174, -228, 1114, 962}, nullptr},
    {"Helvetica-Oblique", kStandardEncoding, 718, -207, {-170, -225, 1116, 931}, nullptr},
    {"Symbol", kSymbolEncoding, 1010, -293, {-180, -293, 1090, 1010}, nullptr},
    {"Times-Bold", kStandardEncoding, 683, -217, {-168, -218, 1000, 935}, nullptr},
    {"Times-BoldItalic", kStandardEncoding, 683, -217, {-200, -218, 996, 921}, nullptr},
    {"Times-Italic", kStandardEncoding, 683, -217, {-169, -217, 1010, 883}, nullptr},
    {"Times-Roman", kStandardEncoding, 683, -217, {-168, -218, 1000, 898}, nullptr},
    {"ZapfDingbats", kZapfDingbatsEncoding, 820, -143, {-1, -143, 981, 820}, nullptr},
};

// In byte order the comma sorts before the hyphen and both before letters: Arial,Italic precedes
// Arial-Bold, which precedes ArialMT. The targets must be spelled as in kStandardFonts for
// FindStandardFont to match them.
constexpr FontNameAlias kFontNameAliases[kFontNameAliasCount] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"ArialMT", "Helvetica"},
    {"Courier,Bold", "Courier-Bold"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"Courier,Italic", "Courier-Oblique"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Symbol,Bold", "Symbol"},
    {"Symbol,BoldItalic", "Symbol"},
    {"Symbol,Italic", "Symbol"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"TimesNewRomanPSMT,Bold", "Times-Bold"},
    {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPSMT,Italic", "Times-Italic"},
};

// The name normalisation searches the aliases by halving; an entry out of
// byte order would make some of them unreachable.
constexpr bool AliasesAreSorted() {
  for (int i = 1; i < kFontNameAliasCount; ++i) {
    // Strictly less, so that a duplicate alias fails the check as well as a misplaced one.
    if (!(std::string_view(kFontNameAliases[i - 1].alias) <
          std::string_view(kFontNameAliases[i].alias))) {
      return false;
    }
  }
  return true;
}
static_assert(AliasesAreSorted(), "kFontNameAliases must be in ascending byte order");

// The index works out as 4 * family + 2 * bold + italic, with Courier, Helvetica and Times as
// families 0, 1 and 2. Bold Times is 8 + 2 = 10, which gives row 9, Times-Bold; italic as well
// makes 11 and row 10, Times-BoldItalic.
StandardFontInfo* const kStandardSubstitutes[12] = {
    &kStandardFonts[0],  &kStandardFonts[3],  &kStandardFonts[1], &kStandardFonts[2],
    &kStandardFonts[4],  &kStandardFonts[7],  &kStandardFonts[5], &kStandardFonts[6],
    &kStandardFonts[12], &kStandardFonts[11], &kStandardFonts[9], &kStandardFonts[10],
};

// A bucket holds the index of its first record and next_ links to the following one, with -1
// ending the chain. A count of zero still gets one bucket, so that Lookup does not take a
// remainder by zero.
BuiltinNameTable::BuiltinNameTable(const StandardGlyphWidth* records, int count)
    : records_(records), buckets_(count > 0 ? count : 1, -1), next_(count, -1) {
  for (int i = 0; i < count; ++i) {
    int bucket = static_cast<int>(document::HashKeyText(records[i].name) % buckets_.size());
    // Inserting at the head means that of two records with the same name the later one is found
    // first.
    next_[i] = buckets_[bucket];
    buckets_[bucket] = i;
  }
}

// A false result leaves *value untouched, so the caller has to test it. Different names can share
// a bucket, hence the string comparison along the chain.
bool BuiltinNameTable::Lookup(const char* name, int* value) const {
  int bucket = static_cast<int>(document::HashKeyText(name) % buckets_.size());
  for (int i = buckets_[bucket]; i >= 0; i = next_[i]) {
    if (std::strcmp(records_[i].name, name) == 0) {
      *value = records_[i].width;
      return true;
    }
  }
  return false;
}

namespace {
// Settings objects can overlap (tests, a caller that outlives one); the tables
// are built by the first and freed by the last.
int buildCount = 0;
}  // namespace

void StandardFontWidths::Build() {
  if (buildCount++ > 0) return;
  for (int row = 0; row < kStandardFontCount; ++row) {
    kStandardFonts[row].widths =
        new BuiltinNameTable(kStandardGlyphWidths[row], kStandardGlyphWidthCounts[row]);
  }
}

void StandardFontWidths::Free() {
  // Two Builds need two Frees: the first lowers the count from 2 to 1 and stops, the second
  // reaches 0 and deletes. A Free at zero returns before the decrement, so the count cannot go
  // negative.
  if (buildCount == 0 || --buildCount > 0) return;
  for (StandardFontInfo& row : kStandardFonts) {
    delete row.widths;
    row.widths = nullptr;
  }
}

StandardFontInfo* FindStandardFont(const char* name) {
  for (StandardFontInfo& row : kStandardFonts) {
    if (std::strcmp(row.name, name) == 0) return &row;
  }
  return nullptr;
}

}  // namespace morvenda::content
