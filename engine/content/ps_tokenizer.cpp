/*
 * Cuts text pulled byte by byte through a callback into tokens. LookChar and GetChar share one
 * byte of look-ahead, which lets a word stop in front of the white space or delimiter that ends it
 * and leave that byte for the next call. NextToken skips white space and comments, then picks the
 * ending rule from the token's first byte.
 */
#include "engine/content/ps_tokenizer.h"

namespace morvenda::content {

namespace {

bool IsWhiteSpace(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool IsDelimiter(int c) {
  switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

int PsTokenizer::LookChar() {
  if (!haveLookAhead_) {
    lookAhead_ = getChar_(data_);
    haveLookAhead_ = true;
  }
  return lookAhead_;
}

int PsTokenizer::GetChar() {
  int c = LookChar();
  haveLookAhead_ = false;
  return c;
}

bool PsTokenizer::NextToken(char* buffer, int size, int* length) {
  int stored = 0;
  auto store = [&](int c) {
    // The last byte stays free for the terminating zero.
    if (stored < size - 1) buffer[stored++] = static_cast<char>(c);
  };
  for (;;) {
    int c = LookChar();
    if (c < 0) break;
    if (IsWhiteSpace(c)) {
      GetChar();
    } else if (c == '%') {
      while ((c = LookChar()) >= 0 && c != '\r' && c != '\n') GetChar();
    } else {
      break;
    }
  }
  int c = GetChar();
  if (c < 0) {
    if (size > 0) buffer[0] = '\0';
    *length = 0;
    return false;
  }
  store(c);
  if (c == '(') {
    int previous = c;
    while ((c = GetChar()) >= 0) {
      store(c);
      if (c == ')' && previous != '\\') break;
      previous = c;
    }
  } else if (c == '<') {
    while ((c = GetChar()) >= 0) {
      // White space inside the brackets is dropped, so <00 41> is stored as <0041>.
      if (IsWhiteSpace(c)) continue;
      store(c);
      if (c == '>') break;
    }
  } else if (c != '[' && c != ']') {
    while ((c = LookChar()) >= 0 && !IsWhiteSpace(c) && !IsDelimiter(c)) store(GetChar());
  }
  if (size > 0) buffer[stored] = '\0';
  *length = stored;
  return true;
}

}  // namespace morvenda::content
