// Decrypting stream: reads one encrypted object's string or stream data
// through RC4 or AES-128 CBC with the object's own key.
#pragma once

#include <cstdint>

#include "engine/document/byte_stream.h"
#include "engine/document/ciphers.h"

namespace morvenda::document {

// Sits directly over the stored bytes of one object (below every decode
// filter) and delivers them decrypted.
class DecryptFilter : public DecodeFilter {
 public:
  // key is the file key of keyLength bytes (at most 16); the object key is
  // derived from it with the object number and generation. Takes over stream.
  DecryptFilter(ByteStream* stream, const uint8_t* key, CipherKind cipherKind, int keyLength,
                int objectNumber, int generation);
  ~DecryptFilter() override;

  DecryptFilter(const DecryptFilter&) = delete;
  DecryptFilter& operator=(const DecryptFilter&) = delete;

  StreamKind ReportKind() override;
  void Rewind() override;
  int ReadByte() override;
  int PeekByte() override;
  bool HoldsBinary(bool isLast) override;
  ByteStream* FindUndecoded() override;

  // Length of the object key in bytes (file key length + 5, at most 16).
  int ObjectKeyLength() const { return objectKeyLength_; }
  const uint8_t* ObjectKey() const { return objectKey_; }

 private:
  // Fills the plain block when it is used up; false at the end of the data.
  bool FillAesBlock();

  CipherKind cipherKind_;
  // The digest input (file key, object number, generation, AES salt) is
  // built here and replaced by the 16-byte digest.
  uint8_t objectKey_[16 + 5 + 4];
  int objectKeyLength_;

  uint8_t rc4State_[256];
  uint8_t rc4I_ = 0;
  uint8_t rc4J_ = 0;
  int rc4Lookahead_ = -1;  // decrypted byte not yet delivered, -1 when none

  AesCbcState aes_;
};

}  // namespace morvenda::document
