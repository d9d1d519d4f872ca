// The standard security handler: reading the Encrypt dictionary, password
// checks and file keys, against qpdf-encrypted files and dictionaries made
// by make_crypto_fixtures.py.
#include "engine/document/security_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/pdf_document.h"
#include "engine/document/value.h"
#include "tests/engine/document/crypto_fixture_reader.h"

namespace morvenda::document {
namespace {

using morvenda::testing::FromHex;
using morvenda::testing::QpdfFixture;
using morvenda::testing::ReadCryptoFixtureLines;
using morvenda::testing::ReadQpdfFixture;
using morvenda::testing::ToHex;

// Builds dictionaries entry by entry (no table behind them).
class DictBuilder {
 public:
  DictBuilder() { value_.SetNewDict(nullptr); }
  PdfDict* Dict() const { return value_.GetDict(); }

  DictBuilder& Int(const char* key, int v) {
    PdfValue x;
    x.SetInt(v);
    return Add(key, &x);
  }
  DictBuilder& Name(const char* key, const char* name) {
    PdfValue x;
    x.SetName(name);
    return Add(key, &x);
  }
  DictBuilder& Bool(const char* key, bool b) {
    PdfValue x;
    x.SetBool(b);
    return Add(key, &x);
  }
  DictBuilder& String(const char* key, const std::vector<uint8_t>& bytes) {
    PdfValue x;
    // The length is passed along because O, U and ID are binary and may hold zero bytes.
    x.SetString(new ByteString(bytes.data(), int(bytes.size())));
    return Add(key, &x);
  }
  DictBuilder& Dict(const char* key, const DictBuilder& sub) {
    PdfValue x;
    // Callers let the sub-builder go out of scope before the outer dictionary is read, so this
    // entry has to keep the sub-dictionary alive by itself.
    x.SetDict(sub.Dict());
    return Add(key, &x);
  }
  // An ID array of two equal strings.
  DictBuilder& Id(const std::vector<uint8_t>& bytes) {
    PdfValue array;
    array.SetNewArray(nullptr);
    for (int k = 0; k < 2; ++k) {
      PdfValue s;
      s.SetString(new ByteString(bytes.data(), int(bytes.size())));
      array.GetArray()->PushValue(&s);
    }
    return Add("ID", &array);
  }

 private:
  // Every entry method ends here. The key arrives as a literal or a c_str() pointer, so AddEntry
  // is given a heap copy, and returning the builder lets calls be chained.
  DictBuilder& Add(const char* key, PdfValue* v) {
    Dict()->AddEntry(MemDupString(key), v);
    return *this;
  }
  PdfValue value_;
};

// The Encrypt dictionary and trailer of a qpdf fixture, as the file has them.
struct FixtureDicts {
  DictBuilder encrypt;
  DictBuilder trailer;
};

// Open gets only raw dictionary pointers, so the result has to stay alive until Open returns.
// Numbers go through std::stoi, which throws on values outside the int range: P must be written as
// -4, not as 4294967292.
std::unique_ptr<FixtureDicts> DictsFor(const QpdfFixture& f) {
  auto d = std::make_unique<FixtureDicts>();
  d->encrypt.Name("Filter", "Standard")
      .Int("V", std::stoi(f.Entry("V")))
      .Int("R", std::stoi(f.Entry("R")))
      .Int("P", std::stoi(f.Entry("P")))
      .String("O", FromHex(f.Entry("O")))
      .String("U", FromHex(f.Entry("U")));
  // Optional entries are added only if the fixture has them, so that a missing one stays missing
  // for the handler too.
  if (f.Has("Length")) d->encrypt.Int("Length", std::stoi(f.Entry("Length")));
  if (f.Has("CFM")) {
    DictBuilder filter, filters;
    filter.Name("CFM", f.Entry("CFM").c_str()).Int("Length", std::stoi(f.Entry("CFLength")));
    filters.Dict(f.Entry("StmF").c_str(), filter);
    d->encrypt.Dict("CF", filters)
        .Name("StmF", f.Entry("StmF").c_str())
        .Name("StrF", f.Entry("StrF").c_str());
  }
  if (f.Has("EncryptMetadata"))
    d->encrypt.Bool("EncryptMetadata", f.Entry("EncryptMetadata") == "true");
  d->trailer.Id(FromHex(f.Entry("ID")));
  return d;
}

// A null text means that no password is given, which is not the same as an empty password. Callers
// turn std::nullopt into a null pointer.
std::optional<ByteString> Password(const char* text) {
  if (!text) return std::nullopt;
  return ByteString(text);
}

// The defaults describe a refused open: whatever Open doesn't reach keeps them, so key stays empty
// and keyLength 0.
struct Outcome {
  bool created = false;
  bool opened = false;
  bool ownerMatched = false;
  int keyLength = 0;
  std::string key;
  int version = 0;
  CipherKind cipher = CipherKind::Rc4;
};

// Takes the handler through its steps in order: create it, check the passwords, then ask for key
// and cipher. An outcome with created but not opened means that the handler was made but refused
// the passwords or the dictionary.
Outcome Open(PdfDict* encrypt, PdfDict* trailer, const ByteString* owner, const ByteString* user) {
  Outcome out;
  std::unique_ptr<DocSecurityHandler> handler(
      DocSecurityHandler::CreateForTrailer(nullptr, encrypt, trailer));
  if (!handler) return out;
  out.created = true;
  out.opened = handler->CheckPasswords(owner, user);
  if (!out.opened) return out;
  out.ownerMatched = handler->OwnerPasswordMatched();
  out.keyLength = handler->KeyByteCount();
  // The key is copied out as text because the handler, and its key bytes with it, is gone when
  // this function returns.
  out.key = ToHex({handler->FileKeyBytes(), handler->FileKeyBytes() + out.keyLength});
  out.version = handler->CipherVersion();
  out.cipher = handler->CipherInUse();
  return out;
}

// Outcomes for the qpdf files. Passwords: user "usr" (r2: empty), owner "own".
TEST(SecurityHandlerTest, QpdfFilesOpenWithTheRightPasswords) {
  // A wrong owner password does not stop the user password from being tried: r2 opens with "wrong"
  // as owner and no user password, with ownerMatched false. Swapped passwords are refused, as r3
  // with usr as owner and own as user shows.
  const struct {
    const char* fixture;
    const char* owner;
    const char* user;
    bool opened;
    bool ownerMatched;
    int keyLength;
    CipherKind cipher;
  } cases[] = {
      {"r2", nullptr, nullptr, true, false, 5, CipherKind::Rc4},
      {"r2", "wrong", nullptr, true, false, 5, CipherKind::Rc4},
      {"r2", "own", nullptr, true, true, 5, CipherKind::Rc4},
      {"r3", "own", nullptr, true, true, 16, CipherKind::Rc4},
      {"r3", nullptr, "usr", true, false, 16, CipherKind::Rc4},
      {"r3", "wrong", "usr", true, false, 16, CipherKind::Rc4},
      {"r3", nullptr, nullptr, false, false, 0, CipherKind::Rc4},
      {"r3", "usr", "own", false, false, 0, CipherKind::Rc4},
      {"v4rc4", nullptr, "usr", true, false, 16, CipherKind::Rc4},
      {"v4rc4", "own", nullptr, true, true, 16, CipherKind::Rc4},
      {"aes", nullptr, "usr", true, false, 16, CipherKind::Aes128},
      {"aes", "own", nullptr, true, true, 16, CipherKind::Aes128},
      {"aes", nullptr, "wrong", false, false, 0, CipherKind::Aes128},
      {"aesclear", nullptr, "usr", true, false, 16, CipherKind::Aes128},
      {"r6", nullptr, "usr", false, false, 0, CipherKind::Rc4},
      {"r6", "own", nullptr, false, false, 0, CipherKind::Rc4},
  };
  for (const auto& c : cases) {
    // The pointer difference is the row's index, which tells apart rows with the same fixture: the
    // third r2 row is case 2. It needs c to be a reference into the table.
    SCOPED_TRACE(std::string(c.fixture) + " case " + std::to_string(&c - cases));
    QpdfFixture fixture = ReadQpdfFixture(c.fixture);
    ASSERT_TRUE(fixture.Has("O"));
    auto dicts = DictsFor(fixture);
    auto owner = Password(c.owner), user = Password(c.user);
    // The count has to start from zero for each row, as rows that expect no report follow rows
    // that cause some.
    ErrorReportObserver reports;
    Outcome out = Open(dicts->encrypt.Dict(), dicts->trailer.Dict(), owner ? &*owner : nullptr,
                       user ? &*user : nullptr);
    ASSERT_TRUE(out.created);
    EXPECT_EQ(out.opened, c.opened);
    if (!c.opened) {
      EXPECT_GE(reports.Count(), 1);
      continue;
    }
    EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
    EXPECT_EQ(out.ownerMatched, c.ownerMatched);
    EXPECT_EQ(out.keyLength, c.keyLength);
    EXPECT_EQ(out.key,
              fixture.Entry("key"));  // as qpdf --show-encryption-key gives it
    // The comparison counts as 1 for r2 and 0 otherwise, so r2 expects version 1 and the other
    // opened fixtures 2.
    EXPECT_EQ(out.version, 2 - (std::string(c.fixture) == "r2"));
    EXPECT_EQ(out.cipher, c.cipher);
  }
}

// Dictionaries made by the fixture script: no ID, R2 with a user password,
// a 40-byte password, UTF-8 bytes, EncryptMetadata false, a 10-byte key.
TEST(SecurityHandlerTest, SyntheticDictionariesGiveThePythonKeys) {
  int seen = 0;
  for (const auto& f : ReadCryptoFixtureLines("synthetic.txt")) {
    SCOPED_TRACE(f[0]);
    ++seen;
    // Fields by index: 0 case name, 1 revision, 2 key length in bytes, 3 P, 4 user password, 6 ID
    // or a dash, 7 O, 8 U, 9 expected key, 10 the EncryptMetadata flag. The password, ID, O and U
    // are in hex.
    int r = std::stoi(f[1]), n = std::stoi(f[2]);
    bool encryptMetadata = f[10] == "1";
    DictBuilder encrypt, trailer;
    // Length is in bits here, so a 10-byte key is written as 80, while the crypt filter below
    // takes the byte count n.
    encrypt.Name("Filter", "Standard")
        .Int("V", r == 2   ? 1
                  : r == 3 ? 2
                           : 4)
        .Int("R", r)
        .Int("Length", n * 8)
        .Int("P", std::stoi(f[3]))
        .String("O", FromHex(f[7]))
        .String("U", FromHex(f[8]));
    if (r == 4) {
      DictBuilder filter, filters;
      filter.Name("CFM", "V2").Int("Length", n);
      filters.Dict("StdCF", filter);
      encrypt.Dict("CF", filters).Name("StmF", "StdCF").Name("StrF", "StdCF");
      encrypt.Bool("EncryptMetadata", encryptMetadata);
    }
    // With a dash the trailer has no ID entry at all, and the key still has to match.
    if (f[6] != "-") trailer.Id(FromHex(f[6]));

    std::vector<uint8_t> userBytes = FromHex(f[4]);
    if (f[0] == "long_password") {
      // The dictionary was made for the first 32 bytes; hand in all 40.
      for (char c : std::string("EXTRA!!!")) userBytes.push_back(uint8_t(c));
    }
    ByteString user(userBytes.data(), int(userBytes.size()));
    Outcome byUser = Open(encrypt.Dict(), trailer.Dict(), nullptr, &user);
    EXPECT_TRUE(byUser.opened);
    EXPECT_EQ(byUser.key, f[9]);
    EXPECT_EQ(byUser.keyLength, n);

    ByteString owner("own");
    // The owner password unlocks the user password stored in O, so this path has to end at the
    // same file key as the user's.
    Outcome byOwner = Open(encrypt.Dict(), trailer.Dict(), &owner, nullptr);
    EXPECT_TRUE(byOwner.opened);
    EXPECT_TRUE(byOwner.ownerMatched);
    EXPECT_EQ(byOwner.key, f[9]);
  }
  // A missing or shortened fixture list would otherwise run fewer rows and still pass.
  EXPECT_EQ(seen, 6);
}

// Dictionaries the handler cannot use: refused with a report, no crash,
// whatever password is given.
TEST(SecurityHandlerTest, UnusableDictionariesAreRefused) {
  // The rows reuse the O, U, ID and passwords that open r3, so a refusal comes from what the row
  // changes and not from a wrong password.
  QpdfFixture r3 = ReadQpdfFixture("r3");
  std::vector<uint8_t> o = FromHex(r3.Entry("O")), u = FromHex(r3.Entry("U"));
  std::vector<uint8_t> shortO(o.begin(), o.begin() + 31), longU = u;
  longU.push_back(0);
  const struct {
    const char* what;
    int v, r, length;
    std::vector<uint8_t> o, u;
    const char* stmf;
    const char* strf;
  } cases[] = {
      {"O of 31 bytes", 2, 3, 128, shortO, u, nullptr, nullptr},
      {"U of 33 bytes", 2, 3, 128, o, longU, nullptr, nullptr},
      {"Length 0", 2, 3, 0, o, u, nullptr, nullptr},
      {"Length -8", 2, 3, -8, o, u, nullptr, nullptr},
      {"V 5 R 5", 5, 5, 256, o, u, nullptr, nullptr},
      {"R 4 without crypt filters", 4, 4, 128, o, u, nullptr, nullptr},
      {"StmF and StrF differ", 4, 4, 128, o, u, "StdCF", "Identity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DictBuilder encrypt, trailer;
    encrypt.Name("Filter", "Standard")
        .Int("V", c.v)
        .Int("R", c.r)
        .Int("Length", c.length)
        .Int("P", -4)
        .String("O", c.o)
        .String("U", c.u);
    if (c.stmf) {
      DictBuilder filter, filters;
      filter.Name("CFM", "V2").Int("Length", 16);
      // Both names lead to the same filter, so the last row is refused only because StmF and StrF
      // differ.
      filters.Dict("StdCF", filter).Dict("Identity", filter);
      encrypt.Dict("CF", filters).Name("StmF", c.stmf).Name("StrF", c.strf);
    }
    trailer.Id(FromHex(r3.Entry("ID")));
    ByteString owner("own"), user("usr");
    ErrorReportObserver reports;
    Outcome out = Open(encrypt.Dict(), trailer.Dict(), &owner, &user);
    EXPECT_TRUE(out.created);
    EXPECT_FALSE(out.opened);
    EXPECT_GE(reports.Count(), 1);
  }
}

// 256 bits would be 32 bytes. After the cut to 16 the key length equals that of r3 itself, so the
// key has to be r3's own.
TEST(SecurityHandlerTest, LengthAbove128BitsIsCutTo16Bytes) {
  QpdfFixture r3 = ReadQpdfFixture("r3");
  r3.entries["Length"] = "256";
  auto dicts = DictsFor(r3);
  ByteString user("usr");
  Outcome out = Open(dicts->encrypt.Dict(), dicts->trailer.Dict(), nullptr, &user);
  EXPECT_TRUE(out.opened);
  EXPECT_EQ(out.key, r3.Entry("key"));
}

TEST(SecurityHandlerTest, OnlyTheStandardHandlerIsKnown) {
  for (const char* filter : {"Other", "Adobe.PubSec"}) {
    DictBuilder encrypt;
    encrypt.Name("Filter", filter);
    ErrorReportObserver reports;
    EXPECT_EQ(DocSecurityHandler::CreateForTrailer(nullptr, encrypt.Dict(), nullptr), nullptr);
    EXPECT_EQ(reports.Count(), 1);
  }
  // No Filter entry counts as an unknown handler too, this time through Create, which takes no
  // trailer.
  DictBuilder noFilter;
  ErrorReportObserver reports;
  EXPECT_EQ(DocSecurityHandler::Create(nullptr, noFilter.Dict()), nullptr);
  EXPECT_EQ(reports.Count(), 1);
}

// Both passwords contain the word Secret, so one search finds either of them. The check on the
// count comes first because an empty message would pass the search.
TEST(SecurityHandlerTest, ReportsNeverCarryThePasswords) {
  QpdfFixture r3 = ReadQpdfFixture("r3");
  auto dicts = DictsFor(r3);
  ByteString owner("ownerSecret17"), user("userSecret42");
  ErrorReportObserver reports;
  Outcome out = Open(dicts->encrypt.Dict(), dicts->trailer.Dict(), &owner, &user);
  EXPECT_FALSE(out.opened);
  ASSERT_GE(reports.Count(), 1);
  EXPECT_EQ(reports.LastMessage().find("Secret"), std::string::npos);
}

// The password routines check their inputs themselves: short O or U and
// key lengths outside 1..16 are refused without reading past the strings.
TEST(SecurityHandlerTest, PasswordRoutinesRefuseBadParameters) {
  QpdfFixture r3 = ReadQpdfFixture("r3");
  std::vector<uint8_t> o = FromHex(r3.Entry("O")), u = FromHex(r3.Entry("U"));
  std::vector<uint8_t> id = FromHex(r3.Entry("ID"));
  ByteString goodO(o.data(), 32), goodU(u.data(), 32), shortO(o.data(), 4), shortU(u.data(), 0);
  ByteString fileId(id.data(), int(id.size())), user("usr");
  // Sixteen bytes is the longest key these routines give, so a length of 17 let through would run
  // past this array.
  uint8_t key[16];
  // Starts as true so that the check below shows the call itself setting it to false.
  bool ownerMatched = true;
  EXPECT_TRUE(CheckPasswordsAndDeriveKey(2, 3, 16, goodO, goodU, -4, fileId, nullptr, &user, key,
                                         true, &ownerMatched));
  EXPECT_EQ(ToHex({key, key + 16}), r3.Entry("key"));
  EXPECT_FALSE(ownerMatched);
  EXPECT_FALSE(DeriveFileKeyAndCheckUser(2, 3, 16, shortO, goodU, -4, fileId, &user, key, true));
  EXPECT_FALSE(DeriveFileKeyAndCheckUser(2, 3, 16, goodO, shortU, -4, fileId, &user, key, true));
  for (int n : {0, -1, 17}) {
    EXPECT_FALSE(CheckPasswordsAndDeriveKey(2, 3, n, goodO, goodU, -4, fileId, nullptr, &user, key,
                                            true, &ownerMatched));
  }
  // The strings and the key length are good here; the values 4 and 4 in place of 2 and 3 make the
  // call fail.
  EXPECT_FALSE(DeriveFileKeyAndCheckUser(4, 4, 16, goodO, goodU, -4, fileId, &user, key, true));
}

}  // namespace
}  // namespace morvenda::document

// ---------------------------------------------------------------------------
// The whole opening path: the qpdf files open through the document with the
// user or the owner password, and their strings and streams decrypt.

namespace morvenda::document {
namespace {

// The passwords are locals that end with this function, while strings and streams are decrypted
// later, so the document can't rely on these pointers once it is constructed.
std::unique_ptr<PdfDocument> OpenFixture(const char* name, const char* owner, const char* user) {
  auto ownerPassword = Password(owner), userPassword = Password(user);
  std::string path = morvenda::testing::FixturePath(std::string("crypto/") + name + ".pdf");
  return std::make_unique<PdfDocument>(new ByteString(path.c_str()),
                                       ownerPassword ? &*ownerPassword : nullptr,
                                       userPassword ? &*userPassword : nullptr);
}

// Rewind starts the pass and StopReading ends it. ReadByte gives an int, so a data byte 0xFF
// arrives as 255 and only a negative value ends the loop.
std::vector<uint8_t> ReadStream(ByteStream* stream) {
  std::vector<uint8_t> out;
  stream->Rewind();
  for (int c; (c = stream->ReadByte()) >= 0;) out.push_back(uint8_t(c));
  stream->StopReading();
  return out;
}

TEST(EncryptedDocumentTest, OpensAndDecryptsWithEitherPassword) {
  const struct {
    const char* fixture;
    const char* owner;
    const char* user;
  } cases[] = {
      {"r2", nullptr, nullptr}, {"r2", "own", nullptr},       {"r3", nullptr, "usr"},
      {"r3", "own", nullptr},   {"v4rc4", nullptr, "usr"},    {"aes", nullptr, "usr"},
      {"aes", "own", nullptr},  {"aesclear", nullptr, "usr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.owner ? " with the owner password" : " as user"));
    auto document = OpenFixture(c.fixture, c.owner, c.user);
    ASSERT_TRUE(document->IsOk()) << document->ErrorCode();
    EXPECT_EQ(document->PageCount(), 1);
    EXPECT_TRUE(document->Xref()->IsEncrypted());
    EXPECT_EQ(document->Xref()->OwnerFlag(), c.owner != nullptr);

    QpdfFixture fixture = ReadQpdfFixture(c.fixture);
    int checked = 0;
    for (const auto& object : fixture.objects) {
      PdfValue value;
      document->Xref()->LoadObject(object.number, object.generation, &value);
      if (object.isStream) {
        ASSERT_TRUE(value.IsStream()) << object.number;
        EXPECT_EQ(ReadStream(value.GetStream()), object.plain) << object.number;
        ++checked;
      } else if (value.IsDict()) {
        // Each string of the object's dictionary is one of the plain strings.
        bool found = false;
        // One matching string is enough, so the loop stops at the first; entries that aren't
        // strings are passed over.
        for (int k = 0; k < value.DictCount() && !found; ++k) {
          PdfValue entry;
          value.GetDict()->RawValueAt(k, &entry);
          if (!entry.IsString()) continue;
          const ByteString& s = *entry.GetString();
          found = std::vector<uint8_t>(s.Data(), s.Data() + s.Length()) == object.plain;
        }
        EXPECT_TRUE(found) << "object " << object.number << " lacks " << ToHex(object.plain);
        ++checked;
      }
    }
    // An object that loads as neither stream nor dictionary takes no branch above; the count turns
    // that into a failure.
    EXPECT_EQ(checked, int(fixture.objects.size()));
  }
}

// r6 is opened with passwords that are right for it, so its rows show that an unsupported revision
// ends in the same error as a wrong password.
TEST(EncryptedDocumentTest, WrongPasswordsAndUnsupportedRevisionsGiveBadPassword) {
  const struct {
    const char* fixture;
    const char* owner;
    const char* user;
  } cases[] = {
      {"r3", nullptr, nullptr}, {"r3", "wrong", "wrong"}, {"aes", nullptr, "wrong"},
      {"r6", nullptr, "usr"},   {"r6", "own", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    ErrorReportObserver reports;
    auto document = OpenFixture(c.fixture, c.owner, c.user);
    EXPECT_FALSE(document->IsOk());
    EXPECT_EQ(document->ErrorCode(), 4);
    EXPECT_EQ(document->Error(), DocumentError::BadPassword);
    EXPECT_GE(reports.Count(), 1);
  }
}

}  // namespace
}  // namespace morvenda::document
