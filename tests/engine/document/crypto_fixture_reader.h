// Reads the word-per-field text files that make_crypto_fixtures.py writes
// beside the encrypted fixtures (hex bytes, "-" for none).
#pragma once

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace morvenda::testing {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  if (hex == "-") return bytes;
  for (size_t k = 0; k + 1 < hex.size(); k += 2) {
    bytes.push_back(uint8_t(std::stoi(hex.substr(k, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Every non-comment line of a crypto fixture file, split into words.
inline std::vector<std::vector<std::string>> ReadCryptoFixtureLines(const std::string& name) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(ReadWholeFile(FixturePath("crypto/" + name)));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    lines.push_back(fields);
  }
  return lines;
}

// One encrypted object of a qpdf fixture: its encrypted and plain bytes.
struct EncryptedObject {
  bool isStream = false;
  int number = 0;
  int generation = 0;
  std::vector<uint8_t> encrypted;
  std::vector<uint8_t> plain;
};

// A qpdf fixture's description: the Encrypt entries (by key, as text) and
// its objects.
struct QpdfFixture {
  std::map<std::string, std::string> entries;
  std::vector<EncryptedObject> objects;

  const std::string& Entry(const std::string& key) const {
    static const std::string kNone;
    auto it = entries.find(key);
    return it == entries.end() ? kNone : it->second;
  }
  bool Has(const std::string& key) const { return entries.count(key) != 0; }
};

inline QpdfFixture ReadQpdfFixture(const std::string& name) {
  QpdfFixture fixture;
  for (const auto& fields : ReadCryptoFixtureLines(name + ".txt")) {
    if ((fields[0] == "string" || fields[0] == "stream") && fields.size() == 5) {
      EncryptedObject object;
      object.isStream = fields[0] == "stream";
      object.number = std::stoi(fields[1]);
      object.generation = std::stoi(fields[2]);
      object.encrypted = FromHex(fields[3]);
      object.plain = FromHex(fields[4]);
      fixture.objects.push_back(object);
    } else if (fields.size() == 2) {
      fixture.entries[fields[0]] = fields[1];
    }
  }
  return fixture;
}

}  // namespace morvenda::testing
