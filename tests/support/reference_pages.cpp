#include "tests/support/reference_pages.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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
