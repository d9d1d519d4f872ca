/*
 * Gives the test program a private TMPDIR and one global EngineSettings with the standard fonts
 * looked up, and deletes the settings after the last test. FilesInTempDir counts through the
 * shared tempDir, so it needs SetUp to have run.
 */
#include "tests/support/font_environment.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include "engine/document/engine_settings.h"

namespace morvenda::testing {

std::string FontTestEnvironment::tempDir;

void FontTestEnvironment::SetUp() {
  char pattern[] = "/tmp/morvenda-font-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  tempDir = pattern;
  setenv("TMPDIR", pattern, 1);
  document::ActiveEngineSettings = new document::EngineSettings("");
  document::ActiveEngineSettings->FindStandardFontFiles(nullptr);
}

void FontTestEnvironment::TearDown() {
  delete document::ActiveEngineSettings;
  document::ActiveEngineSettings = nullptr;
  // rmdir removes an empty folder only, so files left behind keep it on disk.
  rmdir(tempDir.c_str());
}

int FilesInTempDir() {
  int count = 0;
  if (DIR* dir = opendir(FontTestEnvironment::tempDir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
  }
  return count;
}

}  // namespace morvenda::testing
