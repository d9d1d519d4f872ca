#include "converter/input_files.h"

#include "converter/output_folder.h"
#include "platform/file_system.h"
#include "platform/folders.h"

namespace morvenda::converter {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsPdfFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart) return false;
  const std::string extension = path.substr(dot);
  if (extension.size() != 4) return false;
  static constexpr char kPdf[] = ".pdf";
  for (size_t i = 0; i < 4; ++i) {
    if (AsciiLower(extension[i]) != kPdf[i]) return false;
  }
  return true;
}

void ExpandInput(const std::string& text, std::vector<std::string>& inputFiles) {
  // An empty text would be the current folder to one test and "/" to the
  // listing; it names nothing instead.
  if (text.empty()) return;
  const std::string full = platform::FullPath(text);
  if (full.empty()) return;
  // A PDF named on the command line is converted or reported as failed,
  // never dropped in silence: a missing file, or a folder or pipe under a
  // PDF's name, fails at its open (only regular files open) and gets its
  // status line.
  if (IsPdfFileName(full)) inputFiles.push_back(full);
  if (IsFolder(full)) AddPdfFilesInFolder(text, inputFiles);
}

void AddPdfFilesInFolder(std::string folder, std::vector<std::string>& inputFiles) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  std::vector<std::string> names;
  if (!platform::ListFolderFiles(folder, names)) return;
  for (const std::string& name : names) {
    std::string path = folder + name;
    if (IsPdfFileName(path)) inputFiles.push_back(std::move(path));
  }
}

SplitInputPath SplitPath(const std::string& path) {
  SplitInputPath parts;
  const size_t slash = path.find_last_of('/');
  std::string fileName = path;
  if (slash != std::string::npos) {
    parts.directory = path.substr(0, slash + 1);
    fileName = path.substr(slash + 1);
  }
  const size_t dot = fileName.find_last_of('.');
  if (dot != std::string::npos) fileName.resize(dot);
  parts.name = fileName;
  return parts;
}

}  // namespace morvenda::converter
