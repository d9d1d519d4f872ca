// Every file of the shared corpus that an independent reader counts pages in
// opens here and reports the same page count.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/pdf_document.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

struct ManifestEntry {
  std::string file;
  int pages = 0;
};

std::vector<ManifestEntry> ReadManifest() {
  std::vector<ManifestEntry> entries;
  std::ifstream in(testing::CorpusDir() + "/pdfjs/MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ManifestEntry entry;
    std::string pages;
    if (!std::getline(fields, entry.file, '\t') || !std::getline(fields, pages, '\t')) continue;
    entry.pages = std::stoi(pages);
    entries.push_back(entry);
  }
  return entries;
}

// Files counted by the independent reader that do not open here, each with
// the error code it gives and why.
struct KnownFailure {
  const char* file;
  int errorCode;
};
const KnownFailure kKnownFailures[] = {
    // AES-256 (V 5, R 6) encryption with an empty user password: a security
    // handler revision the standard handler here does not cover, so the
    // file fails as BadPassword.
    {"empty_protected.pdf", 4},
    {"secHandler.pdf", 4},
};

bool IsKnownFailure(const std::string& file) {
  for (const KnownFailure& failure : kKnownFailures) {
    if (file == failure.file) return true;
  }
  return false;
}

TEST(PdfDocumentCorpusTest, EveryCountedFileOpensWithItsPageCount) {
  const std::vector<ManifestEntry> entries = ReadManifest();
  ASSERT_GT(entries.size(), 50u) << "manifest not found under " << testing::CorpusDir();
  int checked = 0;
  for (const ManifestEntry& entry : entries) {
    if (entry.pages < 1 || IsKnownFailure(entry.file)) continue;
    SCOPED_TRACE(entry.file);
    const std::string path = testing::CorpusDir() + "/pdfjs/" + entry.file;
    PdfDocument document(new ByteString(path.c_str()), nullptr, nullptr);
    EXPECT_TRUE(document.IsOk()) << "error " << document.ErrorCode();
    EXPECT_EQ(document.PageCount(), entry.pages);
    ++checked;
  }
  EXPECT_GT(checked, 50);
}

// The known failures fail cleanly, with their error code.
TEST(PdfDocumentCorpusTest, KnownFailuresFailCleanly) {
  for (const KnownFailure& failure : kKnownFailures) {
    SCOPED_TRACE(failure.file);
    const std::string path = testing::CorpusDir() + "/pdfjs/" + failure.file;
    PdfDocument document(new ByteString(path.c_str()), nullptr, nullptr);
    EXPECT_FALSE(document.IsOk());
    EXPECT_EQ(document.ErrorCode(), failure.errorCode);
    EXPECT_EQ(document.PageCount(), 0);
  }
}

// Files the independent reader could not count, or that need a password,
// may fail, but only with an error code.
TEST(PdfDocumentCorpusTest, UncountedFilesOpenOrFailCleanly) {
  for (const ManifestEntry& entry : ReadManifest()) {
    if (entry.pages >= 1) continue;
    SCOPED_TRACE(entry.file);
    const std::string path = testing::CorpusDir() + "/pdfjs/" + entry.file;
    PdfDocument document(new ByteString(path.c_str()), nullptr, nullptr);
    EXPECT_EQ(document.IsOk(), document.ErrorCode() == 0);
  }
}

// Every object of every corpus file loads, and every stream among them
// decodes through its filter chain to its end (bounded, for decoders that
// could run on).
TEST(PdfDocumentCorpusTest, EveryStreamDecodes) {
  constexpr int64_t kMaxBytesPerStream = 64 << 20;
  int streams = 0;
  for (const std::string& path : testing::CorpusPdfFiles()) {
    SCOPED_TRACE(path);
    PdfDocument document(new ByteString(path.c_str()), nullptr, nullptr);
    XrefTable* xref = document.Xref();
    if (!xref || !xref->IsOk()) continue;
    for (int number = 0; number < xref->SlotCount(); ++number) {
      const XrefSlot* slot = xref->SlotAt(number);
      if (slot->kind == XrefSlotKind::Free) continue;
      PdfValue object;
      xref->LoadObject(number, slot->kind == XrefSlotKind::InFile ? slot->generation : 0, &object);
      if (!object.IsStream()) continue;
      ByteStream* stream = object.GetStream();
      stream->Rewind();
      int64_t length = 0;
      while (length < kMaxBytesPerStream && stream->ReadByte() >= 0) ++length;
      stream->StopReading();
      EXPECT_LT(length, kMaxBytesPerStream) << "object " << number;
      ++streams;
    }
  }
  EXPECT_GT(streams, 500);
}

}  // namespace
}  // namespace morvenda::document
