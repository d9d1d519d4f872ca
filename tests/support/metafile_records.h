// Test-side readers of the metafile files the page writers produce: record
// walks over EMF and WMF bytes, and little-endian field access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvenda::testing {

// One record: its type (EMF) or function (WMF), where it starts and its size
// in bytes.
struct MetafileRecord {
  uint32_t type = 0;
  size_t offset = 0;
  size_t size = 0;
};

// Walks the records of an EMF from the header to the end record. False when
// a record size is not a positive multiple of 4, runs past the end, or bytes
// follow the end record.
bool WalkEmfRecords(const std::string& bytes, std::vector<MetafileRecord>& records);

// Walks the records after a plain 18-byte WMF header up to the end record,
// with the same checks (sizes in 16-bit words).
bool WalkWmfRecords(const std::string& bytes, std::vector<MetafileRecord>& records);

uint16_t Le16(const std::string& bytes, size_t at);
uint32_t Le32(const std::string& bytes, size_t at);
int16_t LeS16(const std::string& bytes, size_t at);
int32_t LeS32(const std::string& bytes, size_t at);

// Exit status of a shell command line (-1 when it could not run), and whether
// a program is on PATH.
int RunCommand(const std::string& commandLine);
bool ProgramOnPath(const std::string& name);

}  // namespace morvenda::testing
