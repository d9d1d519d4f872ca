// Pieces of a device-independent bitmap shared by the BMP and icon encoders.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/raster_image.h"

namespace morvenda::imaging {

class OutputFile;

// Bytes of one row at the 4-byte stride.
int64_t DibRowStride(int width, int bits);
// The 40-byte information header; heightField is the height as stored (an
// icon stores twice the height, for its mask).
void AppendInfoHeader(const RasterImage& image, int32_t heightField, uint32_t imageBytes,
                      bool withResolution, std::vector<uint8_t>& out);
// The colour table, 4 bytes per entry.
void AppendDibPalette(const RasterImage& image, std::vector<uint8_t>& out);
// The rows, bottom first, blue-green-red or packed indices.
void WriteDibRows(const RasterImage& image, OutputFile& file);

}  // namespace morvenda::imaging
