// Comparing a rendered page with the shared corpus's reference pictures
// through the corpus's own compare-page tool.
#pragma once

#include <string>

namespace morvenda::raster {
class RasterBitmap;
}

namespace morvenda::testing {

// True when /usr/bin/python3 has the modules compare-page needs.
bool PythonImagingAvailable();

// compare-page's score for the bitmap's BMP image against a reference
// picture, or -1 when the tool gave no number.
double ComparePage(raster::RasterBitmap* bitmap, const std::string& reference);

}  // namespace morvenda::testing
