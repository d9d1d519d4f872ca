// Opening a document: the file, its header, the cross-reference table,
// decryption, the catalog and the outline, in that order.
#include "engine/document/pdf_document.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/file_source.h"
#include "engine/document/security_handler.h"

namespace morvenda::document {

namespace {

constexpr char kSignature[] = "%PDF-";
constexpr int kSignatureLength = 5;
// The signature may start at positions 0 to 1018 of the header window.
constexpr int kSignatureSearchPositions = 1019;

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

}  // namespace

PdfDocument::PdfDocument(ByteString* fileName, const ByteString* ownerPassword,
                         const ByteString* userPassword, void* reserved)
    : fileName_(fileName), reserved_(reserved) {
  file_ = OpenFileWithCaseRetries();
  if (!file_) {
    ReportError(-1, "Couldn't open file '%s'", fileName_->Data());
    error_ = DocumentError::OpenFailed;
    return;
  }
  PdfValue noDict;
  noDict.SetNull();
  source_ = std::make_unique<FileSource>(file_, 0, false, 0, &noDict);
  ok_ = LoadStructure(ownerPassword, userPassword);
}

PdfDocument::PdfDocument(std::unique_ptr<SourceStream> source, const ByteString* ownerPassword,
                         const ByteString* userPassword)
    : source_(std::move(source)) {
  ok_ = LoadStructure(ownerPassword, userPassword);
}

PdfDocument::~PdfDocument() {
  // Everything that holds values bound to the table goes before the table,
  // and the source before the file it reads.
  bookmarks_.reset();
  catalog_.reset();
  xref_.reset();
  source_.reset();
  if (file_) std::fclose(file_);
}

FILE* PdfDocument::OpenFileWithCaseRetries() {
  const std::string name(fileName_->Data(), static_cast<size_t>(fileName_->Length()));
  if (FILE* file = std::fopen(name.c_str(), "rb")) return file;
  // Only the last component is folded: folding the directories could open
  // some other file than the one named.
  const size_t slash = name.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  for (bool upper : {false, true}) {
    std::string folded = name;
    for (size_t i = nameStart; i < folded.size(); ++i) {
      const char c = folded[i];
      if (upper && c >= 'a' && c <= 'z') folded[i] = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') folded[i] = static_cast<char>(c - 'A' + 'a');
    }
    if (folded == name) continue;
    if (FILE* file = std::fopen(folded.c_str(), "rb")) return file;
  }
  return nullptr;
}

bool PdfDocument::LoadStructure(const ByteString* ownerPassword, const ByteString* userPassword) {
  ReadHeader();

  xref_ = std::make_unique<XrefTable>(source_.get());
  if (!xref_->IsOk()) {
    ReportError(-1, "Couldn't read xref table");
    error_ = static_cast<DocumentError>(xref_->ErrorCode());
    if (error_ == DocumentError::None) error_ = DocumentError::BadXref;
    return false;
  }

  if (!SetUpDecryption(ownerPassword, userPassword)) {
    error_ = DocumentError::BadPassword;
    return false;
  }

  catalog_ = std::make_unique<DocumentCatalog>(xref_.get());
  if (!catalog_->IsOk() && !xref_->WasRebuilt()) {
    // A table that reads cleanly can still point at the wrong places; the
    // objects themselves then say where they are.
    catalog_.reset();
    if (xref_->RebuildAfterDamage()) {
      catalog_ = std::make_unique<DocumentCatalog>(xref_.get());
    }
  }
  if (!catalog_ || !catalog_->IsOk()) {
    ReportError(-1, "Couldn't read page catalog");
    error_ = DocumentError::BadCatalog;
    return false;
  }

  bookmarks_ = std::make_unique<BookmarkTree>(catalog_->Outlines(), xref_.get());
  return true;
}

void PdfDocument::ReadHeader() {
  version_ = 0;
  char header[kHeaderSearchLength + 1];
  source_->Rewind();
  for (int i = 0; i < kHeaderSearchLength; ++i) {
    const int c = source_->ReadByte();
    header[i] = static_cast<char>(c < 0 ? 0xFF : c);
  }
  header[kHeaderSearchLength] = '\0';
  source_->StopReading();

  int signatureAt = -1;
  for (int i = 0; i < kSignatureSearchPositions; ++i) {
    if (std::memcmp(header + i, kSignature, kSignatureLength) == 0) {
      signatureAt = i;
      break;
    }
  }
  if (signatureAt < 0) {
    ReportError(-1, "May not be a PDF file (continuing anyway)");
    return;
  }
  // Every offset of the file counts from the signature, so leading junk does
  // not shift them.
  source_->ShiftStart(signatureAt);

  const char* text = header + signatureAt + kSignatureLength;
  const char* end = text;
  while (end < header + kHeaderSearchLength && !IsSeparator(*end)) ++end;
  if (end == text || std::from_chars(text, end, version_).ec != std::errc()) {
    version_ = 0;
    ReportError(-1, "PDF header has no version number");
  }
}

bool PdfDocument::SetUpDecryption(const ByteString* ownerPassword, const ByteString* userPassword) {
  PdfDict* trailer = xref_->TrailerDict();
  if (!trailer) return true;
  PdfValue encrypt;
  trailer->ValueFor("Encrypt", &encrypt);
  if (!encrypt.IsDict()) return true;

  std::unique_ptr<DocSecurityHandler> handler(DocSecurityHandler::Create(this, encrypt.GetDict()));
  if (!handler) return false;
  if (!handler->CheckPasswords(ownerPassword, userPassword)) {
    // The passwords themselves never appear in a report.
    ReportError(-1, "Incorrect password");
    return false;
  }
  xref_->SetDecryption(handler->PermissionBits(), handler->OwnerPasswordMatched(),
                       handler->FileKeyBytes(), handler->KeyByteCount(), handler->CipherVersion(),
                       handler->CipherInUse());
  return true;
}

int PdfDocument::PageCount() const { return ok_ && catalog_ ? catalog_->PageCount() : 0; }

PdfPage* PdfDocument::GetPage(int number) const {
  return ok_ && catalog_ ? catalog_->GetPage(number) : nullptr;
}

void PdfDocument::DrawPage(content::OutputDevice* device, int pageNumber, double hResolution,
                           double vResolution, int rotate, bool useMediaBox, bool crop,
                           bool printing, content::AbortCheck abortCheck, void* abortData) {
  PdfPage* page = GetPage(pageNumber);
  if (!page) return;
  if (ActiveEngineSettings && ActiveEngineSettings->DebugTraceEnabled()) {
    std::printf("***** page %d *****\n", pageNumber);
  }
  page->Draw(device, hResolution, vResolution, rotate, useMediaBox, crop, printing,
             catalog_.get(), abortCheck, abortData);
}

ByteString* DuplicateByteString(const ByteString& string) { return new ByteString(string); }

}  // namespace morvenda::document
