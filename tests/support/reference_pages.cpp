#include "tests/support/reference_pages.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/raster/raster_bitmap.h"
#include "tests/support/test_paths.h"

namespace morvenda::testing {

bool PythonImagingAvailable() {
  return std::system("/usr/bin/python3 -c 'import PIL, numpy' >/dev/null 2>&1") == 0;
}

double ComparePage(raster::RasterBitmap* bitmap, const std::string& reference) {
  char name[] = "/tmp/morvenda-page-XXXXXX.bmp";
  const int fd = mkstemps(name, 4);
  if (fd < 0) return -1;
  const int size = bitmap->GetDibBlockSize();
  const uint8_t* block = bitmap->GetDibBlock();
  const bool written = write(fd, block, static_cast<size_t>(size)) == size;
  close(fd);
  // MORVENDA_KEEP_PAGES names a folder that keeps our picture for a look,
  // named after the reference.
  if (const char* folder = std::getenv("MORVENDA_KEEP_PAGES"); folder != nullptr && *folder) {
    std::string kept = reference.substr(reference.find_last_of('/') + 1);
    kept = std::string(folder) + "/" + kept.substr(0, kept.find_last_of('.')) + ".bmp";
    if (FILE* out = std::fopen(kept.c_str(), "wb")) {
      std::fwrite(block, 1, static_cast<size_t>(size), out);
      std::fclose(out);
    }
  }
  double score = -1;
  if (written) {
    const std::string command = "/usr/bin/python3 '" + CorpusDir() + "/../tools/compare-page' '" +
                                name + "' '" + reference + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      if (std::fscanf(pipe, "%lf", &score) != 1) score = -1;
      pclose(pipe);
    }
  }
  unlink(name);
  return score;
}

}  // namespace morvenda::testing
