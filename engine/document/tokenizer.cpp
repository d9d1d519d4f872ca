/*
 * Reads tokens byte by byte out of a list of streams, choosing the token's reader by its first
 * byte. NextToken wraps ReadToken, whose readers pull bytes with Next and Peek from a run borrowed
 * from the current stream; the run has to be handed back before anything else touches that stream.
 * Next moves on to the following stream at an end while Peek does not, so a string can span two
 * streams but a number, name or keyword ends with its stream. Malformed input is reported and
 * reading goes on. The readers share buffer_, whose bytes are copied into the token before the
 * next one is read.
 */
#include "engine/document/tokenizer.h"

#include <cstring>

#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"

namespace morvenda::document {

namespace {

constexpr uint8_t kRegular = 0;
constexpr uint8_t kWhiteSpace = 1;
constexpr uint8_t kDelimiter = 2;

// Built at compile time. Entries not set here stay 0, which is kRegular, so bytes from 128 up
// count as regular characters.
constexpr auto kCharClasses = [] {
  struct Table {
    uint8_t classOf[256] = {};
  } table;
  for (int c : {0, 9, 10, 12, 13, 32}) table.classOf[c] = kWhiteSpace;
  for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) {
    table.classOf[static_cast<uint8_t>(c)] = kDelimiter;
  }
  return table;
}();

// Class of a byte; -1 (end of data) counts as white space so it ends tokens.
int ClassOf(int c) { return c < 0 ? kWhiteSpace : kCharClasses.classOf[c & 0xFF]; }

int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Shared by the tokenizers of one thread. Bytes taken from a run are added in EndRun, so the sum
// lags behind while a run is held.
thread_local int64_t bytesRead = 0;

}  // namespace

int64_t Tokenizer::BytesReadOnThisThread() { return bytesRead; }

Tokenizer::Tokenizer(XrefTable* xref, ByteStream* stream)
    : streams_(new PdfArray(xref)), ownsStreams_(true) {
  // Without a stream the list stays empty and reading gives end of data at once. PushValue takes
  // the payload out of value, so the caller's reference ends up in the list.
  if (stream != nullptr) {
    PdfValue value;
    value.SetStream(stream);
    streams_->PushValue(&value);
  }
  SelectStream(0);
}

Tokenizer::Tokenizer(XrefTable* xref, const PdfValue& value) {
  if (value.IsArray()) {
    // Borrowed without counting a reference, hence ownsStreams_ is false and the destructor leaves
    // the array alone.
    streams_ = value.GetArray();
    ownsStreams_ = false;
  } else {
    streams_ = new PdfArray(xref);
    ownsStreams_ = true;
    if (value.IsStream()) {
      PdfValue copy;
      value.Clone(&copy);
      streams_->PushValue(&copy);
    } else {
      ReportError(-1, "content is neither a stream nor an array (%s)", value.KindName());
    }
  }
  SelectStream(0);
}

Tokenizer::~Tokenizer() {
  // Hands back a pending run and stops the stream before the list that also refers to it may go.
  LeaveCurrentStream();
  if (ownsStreams_) delete streams_;
}

// Expects current_ to be empty already, so that running past the last element leaves no current
// stream. The noRuns_ mark belongs to one stream and is cleared for the next.
void Tokenizer::SelectStream(int index) {
  noRuns_ = false;
  // A content array's elements are meant to be streams; anything else is
  // reported and passed over rather than read as one.
  for (streamIndex_ = index; streamIndex_ < streams_->Length(); ++streamIndex_) {
    // ValueAt follows references, so elements may be indirect objects.
    streams_->ValueAt(streamIndex_, &current_);
    if (current_.IsStream()) {
      current_.GetStream()->Rewind();
      return;
    }
    ReportError(-1, "content array element %d is not a stream (%s)", streamIndex_,
                current_.KindName());
    current_.Release();
  }
}

void Tokenizer::LeaveCurrentStream() {
  // Must come first: ConsumeRun needs the stream that the run was taken from.
  EndRun();
  if (current_.IsStream()) current_.GetStream()->StopReading();
  current_.Release();
}

ByteStream* Tokenizer::CurrentStream() const {
  EndRun();
  return current_.IsStream() ? current_.GetStream() : nullptr;
}

int64_t Tokenizer::Position() const {
  EndRun();
  return current_.IsStream() ? current_.GetStream()->Tell() : -1;
}

// Moves the stream's own position past the bytes used: if 100 were offered and 12 read, ConsumeRun
// gets 12 and the other 88 stay unread. It is const, on mutable fields, so that Position and
// CurrentStream can call it.
void Tokenizer::EndRun() const {
  // The bytes of a run are counted as it is handed back, not one by one.
  if (run_ != runStart_ && current_.IsStream()) {
    bytesRead += run_ - runStart_;
    current_.GetStream()->ConsumeRun(static_cast<size_t>(run_ - runStart_));
  }
  runStart_ = run_ = runEnd_ = nullptr;
}

// Takes a new run from the current stream; false when it offers none.
bool Tokenizer::TakeRun(ByteStream* stream) {
  EndRun();
  if (noRuns_) return false;
  const uint8_t* data = nullptr;
  const size_t offered = stream->PeekRun(&data);
  if (offered == 0) return false;
  runStart_ = run_ = data;
  runEnd_ = data + offered;
  return true;
}

// An empty run offer may mean either the end of the stream or a stream without runs, and ReadByte
// tells the two apart. The loop also passes over empty streams.
int Tokenizer::NextSlow() {
  while (current_.IsStream()) {
    ByteStream* stream = current_.GetStream();
    if (TakeRun(stream)) return *run_++;
    const int c = stream->ReadByte();
    if (c >= 0) {
      // A stream with data but no run to offer reads byte by byte from here on.
      noRuns_ = true;
      ++bytesRead;
      return c;
    }
    LeaveCurrentStream();
    SelectStream(streamIndex_ + 1);
  }
  return -1;
}

// Stays in the current stream and consumes nothing, so at its end the answer is -1 even if another
// stream follows.
int Tokenizer::PeekSlow() {
  if (!current_.IsStream()) return -1;
  ByteStream* stream = current_.GetStream();
  if (TakeRun(stream)) return *run_;
  return stream->PeekByte();
}

// Reads the stream directly and so relies on no run being held; otherwise the stream would still
// stand at the start of that run.
int Tokenizer::ReadChar() {
  while (current_.IsStream()) {
    int c = current_.GetStream()->ReadByte();
    if (c >= 0) {
      ++bytesRead;
      return c;
    }
    LeaveCurrentStream();
    SelectStream(streamIndex_ + 1);
  }
  return -1;
}

int Tokenizer::PeekChar() { return current_.IsStream() ? current_.GetStream()->PeekByte() : -1; }

bool Tokenizer::IsWhiteSpaceByte(int c) {
  return c >= 0 && c <= 255 && kCharClasses.classOf[c] == kWhiteSpace;
}

void Tokenizer::SkipLine() {
  for (;;) {
    int c = ReadChar();
    if (c < 0 || c == '\n') return;
    if (c == '\r') {
      if (PeekChar() == '\n') ReadChar();
      return;
    }
  }
}

PdfValue* Tokenizer::NextToken(PdfValue* out) {
  ReadToken(out);
  // Done here once so that each return path of ReadToken is covered.
  EndRun();
  return out;
}

PdfValue* Tokenizer::ReadToken(PdfValue* out) {
  out->Release();
  int c;
  for (;;) {
    c = Next();
    // Has to be tested before the class, since ClassOf counts -1 as white space and the loop would
    // not end.
    if (c < 0) {
      out->SetEndOfData();
      return out;
    }
    // A comment runs to the end of its line. The line end itself is dropped too, being white
    // space; the LF of a CR LF is skipped by the next round.
    if (c == '%') {
      do {
        c = Next();
      } while (c >= 0 && c != '\r' && c != '\n');
      if (c < 0) {
        out->SetEndOfData();
        return out;
      }
      continue;
    }
    if (ClassOf(c) != kWhiteSpace) break;
  }

  switch (c) {
    case '(':
      ReadLiteralString(out);
      break;
    case ')':
    case '{':
    case '}':
      ReportError(Position(), "unexpected '%c'", c);
      out->SetError();
      break;
    case '<':
      if (Peek() == '<') {
        Next();
        out->SetCommand("<<");
      } else {
        ReadHexString(out);
      }
      break;
    case '>':
      if (Peek() == '>') {
        Next();
        out->SetCommand(">>");
      } else {
        ReportError(Position(), "unexpected '>'");
        out->SetError();
      }
      break;
    case '[':
      out->SetCommand("[");
      break;
    case ']':
      out->SetCommand("]");
      break;
    case '/':
      ReadName(out);
      break;
    default:
      if (IsDigit(c) || c == '-' || c == '.') {
        ReadNumber(c, out);
      } else {
        ReadKeyword(c, out);
      }
      break;
  }
  return out;
}

// Starts after the opening parenthesis. Balanced inner parentheses belong to the text, so (a(b)c)
// gives a(b)c. At end of data the bytes gathered so far still become the string.
void Tokenizer::ReadLiteralString(PdfValue* out) {
  auto* text = new ByteString();
  int used = 0;
  // Bytes gather in the token buffer and join the string a chunk at a time.
  auto store = [&](int byte) {
    if (used == kTokenBufferSize) {
      text->AppendBytes(buffer_, used);
      used = 0;
    }
    buffer_[used++] = static_cast<char>(byte);
  };

  int depth = 1;
  for (;;) {
    int c = Next();
    if (c < 0) {
      ReportError(Position(), "end of data inside a string");
      break;
    }
    if (c == '(') {
      ++depth;
      store(c);
    } else if (c == ')') {
      if (depth == 1) break;
      --depth;
      store(c);
    } else if (c == '\\') {
      c = Next();
      if (c < 0) {
        ReportError(Position(), "end of data inside a string");
        break;
      }
      switch (c) {
        // A backslash before a line end joins the lines: neither is stored.
        case '\n':
          break;
        case '\r':
          if (Peek() == '\n') Next();
          break;
        case 'b':
          store(8);
          break;
        case 'f':
          store(12);
          break;
        case 'n':
          store(10);
          break;
        case 'r':
          store(13);
          break;
        case 't':
          store(9);
          break;
        default:
          // Takes one to three octal digits: \053 goes 0, 5, 5 * 8 + 3 = 43, a plus sign. Values
          // above 255 lose their high bits.
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            for (int i = 0; i < 2; ++i) {
              int next = Peek();
              if (next < '0' || next > '7') break;
              Next();
              value = value * 8 + (next - '0');
            }
            store(value & 0xFF);
          } else {
            // Other escaped bytes stand for themselves, which covers \(, \) and \\.
            store(c);
          }
          break;
      }
    } else {
      store(c);
    }
  }
  text->AppendBytes(buffer_, used);
  out->SetString(text);
}

// Pairs digits into bytes, with white space allowed even inside a pair. An odd last digit is the
// high half of a byte: <901FA> gives 90 1F A0. A bad digit counts as 0.
void Tokenizer::ReadHexString(PdfValue* out) {
  auto* text = new ByteString();
  int used = 0;
  int high = -1;  // first digit of a pair still waiting for its second
  for (;;) {
    int c = Next();
    if (c == '>') break;
    if (c < 0) {
      ReportError(Position(), "end of data inside a hex string");
      break;
    }
    if (ClassOf(c) == kWhiteSpace) continue;
    int digit = HexDigitValue(c);
    if (digit < 0) {
      ReportError(Position(), "bad hex digit 0x%02x in a hex string", c);
      digit = 0;
    }
    if (high < 0) {
      high = digit;
      continue;
    }
    if (used == kTokenBufferSize) {
      text->AppendBytes(buffer_, used);
      used = 0;
    }
    buffer_[used++] = static_cast<char>((high << 4) | digit);
    high = -1;
  }
  // Makes room for the odd digit. After 257 digits the buffer holds 128 bytes and one digit waits,
  // which would otherwise be written past the end.
  if (used == kTokenBufferSize) {
    text->AppendBytes(buffer_, used);
    used = 0;
  }
  if (high >= 0) buffer_[used++] = static_cast<char>(high << 4);
  text->AppendBytes(buffer_, used);
  out->SetString(text);
}

// Peeks before consuming, so the byte that ends the name is left for the next token. One buffer
// place is kept for the closing zero.
void Tokenizer::ReadName(PdfValue* out) {
  constexpr int kMaxLength = kTokenBufferSize - 1;
  int used = 0;
  for (;;) {
    int c = Peek();
    if (ClassOf(c) != kRegular) break;
    Next();
    int byte = c;
    // A decoded byte skips the class test, so A#20B is one name with a space in it. A # without a
    // hex digit after it is kept as it stands.
    if (c == '#') {
      int high = HexDigitValue(Peek());
      if (high >= 0) {
        Next();
        int second = Peek();
        if (second >= 0) Next();
        int low = HexDigitValue(second);
        if (low < 0) {
          ReportError(Position(), "bad hex escape in a name");
          low = 0;
        }
        byte = (high << 4) | low;
      }
    }
    if (used == kMaxLength) {
      ReportError(Position(), "name is too long");
      break;
    }
    buffer_[used++] = static_cast<char>(byte);
  }
  buffer_[used] = '\0';
  // An escape may have made a zero byte; the name then ends there, as the
  // value model keeps names as zero-terminated texts.
  out->SetName(buffer_);
}

// Sums the integer and real forms side by side, as a point may still come. For -12.5 realValue
// reaches 12, then adds 5 * 0.1, and the sign is applied last. A second point ends the number:
// 1.2.3 reads as 1.2 and .3.
void Tokenizer::ReadNumber(int first, PdfValue* out) {
  bool negative = false;
  bool isReal = false;
  // The integer part wraps modulo 2^32 (large offsets come out negative);
  // a Real keeps its own extended-precision sum.
  uint32_t integerPart = 0;
  long double realValue = 0.0L;
  long double step = 0.1L;

  if (first == '-') {
    negative = true;
  } else if (first == '.') {
    isReal = true;
  } else {
    integerPart = static_cast<uint32_t>(first - '0');
    realValue = static_cast<long double>(first - '0');
  }

  for (;;) {
    int c = Peek();
    if (IsDigit(c)) {
      Next();
      int digit = c - '0';
      if (isReal) {
        realValue += digit * step;
        step *= 0.1L;
      } else {
        integerPart = integerPart * 10u + static_cast<uint32_t>(digit);
        realValue = realValue * 10.0L + digit;
      }
    } else if (c == '.' && !isReal) {
      Next();
      isReal = true;
    } else if (c == '-' && isReal) {
      Next();
      ReportError(Position(), "minus sign inside a number");
    } else {
      break;
    }
  }

  if (isReal) {
    out->SetReal(static_cast<double>(negative ? -realValue : realValue));
  } else {
    // Negated as unsigned to avoid signed overflow: -2147483648 gives the bits 0x80000000, the
    // smallest int32_t.
    uint32_t bits = negative ? 0u - integerPart : integerPart;
    out->SetInt(static_cast<int32_t>(bits));
  }
}

void Tokenizer::ReadKeyword(int first, PdfValue* out) {
  constexpr int kMaxLength = kTokenBufferSize - 1;
  int used = 0;
  buffer_[used++] = static_cast<char>(first);
  for (;;) {
    int c = Peek();
    if (ClassOf(c) != kRegular) break;
    Next();
    if (used == kMaxLength) {
      ReportError(Position(), "keyword is too long");
      break;
    }
    buffer_[used++] = static_cast<char>(c);
  }
  buffer_[used] = '\0';

  // Only the exact whole word counts, so trueX stays a command. The first byte is compared just to
  // save the strcmp calls.
  if (first == 't' && std::strcmp(buffer_, "true") == 0) {
    out->SetBool(true);
  } else if (first == 'f' && std::strcmp(buffer_, "false") == 0) {
    out->SetBool(false);
  } else if (first == 'n' && std::strcmp(buffer_, "null") == 0) {
    out->SetNull();
  } else {
    out->SetCommand(buffer_);
  }
}

}  // namespace morvenda::document
