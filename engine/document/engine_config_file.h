// The engine configuration file: an optional text file of keyword lines that
// the EngineSettings constructor reads to change its defaults. The reader and
// the keyword handlers are EngineSettings members (engine_config_file.cpp);
// this header holds what other code and the tests share with them.
#pragma once

namespace morvenda::document {

class ByteString;

// Include lines nest at most this deep; a deeper include is reported and
// skipped, so a long chain of files cannot exhaust the stack.
constexpr int kMaxConfigIncludeDepth = 16;

// "yes" stores 1 and "no" stores 0; any other word gives false and stores
// nothing.
bool ParseYesNoWord(const ByteString& word, int* value);

}  // namespace morvenda::document
