// Opening documents: file names, the header, damaged tables, the error codes,
// and encrypted files with their passwords.
#include "engine/document/pdf_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/xref_table.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using testing::FixturePath;
using testing::MemoryDocument;
using testing::ReadWholeFile;
using testing::TestPdf;

// A private temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvenda-docXXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::unique_ptr<PdfDocument> OpenFile(const std::string& path, const char* owner = nullptr,
                                      const char* user = nullptr) {
  ByteString ownerText(owner ? owner : ""), userText(user ? user : "");
  return std::make_unique<PdfDocument>(new ByteString(path.c_str()), owner ? &ownerText : nullptr,
                                       user ? &userText : nullptr);
}

// All bytes of a stream value, decoded.
std::string ReadStream(const PdfValue& value) {
  std::string bytes;
  if (!value.IsStream()) return bytes;
  ByteStream* stream = value.GetStream();
  stream->Rewind();
  for (int c; (c = stream->ReadByte()) >= 0 && bytes.size() < (1u << 20);) {
    bytes += static_cast<char>(c);
  }
  stream->StopReading();
  return bytes;
}

std::string PageContents(PdfDocument* document, int number) {
  PdfValue contents;
  document->GetPage(number)->Contents().Resolve(document->Xref(), &contents);
  return ReadStream(contents);
}

std::string InfoTitle(PdfDocument* document) {
  PdfValue info, title;
  document->Xref()->TrailerDict()->ValueFor("Info", &info);
  if (!info.IsDict() || !info.GetDict()->ValueFor("Title", &title)->IsString()) return "";
  return std::string(title.GetString()->Data(), title.GetString()->Length());
}

std::string Ascii(const std::vector<uint32_t>& codes) {
  std::string text;
  for (uint32_t c : codes) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text;
}

const std::string kThreePages = FixturePath("xref/classic.pdf");

TEST(PdfDocumentTest, OpensAFileAndReadsItsVersion) {
  auto document = OpenFile(kThreePages);
  ASSERT_TRUE(document->IsOk());
  EXPECT_EQ(document->Error(), DocumentError::None);
  EXPECT_EQ(document->PageCount(), 3);
  EXPECT_DOUBLE_EQ(document->PdfVersion(), 1.3);
  EXPECT_STREQ(document->FileName()->Data(), kThreePages.c_str());
}

TEST(PdfDocumentTest, MissingFileGivesOpenFailed) {
  auto document = OpenFile("/nonexistent/folder/missing.pdf");
  EXPECT_FALSE(document->IsOk());
  EXPECT_EQ(document->ErrorCode(), 1);
  EXPECT_EQ(document->PageCount(), 0);
  EXPECT_EQ(document->Xref(), nullptr);
}

TEST(PdfDocumentTest, GarbageGivesBadXref) {
  for (const std::string& bytes : {std::string(), std::string("just some text\n"),
                                   std::string(5000, '\xAB'), std::string("%PDF-1.4\n%%EOF\n")}) {
    MemoryDocument doc(bytes);
    EXPECT_FALSE(doc->IsOk());
    EXPECT_EQ(doc->ErrorCode(), 3);
    EXPECT_EQ(doc->PageCount(), 0);
  }
}

// Only the file's own name is folded to lower or upper case; the folders
// are taken as given.
TEST(PdfDocumentTest, CaseRetriesFoldOnlyTheFileName) {
  TempDir dir;
  const std::string bytes = ReadWholeFile(kThreePages);
  dir.Write("Mixed/lower.pdf", bytes);
  dir.Write("Mixed/UPPER.PDF", bytes);
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {
      {"Mixed/lower.pdf", true},  {"Mixed/Lower.PDF", true},  {"Mixed/upper.pdf", true},
      {"Mixed/Upper.Pdf", true},  {"mixed/lower.pdf", false}, {"MIXED/LOWER.PDF", false},
      {"Mixed/other.pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = OpenFile(dir.Path() + "/" + c.name);
    EXPECT_EQ(document->IsOk(), c.opens);
    if (!c.opens) {
      EXPECT_EQ(document->ErrorCode(), 1);
    }
  }
}

TEST(PdfDocumentTest, LeadingJunkIsSkippedWhenTheSignatureIsNearTheStart) {
  const std::string bytes = ReadWholeFile(kThreePages);
  {
    MemoryDocument doc(std::string(300, '0') + bytes);
    ASSERT_TRUE(doc->IsOk());
    EXPECT_EQ(doc->PageCount(), 3);
    EXPECT_DOUBLE_EQ(doc->PdfVersion(), 1.3);
    EXPECT_EQ(doc->Source()->TellStart(), 300);
  }
  {
    // Past the search window the signature is not found: reported, and the
    // offsets stay counted from byte 0 (the rebuild still finds the objects).
    ErrorReportObserver reports;
    MemoryDocument doc(std::string(1019, '0') + bytes);
    EXPECT_GT(reports.Count(), 0);
    EXPECT_EQ(doc->Source()->TellStart(), 0);
    EXPECT_DOUBLE_EQ(doc->PdfVersion(), 0);
    if (doc->IsOk()) {
      EXPECT_EQ(doc->PageCount(), 3);
    }
  }
}

TEST(PdfDocumentTest, HeaderWithoutVersionGivesVersionZero) {
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[3] = "<< /Type /Page >>";
  for (const char* header : {"%PDF-\n", "%PDF- 1.7\n", "%PDF-x\n"}) {
    SCOPED_TRACE(header);
    pdf.header = header;
    ErrorReportObserver reports;
    MemoryDocument doc(pdf.Build());
    ASSERT_TRUE(doc->IsOk());
    EXPECT_DOUBLE_EQ(doc->PdfVersion(), 0);
    EXPECT_GT(reports.Count(), 0);
  }
  pdf.header = "%PDF-2.0\r\n";
  MemoryDocument doc(pdf.Build());
  EXPECT_DOUBLE_EQ(doc->PdfVersion(), 2.0);
}

// Damaged tables are rebuilt by the scan; without a trailer the catalog is
// the object that says it is one, and with neither there is nothing to
// rebuild from.
TEST(PdfDocumentTest, DamagedFilesAreReconstructed) {
  struct Case {
    const char* fixture;
    int errorCode;
    int pages;
  } cases[] = {
      {"xref/damage_startxref_digits.pdf", 0, 3},
      {"xref/damage_no_startxref.pdf", 0, 3},
      {"xref/damage_shifted.pdf", 0, 3},
      {"xref/objstm.pdf", 0, 3},
      {"xref/incremental.pdf", 0, 1},
      {"xref/hybrid.pdf", 0, 1},
      {"xref/damage_no_trailer.pdf", 0, 3},
      {"xref/damage_no_trailer_no_catalog.pdf", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto document = OpenFile(FixturePath(c.fixture));
    EXPECT_EQ(document->ErrorCode(), c.errorCode);
    EXPECT_EQ(document->IsOk(), c.errorCode == 0);
    EXPECT_EQ(document->PageCount(), c.pages);
  }
}

// A table that reads cleanly but sends the page tree's object somewhere
// else (past the end of the file, or onto another object) leaves no catalog;
// the objects found by a rebuild then give the pages.
TEST(PdfDocumentTest, TableThatMissesThePageTreeIsRebuilt) {
  TestPdf pdf = testing::PagesOnly("3 0 R 4 0 R", "2");
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R >>";
  pdf.objects[4] = "<< /Type /Page /Parent 2 0 R >>";
  const std::string intact = pdf.Build();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n ", intact.find("2 0 obj"));
  for (const char* wrong : {"4294967295 00000 n ", "0000000009 00000 n "}) {
    SCOPED_TRACE(wrong);
    std::string bytes = intact;
    const size_t at = bytes.find(entry);
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::strlen(entry), wrong);
    MemoryDocument doc(bytes);
    EXPECT_TRUE(doc->IsOk());
    EXPECT_TRUE(doc->Xref()->WasRebuilt());
    EXPECT_EQ(doc->PageCount(), 2);
  }
  MemoryDocument read(intact);
  EXPECT_FALSE(read->Xref()->WasRebuilt());
}

TEST(PdfDocumentTest, UnknownSecurityHandlerGivesBadPassword) {
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[3] = "<< /Type /Page >>";
  pdf.objects[4] = "<< /Filter /Other /V 1 /R 2 >>";
  pdf.trailerExtra = "/Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> <00>]";
  MemoryDocument doc(pdf.Build(), "own", "usr");
  EXPECT_FALSE(doc->IsOk());
  EXPECT_EQ(doc->ErrorCode(), 4);
  // An Encrypt entry that is not a dictionary means the file is not
  // encrypted.
  pdf.trailerExtra = "/Encrypt 99 0 R";
  MemoryDocument plain(pdf.Build());
  EXPECT_TRUE(plain->IsOk());
}

// qpdf copies of one plain file, opened with each password: page contents,
// the Info string and the outline titles decrypt to the plain file's.
TEST(PdfDocumentTest, EncryptedFilesOpenWithEitherPassword) {
  auto plain = OpenFile(FixturePath("document/outline.pdf"));
  ASSERT_TRUE(plain->IsOk());
  ASSERT_EQ(plain->PageCount(), 3);
  const std::string title = InfoTitle(plain.get());
  ASSERT_EQ(title, "Document fixture");

  struct Case {
    const char* owner;
    const char* user;
    bool opens;
    bool ownerMatched;
  } passwords[] = {
      {nullptr, "usr", true, false},    {"own", nullptr, true, true},
      {"wrong", "usr", true, false},    {"own", "wrong", true, true},
      {nullptr, nullptr, false, false}, {nullptr, "wrong", false, false},
      {"usr", "own", false, false},
  };
  for (const char* fixture :
       {"document/rc4_40.pdf", "document/rc4_128.pdf", "document/aes_128.pdf"}) {
    for (const Case& c : passwords) {
      SCOPED_TRACE(std::string(fixture) + " owner " + (c.owner ? c.owner : "-") + " user " +
                   (c.user ? c.user : "-"));
      auto document = OpenFile(FixturePath(fixture), c.owner, c.user);
      EXPECT_EQ(document->IsOk(), c.opens);
      if (!c.opens) {
        EXPECT_EQ(document->ErrorCode(), 4);
        continue;
      }
      EXPECT_EQ(document->Xref()->OwnerFlag(), c.ownerMatched);
      ASSERT_EQ(document->PageCount(), 3);
      for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(PageContents(document.get(), page), PageContents(plain.get(), page));
      }
      EXPECT_EQ(InfoTitle(document.get()), title);
      const BookmarkItem::List* items = document->Bookmarks()->Items();
      ASSERT_NE(items, nullptr);
      ASSERT_EQ(items->size(), 2u);
      EXPECT_EQ(Ascii((*items)[0]->Title()), "Intro");
      EXPECT_EQ(Ascii((*items)[1]->Title()), "End");
    }
  }
}

// The crypto fixtures: an empty user password opens without any password,
// and also when only a wrong owner password is given.
TEST(PdfDocumentTest, EmptyUserPasswordOpensWithoutOne) {
  for (const char* owner : {static_cast<const char*>(nullptr), "wrong", "own"}) {
    auto document = OpenFile(FixturePath("crypto/r2.pdf"), owner, nullptr);
    ASSERT_TRUE(document->IsOk());
    EXPECT_GE(document->PageCount(), 1);
    EXPECT_EQ(document->Xref()->OwnerFlag(), owner && std::string(owner) == "own");
  }
}

// AES-256 (revision 6) is a handler revision we do not cover: it fails with
// an error code whatever the password.
TEST(PdfDocumentTest, Revision6FailsCleanly) {
  for (const char* fixture : {"document/aes_256.pdf", "crypto/r6.pdf"}) {
    for (const char* password : {"usr", "own", ""}) {
      auto document = OpenFile(FixturePath(fixture), password, password);
      EXPECT_FALSE(document->IsOk());
      EXPECT_EQ(document->ErrorCode(), 4);
      EXPECT_EQ(document->PageCount(), 0);
    }
  }
}

TEST(PdfDocumentTest, PasswordsNeverAppearInOutput) {
  const char* kSecret = "Secret-Pass-77";
  ErrorReportObserver reports;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  for (const char* fixture :
       {"document/rc4_40.pdf", "document/aes_128.pdf", "document/aes_256.pdf"}) {
    auto document = OpenFile(FixturePath(fixture), kSecret, kSecret);
    EXPECT_EQ(document->ErrorCode(), 4);
    EXPECT_EQ(reports.LastMessage().find(kSecret), std::string::npos);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find(kSecret), std::string::npos);
  EXPECT_EQ(err.find(kSecret), std::string::npos);
  EXPECT_GT(reports.Count(), 0);
}

}  // namespace
}  // namespace morvenda::document
