// JPEG 2000 through OpenJPEG: a JP2 file or a bare code stream, one component
// for gray pictures, three (with the colour transform) otherwise.
//
// Quality: 100 is the reversible 5/3 wavelet (lossless). Below that, the
// irreversible 9/7 wavelet in one quality layer at a compression ratio of
// 1 + (100 - quality) / 2, so 75 gives 13.5:1 and 1 gives 50.5:1.
#include <openjpeg.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "imaging/encoder_support.h"
#include "imaging/output_file.h"
#include "imaging/raster_encoders.h"

namespace morvenda::imaging {

namespace {

// These three deleters let unique_ptr release the OpenJPEG objects on every return path, early
// failures included.
struct ImageFree {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct CodecFree {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamFree {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};

void Quiet(const char*, void*) {}

// OpenJPEG expects an all-ones size, not 0, as the sign of a failed write.
OPJ_SIZE_T WriteToFile(void* data, OPJ_SIZE_T size, void* user) {
  auto* file = static_cast<OutputFile*>(user);
  file->Write(data, size);
  return file->IsOk() ? size : static_cast<OPJ_SIZE_T>(-1);
}

// The encoder skips over length fields that it fills in later through SeekInFile. Both move the C
// file position directly, so OutputFile's byte count takes no notice of them.
OPJ_OFF_T SkipInFile(OPJ_OFF_T bytes, void* user) {
  auto* file = static_cast<OutputFile*>(user);
  if (!file->IsOk() || fseeko(file->Handle(), bytes, SEEK_CUR) != 0) return -1;
  return bytes;
}

OPJ_BOOL SeekInFile(OPJ_OFF_T offset, void* user) {
  auto* file = static_cast<OutputFile*>(user);
  return file->IsOk() && fseeko(file->Handle(), offset, SEEK_SET) == 0 ? OPJ_TRUE : OPJ_FALSE;
}

// Resolution levels: each one halves the picture, and the smallest must keep
// at least one pixel.
int ResolutionLevels(int width, int height) {
  // The count includes the full-size picture, so it starts at 1 and stops at 6. A shorter side of
  // 5 gives 3, since 5 >> 2 is 1 but 5 >> 3 is 0; from 32 pixels up the result is 6.
  int levels = 1;
  while (levels < 6 && (std::min(width, height) >> levels) > 0) ++levels;
  return levels;
}

}  // namespace

// Copies the picture into OpenJPEG's planar samples, sets up the codec, then streams the result
// into an OutputFile. The file is opened only after the picture and codec are ready, so a failure
// before that leaves whatever is at path untouched.
bool WriteJpeg2000File(const RasterImage& image, const std::string& path, bool withFileFormat,
                       const EncoderOptions& options) {
  if (!image.IsValid()) return false;
  const bool gray = image.IsGrayRamp();
  const int components = gray ? 1 : 3;
  opj_image_cmptparm_t parts[3] = {};
  for (int c = 0; c < components; ++c) {
    // A step of 1 both ways means no subsampling: every component has a sample for each pixel.
    parts[c].dx = parts[c].dy = 1;
    parts[c].w = static_cast<OPJ_UINT32>(image.Width());
    parts[c].h = static_cast<OPJ_UINT32>(image.Height());
    parts[c].prec = 8;
    parts[c].sgnd = 0;
  }
  std::unique_ptr<opj_image_t, ImageFree> picture(opj_image_create(
      static_cast<OPJ_UINT32>(components), parts, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!picture) return false;
  // opj_image_create allocates the components but does not set the picture's area on the reference
  // grid; without these corners the area would be empty.
  picture->x0 = picture->y0 = 0;
  picture->x1 = static_cast<OPJ_UINT32>(image.Width());
  picture->y1 = static_cast<OPJ_UINT32>(image.Height());
  const size_t width = static_cast<size_t>(image.Width());
  std::vector<uint8_t> row(width * 3);
  for (int y = 0; y < image.Height(); ++y) {
    const size_t at = width * static_cast<size_t>(y);
    if (gray) {
      for (size_t x = 0; x < width; ++x) picture->comps[0].data[at + x] = image.Row(y)[x];
      continue;
    }
    ColorRow(image, y, row.data());
    for (int c = 0; c < 3; ++c) {
      // OpenJPEG keeps one array per component, so interleaved RGB is split here: for c = 1 and x
      // = 2, green comes from row[7].
      OPJ_INT32* out = picture->comps[c].data + at;
      for (size_t x = 0; x < width; ++x) out[x] = row[3 * x + c];
    }
  }

  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  // The colour transform works on three components, so it has to stay off for gray.
  parameters.tcp_mct = gray ? 0 : 1;
  parameters.numresolution = ResolutionLevels(image.Width(), image.Height());
  const int quality = std::clamp(options.jpegQuality, 1, 100);
  parameters.tcp_numlayers = 1;
  // Makes the encoder allocate bits by the ratios in tcp_rates; the quality setting works through
  // this.
  parameters.cp_disto_alloc = 1;
  if (quality >= 100) {
    parameters.irreversible = 0;
    parameters.tcp_rates[0] = 0;  // every bit kept
  } else {
    parameters.irreversible = 1;
    // The rate is a compression ratio, so a larger value means a smaller file: quality 90 gives
    // 6:1.
    parameters.tcp_rates[0] = 1.0f + static_cast<float>(100 - quality) / 2.0f;
  }

  std::unique_ptr<opj_codec_t, CodecFree> codec(
      opj_create_compress(withFileFormat ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!codec) return false;
  // Messages are dropped, but failures still show in the return values checked below.
  opj_set_error_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  if (!opj_setup_encoder(codec.get(), &parameters, picture.get())) return false;

  // Declared before the stream, so on an early return the stream is destroyed first, while the
  // file is still open. The file's destructor then removes the unfinished output.
  OutputFile file;
  if (!file.Open(path)) return false;
  std::unique_ptr<opj_stream_t, StreamFree> stream(
      opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!stream) return false;
  // No free function is given, because the file belongs to this function and must outlive the
  // stream.
  opj_stream_set_user_data(stream.get(), &file, nullptr);
  opj_stream_set_write_function(stream.get(), WriteToFile);
  opj_stream_set_skip_function(stream.get(), SkipInFile);
  opj_stream_set_seek_function(stream.get(), SeekInFile);
  const bool encoded = opj_start_compress(codec.get(), picture.get(), stream.get()) &&
                       opj_encode(codec.get(), stream.get()) &&
                       opj_end_compress(codec.get(), stream.get());
  // The stream goes before the file closes under it.
  stream.reset();
  if (!encoded) {
    file.Abandon();
    return false;
  }
  return file.Commit();
}

}  // namespace morvenda::imaging
