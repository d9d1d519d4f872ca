// Tokens of the PostScript-like text of CMap files and ToUnicode streams.
#pragma once

namespace morvenda::content {

// Splits text into strings, hexadecimal strings, brackets and words; it knows
// no PostScript beyond that. Reads through a callback that gives the next
// byte 0-255, or -1 at the end.
class PsTokenizer {
 public:
  using GetCharFunction = int (*)(void* data);

  PsTokenizer(GetCharFunction getChar, void* data) : getChar_(getChar), data_(data) {}

  // Stores the next token, zero-terminated and cut to size - 1 bytes (but
  // consumed whole), and its stored length. False, with an empty token, at
  // the end of the input.
  bool NextToken(char* buffer, int size, int* length);
  int LookChar();
  int GetChar();

 private:
  GetCharFunction getChar_;
  void* data_;
  int lookAhead_ = -1;
  bool haveLookAhead_ = false;
};

}  // namespace morvenda::content
