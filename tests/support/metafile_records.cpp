/*
 * Walks EMF and WMF bytes record by record through bounds-checked little-endian readers, and runs
 * shell commands for their exit status. Both walkers clear the list first and add a record once
 * its size is checked, so after a false result it holds the records accepted so far.
 */
#include "tests/support/metafile_records.h"

#include <sys/wait.h>

#include <cstdlib>

namespace morvenda::testing {

uint16_t Le16(const std::string& bytes, size_t at) {
  if (at + 2 > bytes.size()) return 0;
  // The uint8_t casts keep bytes of 0x80 and above from being sign-extended.
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

uint32_t Le32(const std::string& bytes, size_t at) {
  if (at + 4 > bytes.size()) return 0;
  return Le16(bytes, at) | (uint32_t{Le16(bytes, at + 2)} << 16);
}

int16_t LeS16(const std::string& bytes, size_t at) { return static_cast<int16_t>(Le16(bytes, at)); }
int32_t LeS32(const std::string& bytes, size_t at) { return static_cast<int32_t>(Le32(bytes, at)); }

bool WalkEmfRecords(const std::string& bytes, std::vector<MetafileRecord>& records) {
  records.clear();
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    const uint32_t type = Le32(bytes, at);
    const uint32_t size = Le32(bytes, at + 4);
    // The subtraction cannot wrap, as at never passes the end, and the minimum of 8 makes every
    // step move forward.
    if (size < 8 || size % 4 != 0 || size > bytes.size() - at) return false;
    records.push_back({type, at, size});
    at += size;
    if (type == 14) return at == bytes.size();
  }
  return false;
}

bool WalkWmfRecords(const std::string& bytes, std::vector<MetafileRecord>& records) {
  records.clear();
  size_t at = 18;
  while (at + 6 <= bytes.size()) {
    // Doubling in 64 bits cannot overflow. A stored size of 5 words gives 10 bytes: the 6-byte
    // record head and two parameter words.
    const uint64_t size = uint64_t{Le32(bytes, at)} * 2;
    const uint16_t function = Le16(bytes, at + 4);
    if (size < 6 || size > bytes.size() - at) return false;
    records.push_back({function, at, static_cast<size_t>(size)});
    at += size;
    if (function == 0) return at == bytes.size();
  }
  return false;
}

int RunCommand(const std::string& commandLine) {
  const int status = std::system(commandLine.c_str());
  // A shell ended by a signal has no exit status and gives -1 too.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool ProgramOnPath(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

}  // namespace morvenda::testing
