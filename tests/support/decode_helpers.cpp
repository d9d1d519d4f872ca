/*
 * Reads a stream into a string and loads filter fixtures, so that tests can compare plain bytes.
 */
#include "tests/support/decode_helpers.h"

#include <gtest/gtest.h>

#include "tests/support/test_paths.h"

namespace morvenda::testing {

std::string ReadAll(document::ByteStream* stream) {
  std::string out;
  stream->Rewind();
  // A negative value ends the loop; c is an int so that byte 255 is not mistaken for it.
  for (int c; (c = stream->ReadByte()) >= 0;) out.push_back(static_cast<char>(c));
  stream->StopReading();
  return out;
}

std::string FilterFixture(const std::string& name) {
  std::string data = ReadWholeFile(FixturePath("filters/" + name));
  EXPECT_FALSE(data.empty()) << name;
  return data;
}

}  // namespace morvenda::testing
