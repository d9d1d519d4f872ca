// GIF 89a through giflib: one image, not interlaced, with its palette as the
// global colour table.
#include <gif_lib.h>

#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

namespace {

// A count below the requested size tells giflib that the write failed. Returning 0 once the
// OutputFile has failed thus carries a disk error back into the EGif calls.
int WriteToFile(GifFileType* gif, const GifByteType* data, int size) {
  auto* file = static_cast<OutputFile*>(gif->UserData);
  file->Write(data, static_cast<size_t>(size));
  return file->IsOk() ? size : 0;
}

}  // namespace

bool WriteGifFile(const RasterImage& image, const std::string& path) {
  // GIF holds palette pictures only, at most 65535 pixels a side.
  if (!image.IsValid() || image.BitsPerPixel() == 24 || image.Width() > 0xFFFF ||
      image.Height() > 0xFFFF) {
    return false;
  }
  std::vector<GifColorType> colors;
  for (const RgbColor& c : image.Palette()) colors.push_back(GifColorType{c[0], c[1], c[2]});
  // giflib makes maps only for power-of-two colour counts and returns null for others, so a
  // palette of 5 colours fails here, before the file at path is created or emptied.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
  if (!map) return false;
  OutputFile file;
  if (!file.Open(path)) {
    // The map stays owned by this function, so each exit from here on has to free it.
    GifFreeMapObject(map);
    return false;
  }
  int error = 0;
  GifFileType* gif = EGifOpen(&file, WriteToFile, &error);
  if (!gif) {
    GifFreeMapObject(map);
    file.Abandon();
    return false;
  }
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, image.Width(), image.Height(), image.BitsPerPixel(), 0, map) ==
                GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, image.Width(), image.Height(), false, nullptr) == GIF_OK;
  std::vector<GifPixelType> row(static_cast<size_t>(image.Width()));
  for (int y = 0; ok && y < image.Height(); ++y) {
    // EGifPutLine takes a writable buffer, so each row goes through a copy and the picture stays
    // unchanged.
    std::copy(image.Row(y), image.Row(y) + image.Width(), row.begin());
    ok = EGifPutLine(gif, row.data(), image.Width()) == GIF_OK;
  }
  // Closing writes the GIF trailer through WriteToFile, so it must come before Commit, and its
  // result counts as much as that of a row.
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  GifFreeMapObject(map);
  if (!ok) {
    file.Abandon();
    return false;
  }
  return file.Commit();
}

}  // namespace morvenda::imaging
