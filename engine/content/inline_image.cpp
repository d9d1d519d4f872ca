// Inline images: the dictionary between BI and ID, the data read in place out
// of the content stream, and the search for EI that puts the parser back on
// the operators after the data.
#include "engine/content/content_interpreter.h"
#include "engine/content/image_data_streams.h"
#include "engine/document/byte_stream.h"
#include "engine/document/embedded_source.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/object_parser.h"
#include "engine/document/tokenizer.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::ByteStream;
using document::PdfValue;
using document::ReportError;

void ContentInterpreter::ExecuteStrayImageData(PdfValue*, int) {
  ReportError(CurrentStreamPosition(), "ID outside an inline image");
}

void ContentInterpreter::ExecuteStrayEndImage(PdfValue*, int) {
  ReportError(CurrentStreamPosition(), "EI outside an inline image");
}

void ContentInterpreter::ExecuteBeginInlineImage(PdfValue*, int) {
  ByteStream* chain = ReadInlineImage();
  if (chain == nullptr) return;
  document::SourceStream* source = chain->FindSource();
  auto* data = new InlineImageData(chain);
  int64_t total = DrawImageXObject(nullptr, data, true);
  // Whatever the device read, the rest of the data is read here through the
  // decoders, so that the search below starts after the data and not at
  // some "EI" inside it. With invalid parameters the size is unknown and the
  // search starts where the data does.
  data->Finish(total);
  int previous = -1;
  for (;;) {
    int c = source->ReadByte();
    if (c < 0 || (previous == 'E' && c == 'I')) break;
    previous = c;
  }
  delete data;  // the chain ends at the source, which leaves the content stream alone
}

ByteStream* ContentInterpreter::ReadInlineImage() {
  PdfValue dict;
  dict.SetNewDict(xref_);
  PdfValue object;
  for (;;) {
    parser_->ParseObject(&object);
    if (object.IsCommand("ID")) break;
    if (object.IsEndOfData()) {
      ReportError(CurrentStreamPosition(), "end of data inside an inline image dictionary");
      return nullptr;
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
    PdfValue value;
    parser_->ParseObject(&value);
    if (value.IsEndOfData()) {
      ReportError(CurrentStreamPosition(), "end of data inside an inline image dictionary");
      return nullptr;
    }
    // A damaged value ends the dictionary: the data is taken to start here.
    if (value.IsError()) break;
    // A key without a value: the data starts after this ID.
    if (value.IsCommand("ID")) break;
    if (value.IsCommand()) {
      ReportError(CurrentStreamPosition(), "operator '%s' as an inline image value",
                  value.GetCommand());
      continue;
    }
    dict.GetDict()->AddEntry(document::MemDupString(object.GetName()), &value);
  }

  ByteStream* content = parser_->GetTokenizer()->CurrentStream();
  if (content == nullptr) {
    ReportError(CurrentStreamPosition(), "inline image without data");
    return nullptr;
  }
  auto* source = new document::EmbeddedSource(content, &dict, false, 0);
  return source->WrapInFilters(source->FetchDict());
}

}  // namespace morvenda::content
