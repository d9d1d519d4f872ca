// Operators whose drawing comes with later support (text, XObjects, inline
// images drawn by the device), plus the small ones that never draw: Type 3
// glyph metrics, compatibility sections and marked content. The table
// already checks their operands, so damaged content is reported the same way
// now as later.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "engine/content/color_space.h"
#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_state.h"
#include "engine/document/byte_stream.h"
#include "engine/document/embedded_source.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/object_parser.h"
#include "engine/document/tokenizer.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::ByteStream;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;

void ContentInterpreter::ExecuteTextOperator(PdfValue*, int) {
  // Text objects, the text state and glyph showing come with the font
  // objects; until then text operators are checked and draw nothing.
}

void ContentInterpreter::ExecutePaintXObject(PdfValue*, int) {
  // Image and form XObjects come with the XObject support (forms will run
  // through RunNested); until then Do draws nothing.
}

void ContentInterpreter::ExecuteStrayImageData(PdfValue*, int) {
  ReportError(CurrentStreamPosition(), "ID outside an inline image");
}

void ContentInterpreter::ExecuteStrayEndImage(PdfValue*, int) {
  ReportError(CurrentStreamPosition(), "EI outside an inline image");
}

// --- inline images ---

void ContentInterpreter::ExecuteBeginInlineImage(PdfValue*, int) {
  PdfValue dict;
  if (!ReadInlineImageDict(&dict)) return;
  SkipInlineImage(dict);
}

bool ContentInterpreter::ReadInlineImageDict(PdfValue* dict) {
  dict->SetNewDict(xref_);
  PdfValue object;
  for (;;) {
    parser_->ParseObject(&object);
    if (object.IsCommand("ID")) return true;
    if (object.IsEndOfData()) {
      ReportError(CurrentStreamPosition(), "end of data inside an inline image dictionary");
      return false;
    }
    if (object.IsCommand()) {
      ReportError(CurrentStreamPosition(), "operator '%s' inside an inline image dictionary",
                  object.GetCommand());
      continue;
    }
    if (!object.IsName()) {
      ReportError(CurrentStreamPosition(), "inline image key is not a name (%s)",
                  object.KindName());
      continue;
    }
    char* key = document::MemDupString(object.GetName());
    PdfValue value;
    parser_->ParseObject(&value);
    if (value.IsEndOfData()) {
      document::MemFree(key);
      ReportError(CurrentStreamPosition(), "end of data inside an inline image dictionary");
      return false;
    }
    if (value.IsError()) {
      // The dictionary ends early; the data still starts after the next ID.
      document::MemFree(key);
      for (;;) {
        parser_->ParseObject(&object);
        if (object.IsCommand("ID")) return true;
        if (object.IsEndOfData()) return false;
      }
    }
    if (value.IsCommand("ID")) {
      // A key without a value: the data starts here.
      document::MemFree(key);
      return true;
    }
    if (value.IsCommand()) {
      ReportError(CurrentStreamPosition(), "operator '%s' as an inline image value",
                  value.GetCommand());
      document::MemFree(key);
      continue;
    }
    dict->GetDict()->AddEntry(key, &value);
  }
}

namespace {

// An entry under its full or its inline abbreviated name.
PdfValue* LookUpImageEntry(const PdfDict* dict, const char* full, const char* shortName,
                           PdfValue* out) {
  if (dict->ValueFor(full, out)->IsNull() && shortName != nullptr) dict->ValueFor(shortName, out);
  return out;
}

}  // namespace

void ContentInterpreter::SkipInlineImage(const PdfValue& dictValue) {
  ByteStream* content = parser_->GetTokenizer()->CurrentStream();
  if (content == nullptr) return;
  const PdfDict* dict = dictValue.GetDict();

  PdfValue dictCopy;
  dictValue.Clone(&dictCopy);
  auto* source = new document::EmbeddedSource(content, &dictCopy, false, 0);
  ByteStream* stream = source->WrapInFilters(source->FetchDict());

  PdfValue width, height, mask, bits, space;
  LookUpImageEntry(dict, "Width", "W", &width);
  LookUpImageEntry(dict, "Height", "H", &height);
  LookUpImageEntry(dict, "ImageMask", "IM", &mask);
  LookUpImageEntry(dict, "BitsPerComponent", "BPC", &bits);
  LookUpImageEntry(dict, "ColorSpace", "CS", &space);
  bool isMask = mask.IsBool() && mask.GetBool();
  int bitsPerComponent = bits.IsInt() ? bits.GetInt() : (isMask ? 1 : 0);

  int components = 0;
  if (isMask) {
    components = 1;
  } else if (space.IsName() || space.IsArray()) {
    PdfValue resolved;
    if (space.IsName()) scope_->FindColorSpace(space.GetName(), &resolved);
    const PdfValue& spaceValue = resolved.IsNull() || resolved.IsNone() ? space : resolved;
    std::unique_ptr<ColorSpace> parsed = ColorSpace::CreateFromValue(spaceValue);
    if (parsed != nullptr) components = parsed->ComponentCount();
  }

  bool valid = width.IsInt() && height.IsInt() && width.GetInt() > 0 && height.GetInt() > 0 &&
               components > 0 && bitsPerComponent >= 1 && bitsPerComponent <= 16 &&
               (!isMask || bitsPerComponent == 1);
  if (!valid) {
    ReportError(CurrentStreamPosition(), "invalid inline image parameters");
  } else if (isMask) {
    PdfValue decode;
    LookUpImageEntry(dict, "Decode", "D", &decode);
    bool invert = false;
    if (decode.IsArray() && decode.ArrayLength() > 0) {
      PdfValue first;
      decode.GetArray()->ValueAt(0, &first);
      invert = first.IsInt() && first.GetInt() == 1;
    }
    device_->PaintStencilMask(state_, nullptr, stream, width.GetInt(), height.GetInt(), invert,
                              true);
  } else {
    // Drawing inline colour images (through an image colour map and the
    // device's PaintImage) comes with the image support; until then the data
    // is skipped here exactly as a device that draws nothing would.
    OutputDevice::SkipInlineImageData(stream, width.GetInt(), height.GetInt(), components,
                                      bitsPerComponent);
  }
  if (valid) {
    int64_t pixels = int64_t{width.GetInt()} * height.GetInt();
    operatorCount_ += static_cast<int>(std::min<int64_t>(pixels, 1000));
  }

  // Whatever the decoders read, parsing goes on after the first "EI" below them.
  int previous = -1;
  for (;;) {
    int c = source->ReadByte();
    if (c < 0 || (previous == 'E' && c == 'I')) break;
    previous = c;
  }
  delete stream;  // the chain ends at source, which leaves the content stream alone
}

// --- Type 3 glyph metrics ---

void ContentInterpreter::ExecuteType3GlyphWidth(PdfValue* operands, int) {
  device_->SetType3GlyphWidth(state_, operands[0].GetNumber(), operands[1].GetNumber());
}

void ContentInterpreter::ExecuteType3GlyphWidthAndBox(PdfValue* operands, int) {
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = operands[i].GetNumber();
  device_->SetType3GlyphBox(state_, v[0], v[1], v[2], v[3], v[4], v[5]);
}

// --- compatibility sections and marked content ---

void ContentInterpreter::ExecuteBeginCompatibility(PdfValue*, int) { ++compatibilityDepth_; }

void ContentInterpreter::ExecuteEndCompatibility(PdfValue*, int) {
  if (compatibilityDepth_ > 0) --compatibilityDepth_;
}

void ContentInterpreter::ExecuteBeginMarkedContent(PdfValue* operands, int count) {
  if (!trace_) return;
  std::printf("  marked content: %s", operands[0].GetName());
  if (count == 2) {
    std::printf(" ");
    operands[1].Dump(stdout);
  }
  std::printf("\n");
  std::fflush(stdout);
}

void ContentInterpreter::ExecuteMarkedContentPoint(PdfValue* operands, int count) {
  ExecuteBeginMarkedContent(operands, count);
}

void ContentInterpreter::ExecuteIgnoredOperator(PdfValue*, int) {}

}  // namespace morvenda::content
