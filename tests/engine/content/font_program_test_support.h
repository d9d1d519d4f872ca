// Helpers shared by the font-program parser tests: the expectation files made
// beside the font fixtures, and small builders of compact-font and sfnt bytes.
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace morvenda::testing {

// The lines of an expectation file, split at blanks.
inline std::vector<std::vector<std::string>> ReadExpectations(const std::string& name) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream text(ReadWholeFile(FixturePath("fonts/" + name)));
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (!fields.empty()) lines.push_back(fields);
  }
  return lines;
}

inline std::string U16(int value) {
  return {static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string U32(uint32_t value) {
  return U16(static_cast<int>(value >> 16)) + U16(static_cast<int>(value & 0xFFFF));
}

// A compact-font INDEX with 4-byte offsets.
inline std::string CffIndexBytes(const std::vector<std::string>& items) {
  if (items.empty()) return U16(0);
  std::string out = U16(static_cast<int>(items.size())) + "\x04";
  uint32_t offset = 1;
  out += U32(offset);
  for (const std::string& item : items) out += U32(offset += static_cast<uint32_t>(item.size()));
  for (const std::string& item : items) out += item;
  return out;
}

// A DICT integer in the fixed 5-byte form, so sizes do not depend on values.
inline std::string DictInt(int32_t value) { return "\x1d" + U32(static_cast<uint32_t>(value)); }

inline std::string DictOp(int op) {
  return op >= 0x0C00 ? std::string("\x0c") + static_cast<char>(op & 0xFF)
                      : std::string(1, static_cast<char>(op));
}

// What a built compact font holds. Offsets of the parts are filled in.
struct CffLayout {
  std::string name = "TestFont";
  std::vector<std::string> strings;  // SIDs 391 on
  int glyphCount = 4;
  std::string charset;  // raw table; empty: predefinedCharset is the offset
  int predefinedCharset = 0;
  std::string encoding;  // raw table; empty: predefinedEncoding is the offset
  int predefinedEncoding = 0;
  bool cidKeyed = false;
  std::string fdSelect;  // raw table, CID-keyed only; empty: no FDSelect
  int fontDictCount = 1;
  std::string fontDictExtra;  // DICT bytes before each font dictionary's Private
  std::string privateDict = DictInt(500) + DictOp(20);
  std::string topExtra;  // DICT bytes appended to the top dictionary
  bool leadingByte = false;
};

inline std::string BuildCff(const CffLayout& layout) {
  std::vector<std::string> charStrings(layout.glyphCount, "\x0e");
  // Parts after the top dictionary sit at offsets known once its size is.
  auto topDict = [&](int charset, int encoding, int charStrings, int privateOffset, int fdArray,
                     int fdSelect) {
    std::string d;
    if (layout.cidKeyed) d += DictInt(391) + DictInt(392) + DictInt(0) + DictOp(0x0C1E);
    d += DictInt(charset) + DictOp(15);
    if (!layout.cidKeyed) d += DictInt(encoding) + DictOp(16);
    d += DictInt(charStrings) + DictOp(17);
    if (layout.cidKeyed) {
      d += DictInt(fdArray) + DictOp(0x0C24);
      if (!layout.fdSelect.empty()) d += DictInt(fdSelect) + DictOp(0x0C25);
    } else {
      d += DictInt(static_cast<int>(layout.privateDict.size())) + DictInt(privateOffset) + DictOp(18);
    }
    return d + layout.topExtra;
  };
  std::vector<std::string> strings = layout.strings;
  if (layout.cidKeyed && strings.size() < 2) strings = {"Adobe", "Identity"};
  std::string head = std::string("\x01\x00\x04\x04", 4) + CffIndexBytes({layout.name});
  size_t topSize = CffIndexBytes({topDict(0, 0, 0, 0, 0, 0)}).size();
  std::string rest = CffIndexBytes(strings) + CffIndexBytes({});
  int position = static_cast<int>(head.size() + topSize + rest.size());
  int charset = layout.predefinedCharset, encoding = layout.predefinedEncoding, fdSelect = 0;
  std::string tail;
  auto place = [&](const std::string& bytes) {
    int at = position;
    tail += bytes;
    position += static_cast<int>(bytes.size());
    return at;
  };
  if (!layout.charset.empty()) charset = place(layout.charset);
  if (!layout.encoding.empty()) encoding = place(layout.encoding);
  if (!layout.fdSelect.empty()) fdSelect = place(layout.fdSelect);
  int charStringsAt = place(CffIndexBytes(charStrings));
  int privateAt = place(layout.privateDict);
  int fdArrayAt = 0;
  if (layout.cidKeyed) {
    std::string fontDict = layout.fontDictExtra + DictInt(static_cast<int>(layout.privateDict.size())) +
                           DictInt(privateAt) + DictOp(18);
    fdArrayAt = place(CffIndexBytes(std::vector<std::string>(layout.fontDictCount, fontDict)));
  }
  std::string top =
      CffIndexBytes({topDict(charset, encoding, charStringsAt, privateAt, fdArrayAt, fdSelect)});
  std::string out = head + top + rest + tail;
  // The parser reads a program with a stray first byte from its second byte.
  return layout.leadingByte ? std::string(1, '\0') + out : out;
}

// An sfnt file from its tables (tag -> bytes), directory sorted by tag, every
// table padded to 4 bytes. Checksums are left 0: the parsers do not read them.
inline std::string BuildSfnt(uint32_t version, const std::map<std::string, std::string>& tables) {
  std::string out = U32(version) + U16(static_cast<int>(tables.size())) + U16(0) + U16(0) + U16(0);
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(tables.size());
  std::string body;
  for (const auto& [tag, bytes] : tables) {
    out += tag + U32(0) + U32(offset) + U32(static_cast<uint32_t>(bytes.size()));
    std::string padded = bytes;
    padded.resize((bytes.size() + 3) & ~size_t{3}, '\0');
    body += padded;
    offset += static_cast<uint32_t>(padded.size());
  }
  return out + body;
}

}  // namespace morvenda::testing
