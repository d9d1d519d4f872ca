/*
 * Parses by recursive descent over a window of two tokens: ParseAtDepth picks the form from
 * current_, and ParseArray and ParseDict call back into it one level deeper for their contents. A
 * completed parse leaves current_ on the token after the object, so calls can follow one another.
 * The tokenizer stands just behind next_, so code that needs raw bytes (inline images, stream
 * data) has to step in while the introducing keyword is still in next_, and the window is refilled
 * afterwards.
 */
#include "engine/document/object_parser.h"

#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/decrypt_filter.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"
#include "engine/document/tokenizer.h"
#include "engine/document/xref_table.h"

namespace morvenda::document {

namespace {

// How far past a declared Length the data may run when endstream is not
// where the Length says; the decoders stop at their own end of data.
constexpr int64_t kMissingEndstreamSlack = 5000;

}  // namespace

ObjectParser::ObjectParser(XrefTable* xref, Tokenizer* tokenizer, bool allowStreams)
    : xref_(xref), tokenizer_(tokenizer), allowStreams_(allowStreams) {
  tokenizer_->NextToken(&current_);
  tokenizer_->NextToken(&next_);
}

ObjectParser::~ObjectParser() {
  current_.Release();
  next_.Release();
  delete tokenizer_;
}

// The offset behind the look-ahead, not that of current_, so reported positions lie somewhat past
// the token at fault.
int64_t ObjectParser::Position() const { return tokenizer_->Position(); }

// Only tests, consuming nothing: for "[ [ 1 endobj" the inner ParseArray returns with endobj still
// current, and the outer one then stops at it too.
bool ObjectParser::AtObjectBoundary() const {
  if (!stopAtObjectBoundaries_ || !current_.IsCommand()) return false;
  for (const char* keyword : {"obj", "endobj", "trailer", "xref", "startxref"}) {
    if (current_.IsCommand(keyword)) return true;
  }
  return false;
}

void ObjectParser::Advance() {
  // ID is caught while still in next_, because one token later the tokenizer would have read image
  // bytes as a token. That call leaves current_ as ID and next_ null (mode 1); the following one
  // leaves both null (mode 2), still without touching the data.
  if (inlineImageMode_ == 1) {
    inlineImageMode_ = 2;
  } else if (inlineImageMode_ == 2) {
    inlineImageMode_ = 0;
  } else if (next_.IsCommand("ID")) {
    // The one white-space byte after ID belongs to the keyword; the image
    // data starts right after it.
    tokenizer_->ReadChar();
    inlineImageMode_ = 1;
  }
  current_ = std::move(next_);
  if (inlineImageMode_ == 0) {
    tokenizer_->NextToken(&next_);
  } else {
    next_.SetNull();
  }
}

PdfValue* ObjectParser::ParseObject(PdfValue* out, const uint8_t* key, CipherKind cipherKind,
                                    int keyLength, int objectNumber, int generation) {
  return ParseAtDepth(out, key, cipherKind, keyLength, objectNumber, generation, 0);
}

PdfValue* ObjectParser::ParseAtDepth(PdfValue* out, const uint8_t* key, CipherKind cipherKind,
                                     int keyLength, int objectNumber, int generation, int depth) {
  out->Release();
  // Both tokens are empty placeholders here, so the window is reloaded from wherever the tokenizer
  // now stands.
  if (inlineImageMode_ == 2) {
    current_.Release();
    next_.Release();
    tokenizer_->NextToken(&current_);
    tokenizer_->NextToken(&next_);
    inlineImageMode_ = 0;
  }

  if (current_.IsCommand("[") || current_.IsCommand("<<")) {
    // The outermost object has depth 0, so depths 0 to 499 are built and a bracket at depth 500 is
    // skipped and becomes an Error.
    if (depth >= kMaxNesting) {
      ReportError(Position(), "arrays and dictionaries nested too deeply");
      SkipNested();
      out->SetError();
    } else if (current_.IsCommand("[")) {
      ParseArray(out, key, cipherKind, keyLength, objectNumber, generation, depth);
    } else {
      ParseDict(out, key, cipherKind, keyLength, objectNumber, generation, depth);
    }
  } else if (current_.IsInt()) {
    // An integer may start a reference, which takes both tokens to tell. "12 0 R" gives reference
    // 12 0 and consumes all three tokens; "12 0 5" gives 12 and leaves 0 current for the next
    // parse.
    int32_t first = current_.GetInt();
    Advance();
    if (current_.IsInt() && next_.IsCommand("R")) {
      out->SetRef(first, current_.GetInt());
      Advance();
      Advance();
    } else {
      out->SetInt(first);
    }
  } else if (current_.IsString() && key != nullptr) {
    // The encrypted bytes belong to current_, so the window may move only after decryption.
    DecryptString(out, key, cipherKind, keyLength, objectNumber, generation);
    Advance();
  } else {
    current_.Clone(out);
    Advance();
  }
  return out;
}

void ObjectParser::ParseArray(PdfValue* out, const uint8_t* key, CipherKind cipherKind,
                              int keyLength, int objectNumber, int generation, int depth) {
  Advance();
  out->SetNewArray(xref_);
  for (;;) {
    if (current_.IsCommand("]")) {
      Advance();
      return;
    }
    if (current_.IsEndOfData()) {
      ReportError(Position(), "end of data inside an array");
      return;
    }
    if (AtObjectBoundary()) {
      ReportError(Position(), "array not closed before %s", current_.GetCommand());
      return;
    }
    PdfValue element;
    ParseAtDepth(&element, key, cipherKind, keyLength, objectNumber, generation, depth + 1);
    out->GetArray()->PushValue(&element);
  }
}

void ObjectParser::ParseDict(PdfValue* out, const uint8_t* key, CipherKind cipherKind,
                             int keyLength, int objectNumber, int generation, int depth) {
  Advance();
  out->SetNewDict(xref_);
  for (;;) {
    if (current_.IsCommand(">>")) break;
    if (current_.IsEndOfData()) {
      ReportError(Position(), "end of data inside a dictionary");
      break;
    }
    if (AtObjectBoundary()) {
      ReportError(Position(), "dictionary not closed before %s", current_.GetCommand());
      return;
    }
    if (!current_.IsName()) {
      // Drops one token and tries again, so "<< 5 /A 1 >>" still yields the entry A.
      ReportError(Position(), "dictionary key is not a name (%s)", current_.KindName());
      Advance();
      continue;
    }
    char* entryKey = MemDupString(current_.GetName());
    Advance();
    if (current_.IsEndOfData() || current_.IsError() || AtObjectBoundary()) {
      ReportError(Position(), "dictionary entry without a value");
      // The key is freed here because this path never reaches AddEntry.
      MemFree(entryKey);
      break;
    }
    PdfValue value;
    ParseAtDepth(&value, key, cipherKind, keyLength, objectNumber, generation, depth + 1);
    out->GetDict()->AddEntry(entryKey, &value);
  }

  // The check comes before >> is consumed, since ParseStreamBody needs "stream" to be the last
  // token read.
  if (allowStreams_ && current_.IsCommand(">>") && next_.IsCommand("stream")) {
    ByteStream* stream = ParseStreamBody(out, key, cipherKind, keyLength, objectNumber, generation);
    if (stream != nullptr) {
      out->SetStream(stream);
    } else {
      out->SetError();
    }
  } else if (!AtObjectBoundary()) {
    // Steps past the closing >>, but leaves a boundary keyword for the callers.
    Advance();
  }
}

void ObjectParser::SkipNested() {
  // Walks the tokens of the refused run without building (or recursing
  // into) anything, so that parsing resumes after its closing bracket.
  int level = 0;
  // The opening bracket is still current, so the first pass raises level to 1. Both bracket kinds
  // share one count: "[ << >> ]" runs 1, 2, 1, 0, and the last Advance passes the closing bracket.
  do {
    if (current_.IsEndOfData()) return;
    if (current_.IsCommand("[") || current_.IsCommand("<<")) {
      ++level;
    } else if (current_.IsCommand("]") || current_.IsCommand(">>")) {
      --level;
    }
    Advance();
  } while (level > 0);
}

void ObjectParser::DecryptString(PdfValue* out, const uint8_t* key, CipherKind cipherKind,
                                 int keyLength, int objectNumber, int generation) {
  const ByteString* encrypted = current_.GetString();
  auto* source = new MemorySource(encrypted->Data(), 0, encrypted->Length(), nullptr);
  DecryptFilter filter(source, key, cipherKind, keyLength, objectNumber, generation);
  auto* plain = new ByteString();
  filter.Rewind();
  // A zero byte is ordinary data; only a negative result ends the string.
  for (int c = filter.ReadByte(); c >= 0; c = filter.ReadByte()) {
    plain->AppendChar(static_cast<char>(c));
  }
  filter.StopReading();
  out->SetString(plain);
}

ByteStream* ObjectParser::ParseStreamBody(PdfValue* dict, const uint8_t* key, CipherKind cipherKind,
                                          int keyLength, int objectNumber, int generation) {
  // Skips the rest of the "stream" line, so that Position gives the first data byte.
  tokenizer_->SkipLine();
  int64_t dataStart = Position();

  PdfValue lengthValue;
  if (dict->IsDict()) dict->GetDict()->ValueFor("Length", &lengthValue);
  // A negative Length would seek backwards and wrap the slice; it is as
  // useless as a missing one.
  int64_t length = 0;
  if (lengthValue.IsInt() && lengthValue.GetInt() >= 0) {
    length = lengthValue.GetInt();
  } else {
    // Without a Length the data is taken to run up to the next endstream. A
    // Length that refers to an object which cannot be had (absent, or its
    // load would lead back here) still fails the stream.
    PdfValue rawLength;
    // The unresolved entry tells a direct bad value, such as -5, from a reference that led to
    // nothing usable; only the former may fall back to the endstream search.
    if (dict->IsDict()) dict->GetDict()->RawValueFor("Length", &rawLength);
    int64_t dataEnd = 0;
    if (rawLength.IsRef() || xref_ == nullptr || dataStart < 0 ||
        !xref_->FindDataEndAtEndstream(dataStart, &dataEnd)) {
      ReportError(Position(), "stream has no usable Length (%s)", lengthValue.KindName());
      dict->Release();
      return nullptr;
    }
    ReportError(Position(), "stream has no usable Length (%s); its data runs to endstream",
                lengthValue.KindName());
    length = dataEnd - dataStart;
  }

  // An end recorded in the table overrides even a valid Length: start 1000 and end 1250 give 250.
  int64_t recordedEnd = 0;
  if (xref_ != nullptr && dataStart >= 0 && xref_->FindStreamEnd(dataStart, &recordedEnd)) {
    length = recordedEnd - dataStart;
  }

  ByteStream* current = tokenizer_->CurrentStream();
  if (current == nullptr) {
    dict->Release();
    return nullptr;
  }
  SourceStream* source = current->FindSource();
  current->Seek(dataStart + length, 0);
  // The window still holds >> and "stream". Two shifts push them out, bringing the first token
  // after the data into current_, where endstream is expected.
  Advance();
  Advance();
  if (current_.IsCommand("endstream")) {
    Advance();
  } else {
    ReportError(Position(), "missing endstream");
    length += kMissingEndstreamSlack;
  }

  SourceStream* slice = source->OpenSlice(dataStart, true, length, dict);
  if (slice == nullptr) {
    dict->Release();
    return nullptr;
  }
  ByteStream* raw = slice;
  if (key != nullptr) {
    // Decryption sits beneath the decoding filters, which therefore read plain data.
    raw = new DecryptFilter(slice, key, cipherKind, keyLength, objectNumber, generation);
  }
  return raw->WrapInFilters(slice->FetchDict());
}

}  // namespace morvenda::document
