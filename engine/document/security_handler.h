// Security handlers: read a file's Encrypt dictionary, check the passwords
// and derive the file key that the cross-reference table decrypts with.
#pragma once

#include <cstdint>

#include "engine/document/ciphers.h"

namespace morvenda::document {

class ByteString;
class PdfDict;
class PdfDocument;

// Whatever a handler needs to try opening a file; each handler makes and
// frees its own kind.
struct SecurityCredentials {
  virtual ~SecurityCredentials() = default;
};

// The passwords of the standard handler (copies; either may be null).
struct PasswordCredentials : SecurityCredentials {
  PasswordCredentials(const ByteString* owner, const ByteString* user);
  ~PasswordCredentials() override;
  PasswordCredentials(const PasswordCredentials&) = delete;
  PasswordCredentials& operator=(const PasswordCredentials&) = delete;

  ByteString* ownerPassword = nullptr;
  ByteString* userPassword = nullptr;
};

// A security handler of one document: turns credentials into the file key.
class DocSecurityHandler {
 public:
  // The handler that the Encrypt dictionary names (only Standard is known);
  // null, after a report, for any other. The file identifier comes from the
  // document's trailer.
  static DocSecurityHandler* Create(PdfDocument* document, PdfDict* encryptDict);
  // The same with the trailer given directly (document may be null).
  static DocSecurityHandler* CreateForTrailer(PdfDocument* document, PdfDict* encryptDict,
                                              PdfDict* trailer);

  explicit DocSecurityHandler(PdfDocument* document) : document_(document) {}
  virtual ~DocSecurityHandler() = default;
  DocSecurityHandler(const DocSecurityHandler&) = delete;
  DocSecurityHandler& operator=(const DocSecurityHandler&) = delete;

  virtual SecurityCredentials* MakeCredentials(const ByteString* ownerPassword,
                                               const ByteString* userPassword) = 0;
  // No one can be asked in this system: always null.
  virtual SecurityCredentials* AskCredentials() = 0;
  virtual void FreeCredentials(SecurityCredentials* credentials) = 0;
  // Derives the file key on success.
  virtual bool TryCredentials(SecurityCredentials* credentials) = 0;
  virtual int PermissionBits() = 0;
  virtual bool OwnerPasswordMatched() = 0;
  virtual const uint8_t* FileKeyBytes() = 0;  // 16-byte buffer
  virtual int KeyByteCount() = 0;
  virtual int CipherVersion() = 0;
  virtual CipherKind CipherInUse() = 0;

  // Tries the given passwords (either may be null); false when they are
  // refused or the handler cannot be used.
  bool CheckPasswords(const ByteString* ownerPassword, const ByteString* userPassword);

 protected:
  PdfDocument* document_;
};

// The PDF standard security handler: revisions 2 and 3, and version 4 crypt
// filters that reduce to them (RC4 or AES-128).
class PasswordSecurityHandler : public DocSecurityHandler {
 public:
  PasswordSecurityHandler(PdfDocument* document, PdfDict* encryptDict, PdfDict* trailer);
  ~PasswordSecurityHandler() override;

  SecurityCredentials* MakeCredentials(const ByteString* ownerPassword,
                                       const ByteString* userPassword) override;
  SecurityCredentials* AskCredentials() override;
  void FreeCredentials(SecurityCredentials* credentials) override;
  bool TryCredentials(SecurityCredentials* credentials) override;
  int PermissionBits() override { return permissions_; }
  bool OwnerPasswordMatched() override { return ownerMatched_; }
  const uint8_t* FileKeyBytes() override { return fileKey_; }
  int KeyByteCount() override { return keyLength_; }
  int CipherVersion() override { return version_; }
  CipherKind CipherInUse() override { return cipherKind_; }

  bool IsOk() const { return ok_; }
  int Revision() const { return revision_; }
  bool EncryptMetadata() const { return encryptMetadata_; }

 private:
  void ReadEncryptDict(PdfDict* encryptDict, PdfDict* trailer);

  int permissions_ = 0;
  bool ownerMatched_ = false;
  uint8_t fileKey_[16] = {};
  int keyLength_ = 5;
  int version_ = 0;
  int revision_ = 0;
  CipherKind cipherKind_ = CipherKind::Rc4;
  bool encryptMetadata_ = true;
  ByteString* ownerHash_ = nullptr;  // O
  ByteString* userHash_ = nullptr;   // U
  ByteString* fileId_ = nullptr;
  bool ok_ = false;
};

// Checks the owner password, then (failing that, or without one) the user
// password; writes the file key (n bytes) and whether the owner password
// matched. O and U must hold at least 32 bytes and n lie in 1..16.
bool CheckPasswordsAndDeriveKey(int V, int R, int n, const ByteString& O, const ByteString& U,
                                int P, const ByteString& fileId, const ByteString* ownerPassword,
                                const ByteString* userPassword, uint8_t* keyOut,
                                bool encryptMetadata, bool* ownerMatchedOut);

// Derives the file key from a user password (null: the empty password) and
// checks it against U.
bool DeriveFileKeyAndCheckUser(int V, int R, int n, const ByteString& O, const ByteString& U, int P,
                               const ByteString& fileId, const ByteString* password,
                               uint8_t* keyOut, bool encryptMetadata);

}  // namespace morvenda::document
