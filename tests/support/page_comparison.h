// Tolerant comparison of a rendered page with a reference picture: both in
// grey, smoothed by a 3x3 box blur, and the share of pixels whose smoothed
// levels differ visibly. Renderers differ in anti-aliasing and hinting, so
// pages are never compared byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvenda::testing {

// A picture in grey levels, rows from the top.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> levels;  // width * height
};

// A box of a picture in pixels, y from the top; right and bottom exclusive.
struct PictureBox {
  int left, top, right, bottom;
};

// Reads a PNG file into grey levels (ITU-R 601 luma, as image tools make
// grey). False when the file cannot be read as PNG.
bool ReadPngAsGrey(const std::string& path, GreyPicture* out);

// The grey levels of an uncompressed BMP image in memory (1, 8 or 24 bits
// per pixel, bottom-up or top-down). False for anything else.
bool GreyFromBmp(const uint8_t* block, size_t size, GreyPicture* out);

// The part of a picture inside the box; pixels outside the picture are 0.
GreyPicture CropPicture(const GreyPicture& picture, const PictureBox& box);

// The picture resampled to width x height with a triangle filter that widens
// with the reduction, as image tools resize bilinearly.
GreyPicture ResizePicture(const GreyPicture& picture, int width, int height);

// The share (in %) of pixels whose blurred grey levels differ by more than
// threshold, after the reference is brought to the size of ours. -1 when the
// sizes differ by more than 2 pixels on either axis.
double PictureDifference(const GreyPicture& ours, const GreyPicture& reference,
                         double threshold = 48.0);

}  // namespace morvenda::testing
