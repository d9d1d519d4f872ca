/*
 * Builds input paths from folders fixed by build macros, lists the corpus PDFs and reads files
 * whole.
 */
#include "tests/support/test_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace morvenda::testing {

std::string FixturePath(const std::string& name) {
  return std::string(MORVENDA_FIXTURES_DIR) + "/" + name;
}

std::string CorpusDir() { return MORVENDA_CORPUS_DIR; }

std::vector<std::string> CorpusPdfFiles() {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(CorpusDir() + "/pdfjs", error)) {
    if (entry.path().extension() == ".pdf") files.push_back(entry.path().string());
  }
  // Directory order is unspecified, so sorting keeps runs alike.
  std::sort(files.begin(), files.end());
  return files;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace morvenda::testing
