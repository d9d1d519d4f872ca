// Turning the input texts of the command line into the list of PDF files to
// convert.
#pragma once

#include <string>
#include <vector>

namespace morvenda::converter {

// True when the file name's text from its last dot on is ".pdf", in any
// ASCII case.
bool IsPdfFileName(const std::string& path);

// Adds what one input text names: a text with a PDF name as its full path
// (also when no regular file is there, so that the loop reports it as
// failed), and for a folder the PDF files directly inside it as the folder
// text given + '/' + name, sorted by name. An empty text names nothing.
void ExpandInput(const std::string& text, std::vector<std::string>& inputFiles);

// The PDF files directly inside folder (subfolders are not entered).
void AddPdfFilesInFolder(std::string folder, std::vector<std::string>& inputFiles);

// The parts of an input path: its folder with the trailing '/' (empty when
// it has none) and its name without the last extension ("a.b.pdf" gives
// "a.b").
struct SplitInputPath {
  std::string directory;
  std::string name;
};
SplitInputPath SplitPath(const std::string& path);

}  // namespace morvenda::converter
