// An opened PDF file: header, cross-reference table, decryption, catalog with
// its pages, and outline, loaded once when it is constructed.
#pragma once

#include <cstdio>
#include <memory>

#include "engine/document/byte_string.h"
#include "engine/document/document_catalog.h"
#include "engine/document/outline.h"
#include "engine/document/pdf_page.h"
#include "engine/document/xref_table.h"

namespace morvenda::document {

class SourceStream;

// Why a document did not open; the numbers are compared by the front end.
enum class DocumentError : int {
  None = 0,
  OpenFailed = 1,   // the file could not be opened
  BadCatalog = 2,   // the catalog or page tree could not be read
  BadXref = 3,      // the cross-reference table could be neither read nor rebuilt
  BadPassword = 4,  // passwords refused, or a security handler we do not know
};

// One opened document. It is read-only once constructed; one that failed to
// open still must be deleted by its owner.
class PdfDocument {
 public:
  // Opens fileName (taken over) and loads it. The passwords stay the
  // caller's and may be null; reserved is kept and not used.
  PdfDocument(ByteString* fileName, const ByteString* ownerPassword, const ByteString* userPassword,
              void* reserved = nullptr);
  // Loads a document from a source the caller built (a memory block, for
  // instance); the document takes over source, whose storage must outlive it.
  PdfDocument(std::unique_ptr<SourceStream> source, const ByteString* ownerPassword,
              const ByteString* userPassword);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  bool IsOk() const { return ok_; }
  DocumentError Error() const { return error_; }
  int ErrorCode() const { return static_cast<int>(error_); }
  // Null for a document loaded from a source.
  const ByteString* FileName() const { return fileName_.get(); }
  // From the header; 0 when it has none.
  double PdfVersion() const { return version_; }
  // Each of these is null when loading stopped before it was built.
  XrefTable* Xref() const { return xref_.get(); }
  DocumentCatalog* Catalog() const { return catalog_.get(); }
  BookmarkTree* Bookmarks() const { return bookmarks_.get(); }
  SourceStream* Source() const { return source_.get(); }
  // 0 when the document did not open.
  int PageCount() const;
  // Page number from 1 to PageCount(); null outside.
  PdfPage* GetPage(int number) const;

  // Draws page number (1 to PageCount(), the caller checks) on the device
  // through the page's own drawing, with the catalog for its links.
  void DrawPage(content::OutputDevice* device, int pageNumber, double hResolution,
                double vResolution, int rotate, bool useMediaBox, bool crop, bool printing,
                content::AbortCheck abortCheck, void* abortData);

  // The signature must start within this many bytes of the file's start.
  static constexpr int kHeaderSearchLength = 1024;

 private:
  // Tries the name, then its last component in lower and in upper case.
  FILE* OpenFileWithCaseRetries();
  bool LoadStructure(const ByteString* ownerPassword, const ByteString* userPassword);
  void ReadHeader();
  bool SetUpDecryption(const ByteString* ownerPassword, const ByteString* userPassword);

  std::unique_ptr<ByteString> fileName_;
  FILE* file_ = nullptr;  // owned: closed by the destructor
  std::unique_ptr<SourceStream> source_;
  double version_ = 0;
  std::unique_ptr<XrefTable> xref_;
  std::unique_ptr<DocumentCatalog> catalog_;
  std::unique_ptr<BookmarkTree> bookmarks_;
  void* reserved_ = nullptr;
  bool ok_ = false;
  DocumentError error_ = DocumentError::None;
};

// A new heap copy of string (the value model copies String payloads with it).
ByteString* DuplicateByteString(const ByteString& string);

}  // namespace morvenda::document
