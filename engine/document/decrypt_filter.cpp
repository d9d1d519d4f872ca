#include "engine/document/decrypt_filter.h"

#include <algorithm>
#include <cstring>

namespace morvenda::document {

namespace {

// Appended to the object key input for AES, as the PDF standard prescribes.
constexpr uint8_t kAesSalt[4] = {0x73, 0x41, 0x6c, 0x54};  // "sAlT"

}  // namespace

DecryptFilter::DecryptFilter(ByteStream* stream, const uint8_t* key, CipherKind cipherKind,
                             int keyLength, int objectNumber, int generation)
    : DecodeFilter(stream), cipherKind_(cipherKind) {
  int fileKeyLength = std::clamp(keyLength, 0, 16);
  size_t inputLength = 0;
  if (key && fileKeyLength > 0) std::memcpy(objectKey_, key, size_t(fileKeyLength));
  inputLength = size_t(fileKeyLength);
  objectKey_[inputLength++] = uint8_t(objectNumber);
  objectKey_[inputLength++] = uint8_t(objectNumber >> 8);
  objectKey_[inputLength++] = uint8_t(objectNumber >> 16);
  objectKey_[inputLength++] = uint8_t(generation);
  objectKey_[inputLength++] = uint8_t(generation >> 8);
  if (cipherKind_ == CipherKind::Aes128) {
    std::memcpy(objectKey_ + inputLength, kAesSalt, sizeof(kAesSalt));
    inputLength += sizeof(kAesSalt);
  }
  Md5Digest(objectKey_, inputLength, objectKey_);
  // AES-128 always keys with the whole 16-byte digest, even when a short
  // file key makes this length smaller.
  objectKeyLength_ = std::min(fileKeyLength + 5, 16);

  // Defined state even for a reader that forgets to rewind first.
  Rc4Schedule(objectKey_, objectKeyLength_, rc4State_);
  AesExpandDecryptionKey(aes_.roundKeys, objectKey_);
}

DecryptFilter::~DecryptFilter() { delete underlying_; }

StreamKind DecryptFilter::ReportKind() { return StreamKind::Other; }

void DecryptFilter::Rewind() {
  underlying_->Rewind();
  switch (cipherKind_) {
    case CipherKind::Rc4:
      Rc4Schedule(objectKey_, objectKeyLength_, rc4State_);
      rc4I_ = 0;
      rc4J_ = 0;
      rc4Lookahead_ = -1;
      break;
    case CipherKind::Aes128:
      AesExpandDecryptionKey(aes_.roundKeys, objectKey_);
      for (int k = 0; k < kAesBlockSize; ++k) {
        int c = underlying_->ReadByte();
        aes_.previousBlock[k] = c < 0 ? 0xff : uint8_t(c);
      }
      aes_.deliveryIndex = kAesBlockSize;
      break;
  }
}

bool DecryptFilter::FillAesBlock() {
  // A last block that is all padding leaves the index at 16; the next read
  // then finds no data, so this loop ends.
  while (aes_.deliveryIndex >= kAesBlockSize) {
    uint8_t block[kAesBlockSize];
    for (int k = 0; k < kAesBlockSize; ++k) {
      int c = underlying_->ReadByte();
      if (c < 0) return false;  // a final partial block is dropped
      block[k] = uint8_t(c);
    }
    AesDecryptBlockCbc(aes_, block, underlying_->PeekByte() < 0);
  }
  return true;
}

int DecryptFilter::ReadByte() {
  switch (cipherKind_) {
    case CipherKind::Rc4: {
      int c = PeekByte();
      rc4Lookahead_ = -1;
      return c;
    }
    case CipherKind::Aes128:
      if (!FillAesBlock()) return -1;
      return aes_.plainBlock[aes_.deliveryIndex++];
  }
  return -1;  // an unknown cipher reads as empty
}

int DecryptFilter::PeekByte() {
  switch (cipherKind_) {
    case CipherKind::Rc4:
      if (rc4Lookahead_ < 0) {
        int c = underlying_->ReadByte();
        if (c < 0) return -1;
        rc4Lookahead_ = Rc4NextByte(rc4State_, rc4I_, rc4J_, uint8_t(c));
      }
      return rc4Lookahead_;
    case CipherKind::Aes128:
      if (!FillAesBlock()) return -1;
      return aes_.plainBlock[aes_.deliveryIndex];
  }
  return -1;
}

bool DecryptFilter::HoldsBinary(bool isLast) { return underlying_->HoldsBinary(isLast); }

ByteStream* DecryptFilter::FindUndecoded() { return this; }

}  // namespace morvenda::document
