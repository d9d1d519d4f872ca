#include "engine/document/security_handler.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/pdf_document.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"

namespace morvenda::document {

namespace {

// The standard's 32-byte padding string that short passwords are filled
// with.
constexpr uint8_t kPasswordPadding[32] = {
    0x28, 0xbf, 0x4e, 0x5e, 0x4e, 0x75, 0x8a, 0x41, 0x64, 0x00, 0x4e, 0x56, 0xff, 0xfa, 0x01, 0x08,
    0x2e, 0x2e, 0x00, 0xb6, 0xd0, 0x68, 0x3e, 0x80, 0x2f, 0x0c, 0xa9, 0xfe, 0x64, 0x53, 0x69, 0x7a,
};

constexpr int kHashLength = 32;  // O and U

// Further attempts after the first refusal before the check gives up.
constexpr int kMaxRetries = 3;

const uint8_t* Bytes(const ByteString& s) { return reinterpret_cast<const uint8_t*>(s.Data()); }
size_t Length(const ByteString& s) { return size_t(s.Length()); }

// The password cut or padded to 32 bytes; null counts as the empty password.
void PadPassword(const ByteString* password, uint8_t* out) {
  size_t used = password ? std::min(Length(*password), size_t(32)) : 0;
  if (used > 0) std::memcpy(out, Bytes(*password), used);
  std::memcpy(out + used, kPasswordPadding, 32 - used);
}

// RC4 over data twenty times with the key XORed with 19, 18, ..., 0.
void Rc4TwentyRounds(const uint8_t* key, int n, uint8_t* data, size_t length) {
  uint8_t roundKey[16];
  for (int round = 19; round >= 0; --round) {
    for (int k = 0; k < n; ++k) roundKey[k] = key[k] ^ uint8_t(round);
    Rc4Crypt(roundKey, n, data, length);
  }
}

// The key parameters every password routine relies on; checked once here so
// that a damaged dictionary never reaches the buffers below.
bool UsableParameters(int R, int n, const ByteString& O, const ByteString& U) {
  return (R == 2 || R == 3) && n >= 1 && n <= 16 && Length(O) >= kHashLength &&
         Length(U) >= kHashLength;
}

}  // namespace

PasswordCredentials::PasswordCredentials(const ByteString* owner, const ByteString* user)
    : ownerPassword(owner ? new ByteString(*owner) : nullptr),
      userPassword(user ? new ByteString(*user) : nullptr) {}

PasswordCredentials::~PasswordCredentials() {
  delete ownerPassword;
  delete userPassword;
}

// ---------------------------------------------------------------------------

DocSecurityHandler* DocSecurityHandler::Create(PdfDocument* document, PdfDict* encryptDict) {
  XrefTable* xref = document ? document->Xref() : nullptr;
  if (!xref && encryptDict) xref = encryptDict->Xref();
  return CreateForTrailer(document, encryptDict, xref ? xref->TrailerDict() : nullptr);
}

DocSecurityHandler* DocSecurityHandler::CreateForTrailer(PdfDocument* document,
                                                         PdfDict* encryptDict, PdfDict* trailer) {
  if (!encryptDict) return nullptr;
  PdfValue filter;
  encryptDict->ValueFor("Filter", &filter);
  if (filter.IsName("Standard")) return new PasswordSecurityHandler(document, encryptDict, trailer);
  if (filter.IsName()) {
    ReportError(-1, "Unknown security handler '%s'", filter.GetName());
  } else {
    ReportError(-1, "Encrypt dictionary names no security handler");
  }
  return nullptr;
}

bool DocSecurityHandler::CheckPasswords(const ByteString* ownerPassword,
                                        const ByteString* userPassword) {
  SecurityCredentials* credentials =
      (ownerPassword || userPassword) ? MakeCredentials(ownerPassword, userPassword) : nullptr;
  bool accepted = TryCredentials(credentials);
  FreeCredentials(credentials);
  for (int attempt = 0; !accepted; ++attempt) {
    if (attempt == kMaxRetries) {
      ReportError(-1, "Too many password attempts");
      return false;
    }
    credentials = AskCredentials();
    if (!credentials) {
      // Never print the passwords themselves.
      ReportError(-1, "Incorrect password");
      return false;
    }
    accepted = TryCredentials(credentials);
    FreeCredentials(credentials);
  }
  return true;
}

// ---------------------------------------------------------------------------

PasswordSecurityHandler::PasswordSecurityHandler(PdfDocument* document, PdfDict* encryptDict,
                                                 PdfDict* trailer)
    : DocSecurityHandler(document) {
  ReadEncryptDict(encryptDict, trailer);
}

PasswordSecurityHandler::~PasswordSecurityHandler() {
  delete ownerHash_;
  delete userHash_;
  delete fileId_;
}

void PasswordSecurityHandler::ReadEncryptDict(PdfDict* encryptDict, PdfDict* trailer) {
  PdfValue v, r, o, u, p, length;
  encryptDict->ValueFor("V", &v);
  encryptDict->ValueFor("R", &r);
  encryptDict->ValueFor("O", &o);
  encryptDict->ValueFor("U", &u);
  encryptDict->ValueFor("P", &p);
  encryptDict->ValueFor("Length", &length);
  if (!v.IsInt() || !r.IsInt() || !o.IsString() || Length(*o.GetString()) != kHashLength ||
      !u.IsString() || Length(*u.GetString()) != kHashLength || !p.IsInt()) {
    ReportError(-1, "Weird encryption info");
    return;
  }
  version_ = v.GetInt();
  revision_ = r.GetInt();
  keyLength_ = (revision_ != 2 && length.IsInt()) ? length.GetInt() / 8 : 5;

  if (version_ == 4 && revision_ == 4) {
    PdfValue cf, stmf, strf;
    encryptDict->ValueFor("CF", &cf);
    encryptDict->ValueFor("StmF", &stmf);
    encryptDict->ValueFor("StrF", &strf);
    if (cf.IsDict() && stmf.IsName() && strf.IsName() &&
        std::strcmp(stmf.GetName(), strf.GetName()) == 0) {
      PdfValue filter;
      cf.GetDict()->ValueFor(stmf.GetName(), &filter);
      if (filter.IsDict()) {
        PdfValue cfm, filterLength;
        filter.GetDict()->ValueFor("CFM", &cfm);
        filter.GetDict()->ValueFor("Length", &filterLength);
        if (cfm.IsName("V2") || cfm.IsName("AESV2")) {
          version_ = 2;
          revision_ = 3;
          cipherKind_ = cfm.IsName("V2") ? CipherKind::Rc4 : CipherKind::Aes128;
          if (filterLength.IsInt()) keyLength_ = filterLength.GetInt();  // a byte count
        }
      }
    }
    PdfValue encryptMetadata;
    encryptDict->ValueFor("EncryptMetadata", &encryptMetadata);
    if (encryptMetadata.IsBool()) encryptMetadata_ = encryptMetadata.GetBool();
  }

  permissions_ = p.GetInt();
  ownerHash_ = new ByteString(*o.GetString());
  userHash_ = new ByteString(*u.GetString());
  if ((version_ != 1 && version_ != 2) || (revision_ != 2 && revision_ != 3)) {
    ReportError(-1, "Unsupported version/revision (%d/%d) of the standard security handler",
                version_, revision_);
    return;
  }
  // A Length below 8 bits leaves no key to schedule RC4 or run the digest
  // rounds with; such a dictionary cannot be used.
  if (keyLength_ < 1) {
    ReportError(-1, "Unsupported key length in the Encrypt dictionary");
    return;
  }
  keyLength_ = std::min(keyLength_, 16);

  fileId_ = new ByteString();
  if (trailer) {
    PdfValue ids;
    trailer->ValueFor("ID", &ids);
    if (ids.IsArray()) {
      PdfValue first;
      ids.GetArray()->ValueAt(0, &first);
      if (first.IsString()) {
        delete fileId_;
        fileId_ = new ByteString(*first.GetString());
      }
    }
  }
  ok_ = true;
}

SecurityCredentials* PasswordSecurityHandler::MakeCredentials(const ByteString* ownerPassword,
                                                              const ByteString* userPassword) {
  return new PasswordCredentials(ownerPassword, userPassword);
}

SecurityCredentials* PasswordSecurityHandler::AskCredentials() { return nullptr; }

void PasswordSecurityHandler::FreeCredentials(SecurityCredentials* credentials) {
  delete credentials;
}

bool PasswordSecurityHandler::TryCredentials(SecurityCredentials* credentials) {
  if (!ok_) return false;
  auto* passwords = static_cast<PasswordCredentials*>(credentials);
  return CheckPasswordsAndDeriveKey(
      version_, revision_, keyLength_, *ownerHash_, *userHash_, permissions_, *fileId_,
      passwords ? passwords->ownerPassword : nullptr, passwords ? passwords->userPassword : nullptr,
      fileKey_, encryptMetadata_, &ownerMatched_);
}

// ---------------------------------------------------------------------------

bool CheckPasswordsAndDeriveKey(int V, int R, int n, const ByteString& O, const ByteString& U,
                                int P, const ByteString& fileId, const ByteString* ownerPassword,
                                const ByteString* userPassword, uint8_t* keyOut,
                                bool encryptMetadata, bool* ownerMatchedOut) {
  *ownerMatchedOut = false;
  if (!UsableParameters(R, n, O, U)) return false;
  if (ownerPassword) {
    uint8_t padded[32];
    PadPassword(ownerPassword, padded);
    uint8_t digest[kMd5DigestSize];
    Md5Digest(padded, sizeof(padded), digest);
    if (R == 3) {
      for (int round = 0; round < 50; ++round) Md5Digest(digest, sizeof(digest), digest);
    }
    uint8_t userPassword32[kHashLength];
    std::memcpy(userPassword32, Bytes(O), kHashLength);
    if (R == 2) {
      Rc4Crypt(digest, n, userPassword32, sizeof(userPassword32));
    } else {
      Rc4TwentyRounds(digest, n, userPassword32, sizeof(userPassword32));
    }
    ByteString recovered(reinterpret_cast<const char*>(userPassword32), kHashLength);
    if (DeriveFileKeyAndCheckUser(V, R, n, O, U, P, fileId, &recovered, keyOut, encryptMetadata)) {
      *ownerMatchedOut = true;
      return true;
    }
  }
  return DeriveFileKeyAndCheckUser(V, R, n, O, U, P, fileId, userPassword, keyOut, encryptMetadata);
}

bool DeriveFileKeyAndCheckUser(int /*V*/, int R, int n, const ByteString& O, const ByteString& U,
                               int P, const ByteString& fileId, const ByteString* password,
                               uint8_t* keyOut, bool encryptMetadata) {
  if (!UsableParameters(R, n, O, U)) return false;

  std::vector<uint8_t> input(32 + kHashLength + 4 + Length(fileId) + 4);
  uint8_t* at = input.data();
  PadPassword(password, at);
  at += 32;
  std::memcpy(at, Bytes(O), kHashLength);
  at += kHashLength;
  uint32_t permissions = uint32_t(P);
  for (int k = 0; k < 4; ++k) *at++ = uint8_t(permissions >> (8 * k));
  if (Length(fileId) > 0) std::memcpy(at, Bytes(fileId), Length(fileId));
  at += Length(fileId);
  if (!encryptMetadata) {
    std::memset(at, 0xff, 4);
    at += 4;
  }
  uint8_t digest[kMd5DigestSize];
  Md5Digest(input.data(), size_t(at - input.data()), digest);
  if (R == 3) {
    for (int round = 0; round < 50; ++round) Md5Digest(digest, size_t(n), digest);
  }
  std::memset(keyOut, 0, 16);
  std::memcpy(keyOut, digest, size_t(n));

  uint8_t check[kHashLength];
  std::memcpy(check, Bytes(U), kHashLength);
  if (R == 2) {
    Rc4Crypt(keyOut, n, check, sizeof(check));
    return std::memcmp(check, kPasswordPadding, sizeof(kPasswordPadding)) == 0;
  }
  Rc4TwentyRounds(keyOut, n, check, 16);
  std::vector<uint8_t> expectedInput(sizeof(kPasswordPadding) + Length(fileId));
  std::memcpy(expectedInput.data(), kPasswordPadding, sizeof(kPasswordPadding));
  if (Length(fileId) > 0) {
    std::memcpy(expectedInput.data() + sizeof(kPasswordPadding), Bytes(fileId), Length(fileId));
  }
  uint8_t expected[kMd5DigestSize];
  Md5Digest(expectedInput.data(), expectedInput.size(), expected);
  return std::memcmp(check, expected, sizeof(expected)) == 0;
}

}  // namespace morvenda::document
