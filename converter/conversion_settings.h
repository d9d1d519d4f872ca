// The settings of one run: defaults, then what the command line changed, then
// read-only while the files are converted.
#pragma once

#include <string>
#include <vector>

#include "converter/output_format.h"

// Build-time variant of the front end; the build system may override it.
#ifndef MORVENDA_OUTPUT_VARIANT
#define MORVENDA_OUTPUT_VARIANT 0
#endif

namespace morvenda::converter {

// 1 honours the format option -t; 1, 2 and 3 filter the bit depth of -b. The
// shipped build is 0: every page is written as an enhanced metafile.
inline constexpr int OutputVariant = MORVENDA_OUTPUT_VARIANT;

// Texts have no length limit: cutting a folder or a password would silently
// change what the run does.
struct ConversionSettings {
  std::string outputFolder;   // -o; empty: next to each input file
  std::string pageRangeText;  // -e; empty: every page
  std::string passwordTextN;  // -n
  std::string passwordTextU;  // -u
  std::string reportPath;     // -l; empty: dated file in the executable's folder
  std::string helpFilePath;   // FindHelpFile() of the executable's folder
  int xResolution = 100;      // dots per inch
  int yResolution = 100;
  int zoomPercent = 100;
  int outputWidth = 0;  // pixels; 0: no resampling
  int outputHeight = 0;
  int rotation = 0;  // degrees
  OutputFormat format = OutputFormat::Emf;
  int bitDepth = 24;
  CompressionCode compression = CompressionCode::Jpeg;
  int jpegQuality = 75;
  bool multiPageTiff = false;
  bool openFolderAtEnd = false;
  bool showSummary = true;
  bool writeReport = true;
  // The -i values in command-line order (files or folders), kept with the
  // settings so that one object carries the whole run.
  std::vector<std::string> inputTexts;

  bool operator==(const ConversionSettings&) const = default;
};

// Every field to its default; helpFilePath from the executable's folder.
void InitDefaultSettings(ConversionSettings& settings);

// The help file of a program in exeFolder: help.html beside it (a build tree,
// or the program copied with its page), else where the install rule puts it,
// exeFolder/../share/doc/morvenda/help.html; when neither exists, the one
// beside it.
std::string FindHelpFile(const std::string& exeFolder);

// The executable's folder, a '/', and fileName. Without a known executable
// folder, fileName alone.
std::string MakeExeFolderPath(const std::string& fileName);

}  // namespace morvenda::converter
