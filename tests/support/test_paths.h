// Where the tests find their inputs: the committed fixtures and the shared
// corpus of public PDF files beside the checkout.
#pragma once

#include <string>
#include <vector>

namespace morvenda::testing {

// Full path of a file under tests/fixtures.
std::string FixturePath(const std::string& name);

// The folder of the shared corpus (holds pdfjs/ and pdfjs-ref/).
std::string CorpusDir();

// Every .pdf file of the shared corpus's pdfjs folder, sorted by name.
std::vector<std::string> CorpusPdfFiles();

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace morvenda::testing
