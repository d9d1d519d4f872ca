// Test-side access to independent image decoders (ImageMagick, libtiff's
// tiffinfo, OpenJPEG's tools, JBIG-KIT's jbgtopbm): command output and
// decoded pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvenda::testing {

// Standard output of a shell command line (standard error dropped).
std::string CommandOutput(const std::string& commandLine);

// Decodes an image through ImageMagick into 8-bit red, green, blue samples,
// row after row from the top. spec may carry a format prefix ("tga:x").
// Empty when the decoder fails.
std::vector<uint8_t> DecodeToRgb(const std::string& spec);

// identify's answer for one format string ("%w %h") over the first frame.
std::string Identify(const std::string& spec, const std::string& format);

// A quoted shell word.
std::string ShellQuote(const std::string& text);

}  // namespace morvenda::testing
