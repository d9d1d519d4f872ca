// Builds a stream's decode chain from the Filter and DecodeParms entries of
// its dictionary.
#include <cstring>

#include "engine/document/ascii_decoders.h"
#include "engine/document/byte_stream.h"
#include "engine/document/dct_decoder.h"
#include "engine/document/error_report.h"
#include "engine/document/fax_decoder.h"
#include "engine/document/flate_decoder.h"
#include "engine/document/jbig2_decoder.h"
#include "engine/document/jpx_decoder.h"
#include "engine/document/lzw_decoder.h"
#include "engine/document/run_length_decoder.h"
#include "engine/document/value.h"

namespace morvenda::document {

namespace {

// Every level of a chain recurses on each read, rewind and delete, and a
// Flate level holds a 32 KB window; a crafted filter array of thousands of
// names must not exhaust the stack or the heap.
constexpr int kMaxFilters = 32;

// Looks up key, then its inline-image abbreviation, resolved.
void LookUp(const PdfDict* dict, const char* key, const char* shortKey, PdfValue* out) {
  dict->ValueFor(key, out);
  if (out->IsNull()) {
    dict->ValueFor(shortKey, out);
  }
}

// An Integer parameter of a Dictionary params; anything else gives fallback.
int IntParam(const PdfValue& params, const char* key, int fallback) {
  if (!params.IsDict()) {
    return fallback;
  }
  PdfValue value;
  params.GetDict()->ValueFor(key, &value);
  return value.IsInt() ? value.GetInt() : fallback;
}

bool Matches(const char* name, const char* full, const char* abbreviation) {
  return std::strcmp(name, full) == 0 ||
         (abbreviation != nullptr && std::strcmp(name, abbreviation) == 0);
}

}  // namespace

ByteStream* ByteStream::WrapInFilters(PdfDict* dict) {
  if (dict == nullptr) {
    return this;
  }
  PdfValue filter;
  PdfValue params;
  LookUp(dict, "Filter", "F", &filter);
  LookUp(dict, "DecodeParms", "DP", &params);

  ByteStream* top = this;
  if (filter.IsName()) {
    top = CreateDecoder(filter.GetName(), this, params);
  } else if (filter.IsArray()) {
    PdfArray* names = filter.GetArray();
    for (int i = 0; i < names->Length(); ++i) {
      if (i == kMaxFilters) {
        ReportError(Tell(), "Too many filters (more than %d)", kMaxFilters);
        top = new EndOfDataFilter(top);
        break;
      }
      PdfValue name;
      PdfValue param;
      names->ValueAt(i, &name);
      if (params.IsArray()) {
        // A shorter parameter array leaves the rest at Null (defaults).
        params.GetArray()->ValueAt(i, &param);
      } else {
        param.SetNull();
      }
      if (name.IsName()) {
        top = CreateDecoder(name.GetName(), top, param);
      } else {
        ReportError(Tell(), "Bad filter entry");
        top = new EndOfDataFilter(top);
      }
    }
  } else if (!filter.IsNull()) {
    ReportError(Tell(), "Bad filter entry");
  }
  filter.Release();
  params.Release();
  if (top->ReportKind() == StreamKind::Jpx) {
    PdfValue space;
    LookUp(dict, "ColorSpace", "CS", &space);
    static_cast<JpxDecoder*>(top)->SetDictionaryColourSpace(!space.IsNull());
    space.Release();
  }
  return top;
}

ByteStream* ByteStream::CreateDecoder(const char* name, ByteStream* stream,
                                      const PdfValue& params) {
  if (Matches(name, "ASCIIHexDecode", "AHx")) {
    return new AsciiHexDecoder(stream);
  }
  if (Matches(name, "ASCII85Decode", "A85")) {
    return new Ascii85Decoder(stream);
  }
  if (Matches(name, "LZWDecode", "LZW")) {
    int predictor = IntParam(params, "Predictor", 1);
    int columns = IntParam(params, "Columns", 1);
    int colors = IntParam(params, "Colors", 1);
    int bits = IntParam(params, "BitsPerComponent", 8);
    int earlyChange = IntParam(params, "EarlyChange", 1);
    return new LzwDecoder(stream, predictor, columns, colors, bits, earlyChange);
  }
  if (Matches(name, "RunLengthDecode", "RL")) {
    return new RunLengthDecoder(stream);
  }
  if (Matches(name, "FlateDecode", "Fl")) {
    int predictor = IntParam(params, "Predictor", 1);
    int columns = IntParam(params, "Columns", 1);
    int colors = IntParam(params, "Colors", 1);
    int bits = IntParam(params, "BitsPerComponent", 8);
    return new FlateDecoder(stream, predictor, columns, colors, bits);
  }
  if (Matches(name, "DCTDecode", "DCT")) {
    return new DctDecoder(stream, IntParam(params, "ColorTransform", -1));
  }
  if (Matches(name, "CCITTFaxDecode", "CCF")) {
    // A flag counts only when it is a Boolean.
    auto flag = [&params](const char* key, bool fallback) {
      if (!params.IsDict()) return fallback;
      PdfValue value;
      params.GetDict()->ValueFor(key, &value);
      return value.IsBool() ? value.GetBool() : fallback;
    };
    return new FaxDecoder(stream, IntParam(params, "K", 0), flag("EndOfLine", false),
                          flag("EncodedByteAlign", false), IntParam(params, "Columns", 1728),
                          IntParam(params, "Rows", 0), flag("EndOfBlock", true),
                          flag("BlackIs1", false));
  }
  if (Matches(name, "JBIG2Decode", nullptr)) {
    // Only a stream value counts as globals; the decoder ignores anything else.
    PdfValue globals;
    if (params.IsDict()) params.GetDict()->ValueFor("JBIG2Globals", &globals);
    return new Jbig2Decoder(stream, globals);
  }
  if (Matches(name, "JPXDecode", nullptr)) {
    return new JpxDecoder(stream);
  }
  ReportError(Tell(), "Unknown filter '%s'", name);
  return new EndOfDataFilter(stream);
}

}  // namespace morvenda::document
