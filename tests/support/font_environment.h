// The front end's settings for tests that draw text: the standard fonts found
// on the machine, and a private temporary folder, so that font copies left
// behind can be counted.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace morvenda::testing {

// Register once per test program:
//   const auto* const kEnvironment =
//       ::testing::AddGlobalTestEnvironment(new FontTestEnvironment);
class FontTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  static std::string tempDir;
};

// Entries of the private temporary folder (dot files aside).
int FilesInTempDir();

}  // namespace morvenda::testing
