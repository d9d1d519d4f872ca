// Object parser: builds values (arrays, dictionaries, references, streams)
// from a tokenizer's tokens, with two tokens of look-ahead.
#pragma once

#include <cstdint>

#include "engine/document/ciphers.h"
#include "engine/document/value.h"

namespace morvenda::document {

class ByteStream;
class Tokenizer;
class XrefTable;

// Reads objects of the file structure (with a table, streams allowed) or the
// operands and operators of page content (no table, no streams).
class ObjectParser {
 public:
  // Takes over the tokenizer and reads the first two tokens.
  ObjectParser(XrefTable* xref, Tokenizer* tokenizer, bool allowStreams);
  ~ObjectParser();

  ObjectParser(const ObjectParser&) = delete;
  ObjectParser& operator=(const ObjectParser&) = delete;

  // Parses one object starting at the current token into out and returns out.
  // key is the file key of an encrypted file (null otherwise); the rest
  // derive the object key that decrypts this object's strings and streams.
  PdfValue* ParseObject(PdfValue* out, const uint8_t* key = nullptr,
                        CipherKind cipherKind = CipherKind::Rc4, int keyLength = 0,
                        int objectNumber = 0, int generation = 0);

  // Builds the stream of a just-parsed stream dictionary (the current token
  // is >>, the next is "stream"); takes over dict. Null on failure.
  ByteStream* ParseStreamBody(PdfValue* dict, const uint8_t* key, CipherKind cipherKind,
                              int keyLength, int objectNumber, int generation);

  // Shifts the look-ahead by one token.
  void Advance();

  // From now on an array or dictionary also ends at a keyword of the file
  // structure (obj, endobj, trailer, xref, startxref), which can only stand
  // there when its closing bracket is missing: a damaged object then ends
  // where the next one begins instead of taking in the rest of the file.
  void StopAtObjectBoundaries() { stopAtObjectBoundaries_ = true; }

  const PdfValue& CurrentToken() const { return current_; }
  const PdfValue& NextToken() const { return next_; }
  Tokenizer* GetTokenizer() const { return tokenizer_; }

  // Arrays and dictionaries nested deeper than this are cut off with an
  // Error: each level recurses here and again when the value is released.
  static constexpr int kMaxNesting = 500;

 private:
  PdfValue* ParseAtDepth(PdfValue* out, const uint8_t* key, CipherKind cipherKind, int keyLength,
                         int objectNumber, int generation, int depth);
  void ParseArray(PdfValue* out, const uint8_t* key, CipherKind cipherKind, int keyLength,
                  int objectNumber, int generation, int depth);
  void ParseDict(PdfValue* out, const uint8_t* key, CipherKind cipherKind, int keyLength,
                 int objectNumber, int generation, int depth);
  void DecryptString(PdfValue* out, const uint8_t* key, CipherKind cipherKind, int keyLength,
                     int objectNumber, int generation);
  // Skips a whole nested run the parser refuses to build, so that the
  // tokens after it still line up.
  void SkipNested();
  int64_t Position() const;
  // The current token ends an unclosed array or dictionary (see
  // StopAtObjectBoundaries); it is left in place for the callers above.
  bool AtObjectBoundary() const;

  XrefTable* xref_;
  Tokenizer* tokenizer_;
  bool allowStreams_;
  bool stopAtObjectBoundaries_ = false;
  PdfValue current_;
  PdfValue next_;
  int inlineImageMode_ = 0;  // 1 and 2 while the tokenizer stands in inline-image data
};

}  // namespace morvenda::document
