// Test helpers for the decode filters: a stream read to its end, a decoder run
// over bytes in memory, and the filter fixtures.
#pragma once

#include <string>

#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/memory_source.h"

namespace morvenda::testing {

// Every byte the stream gives from Rewind to its end; StopReading after.
std::string ReadAll(document::ByteStream* stream);

// A file of tests/fixtures/filters; a failed check when it is missing or empty.
std::string FilterFixture(const std::string& name);

// Decodes data with a Decoder built over it (args follow the source) and gives
// what it reads; reports, when not null, gets the number of errors reported.
template <typename Decoder, typename... Args>
std::string DecodeBytes(const std::string& data, int* reports, Args... args) {
  document::ErrorReportObserver observer;
  Decoder decoder(new document::MemorySource(data.data(), 0, data.size(), nullptr), args...);
  std::string out = ReadAll(&decoder);
  if (reports) *reports = observer.Count();
  return out;
}

}  // namespace morvenda::testing
