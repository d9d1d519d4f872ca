// Cross-reference table: classic and stream sections, hybrids, updates,
// rebuilding damaged files, and the guards against hostile sizes and cycles.
// Fixtures come from tests/fixtures/xref/make_xref_fixtures.py.
#include "engine/document/xref_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/file_source.h"
#include "engine/document/memory_source.h"
#include "engine/document/tokenizer.h"
#include "engine/document/value.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using morvenda::testing::FixturePath;
using morvenda::testing::ReadWholeFile;

std::string XrefFixture(const std::string& name) { return FixturePath("xref/" + name); }

// A table over a fixture file, read through the file source as a document
// would; counts the error reports made while it was built.
struct OpenedTable {
  // The observer lives only as long as this constructor, so reports and lastReport cover the
  // building of the table and not the loads a test makes later. A missing fixture is noted with
  // EXPECT because gtest's fatal assertions return from a void function and cannot stand in a
  // constructor.
  explicit OpenedTable(const std::string& name) {
    file = std::fopen(XrefFixture(name).c_str(), "rb");
    EXPECT_NE(file, nullptr) << name;
    ErrorReportObserver observer;
    source = std::make_unique<FileSource>(file, 0, false, 0, nullptr);
    xref = std::make_unique<XrefTable>(source.get());
    reports = observer.Count();
    lastReport = observer.LastMessage();
  }
  // The table reads through a raw pointer to the source, and the source reads the FILE, so they go
  // in that order. Left to the implicit member destruction, both would still be alive when fclose
  // runs, because members are destroyed after this body.
  ~OpenedTable() {
    xref.reset();
    source.reset();
    if (file != nullptr) std::fclose(file);
  }

  FILE* file = nullptr;
  std::unique_ptr<FileSource> source;
  std::unique_ptr<XrefTable> xref;
  int reports = 0;
  std::string lastReport;
};

std::string StringOf(const PdfValue& value) {
  // The length is passed explicitly, so a string with zero bytes inside is compared in full. The
  // marker text for other types makes a mismatch readable in the test output instead of looking
  // like an empty string.
  return value.IsString() ? std::string(value.GetString()->Data(), value.GetString()->Length())
                          : std::string("<not a string>");
}

// The String under key of the dictionary that object number holds.
std::string DictString(XrefTable* xref, int number, const char* key) {
  PdfValue object, entry;
  xref->LoadObject(number, 0, &object);
  if (!object.IsDict()) return "<not a dict>";
  return StringOf(*object.GetDict()->ValueFor(key, &entry));
}

// Follows Root to the page tree and gives its Count (-1 when the way fails).
int PageCount(XrefTable* xref) {
  PdfValue root, pages, count;
  xref->LoadObject(xref->RootNumber(), xref->RootGeneration(), &root);
  if (!root.IsDict("Catalog")) return -1;
  root.GetDict()->ValueFor("Pages", &pages);
  if (!pages.IsDict("Pages")) return -1;
  pages.GetDict()->ValueFor("Count", &count);
  // A count of 0 is a real answer for an empty page tree, and some tests below expect it, so
  // failure needs a value of its own.
  return count.IsInt() ? count.GetInt() : -1;
}

// Reads a whole stream through its filter chain.
std::string DecodeAll(const PdfValue& stream) {
  std::string out;
  ByteStream* data = stream.GetStream();
  // The stream may have been read before, so decoding starts from a rewind. ReadByte gives a
  // negative value at the end, which is why c is an int: as a char, the byte 0xFF could be taken
  // for the end.
  data->Rewind();
  for (int c; (c = data->ReadByte()) >= 0;) out.push_back(static_cast<char>(c));
  data->StopReading();
  return out;
}

// Every slot that names an object must load it.
int CountLoadable(XrefTable* xref, int* failures) {
  // A slot that names an object but loads as null is a failure. ADD_FAILURE does not stop the
  // loop, so one run lists each broken object, and the caller's test fails even if it ignores the
  // failures count.
  int loaded = 0;
  *failures = 0;
  for (int number = 0; number < xref->SlotCount(); ++number) {
    const XrefSlot* slot = xref->SlotAt(number);
    if (slot->kind == XrefSlotKind::Free) continue;
    PdfValue object;
    // Only an in-file slot supplies its own generation to the load. A packed object answers to
    // generation 0 alone, so the slot's field is not passed on for it.
    int generation = slot->kind == XrefSlotKind::InFile ? slot->generation : 0;
    xref->LoadObject(number, generation, &object);
    if (object.IsNull()) {
      ++*failures;
      ADD_FAILURE() << "object " << number << " does not load";
    } else {
      ++loaded;
    }
  }
  return loaded;
}

TEST(XrefTableTest, ClassicTableLoadsEveryObject) {
  OpenedTable t("classic.pdf");
  ASSERT_TRUE(t.xref->IsOk());
  EXPECT_EQ(t.xref->ErrorCode(), 0);
  EXPECT_EQ(t.reports, 0);
  PdfValue size;
  t.xref->TrailerDict()->ValueFor("Size", &size);
  ASSERT_TRUE(size.IsInt());
  int failures = 0;
  // Size counts slot 0 too, the head of the free list, which holds no object. A Size of 10 would
  // therefore mean 9 objects to load.
  EXPECT_EQ(CountLoadable(t.xref.get(), &failures), size.GetInt() - 1);
  EXPECT_EQ(PageCount(t.xref.get()), 3);
  // The trailer's entries resolve through the table.
  PdfValue info;
  t.xref->TrailerDict()->ValueFor("Info", &info);
  EXPECT_TRUE(info.IsDict());
}

TEST(XrefTableTest, ObjectStreamsWithPredictedXrefStream) {
  OpenedTable t("objstm.pdf");
  ASSERT_TRUE(t.xref->IsOk());
  EXPECT_EQ(t.reports, 0) << t.lastReport;
  int packed = 0;
  for (int n = 0; n < t.xref->SlotCount(); ++n) {
    // The comparison adds 1 for a packed slot and 0 for the others.
    packed += t.xref->SlotAt(n)->kind == XrefSlotKind::Packed;
  }
  EXPECT_EQ(packed, 8);  // qpdf packs every non-stream object but the first
  int failures = 0;
  // The total takes in both kinds of slot: the 8 packed objects counted above and 5 more read
  // directly from the file.
  EXPECT_EQ(CountLoadable(t.xref.get(), &failures), 13);
  EXPECT_EQ(PageCount(t.xref.get()), 3);

  // Pages come out of the object stream; packed objects have generation 0 only.
  PdfValue root, pages, kids, page;
  t.xref->LoadObject(t.xref->RootNumber(), 0, &root);
  root.GetDict()->ValueFor("Pages", &pages);
  // The Raw accessors leave references unresolved. The test needs the object numbers themselves,
  // to look up their slots and to ask for each page under a right and a wrong generation; ValueFor
  // and ValueAt would hand back the loaded objects.
  pages.GetDict()->RawValueFor("Kids", &kids);
  ASSERT_TRUE(kids.IsArray());
  ASSERT_EQ(kids.GetArray()->Length(), 3);
  for (int i = 0; i < 3; ++i) {
    PdfValue ref, loaded, wrongGeneration;
    kids.GetArray()->RawValueAt(i, &ref);
    ASSERT_TRUE(ref.IsRef());
    EXPECT_EQ(t.xref->SlotAt(ref.GetRefNumber())->kind, XrefSlotKind::Packed);
    EXPECT_TRUE(t.xref->LoadObject(ref.GetRefNumber(), 0, &loaded)->IsDict("Page"));
    EXPECT_TRUE(t.xref->LoadObject(ref.GetRefNumber(), 1, &wrongGeneration)->IsNull());
  }
}

TEST(XrefTableTest, RepackedPagesKeepTheirContent) {
  // qpdf recompresses the content streams; decoded they match the original.
  OpenedTable original("classic.pdf");
  OpenedTable repacked("objstm.pdf");
  auto contents = [](XrefTable* xref) {
    std::vector<std::string> out;
    PdfValue root, pages, kids;
    xref->LoadObject(xref->RootNumber(), 0, &root);
    root.GetDict()->ValueFor("Pages", &pages);
    pages.GetDict()->ValueFor("Kids", &kids);
    for (int i = 0; i < kids.GetArray()->Length(); ++i) {
      PdfValue page, content;
      kids.GetArray()->ValueAt(i, &page);
      page.GetDict()->ValueFor("Contents", &content);
      out.push_back(content.IsStream() ? DecodeAll(content) : "<no stream>");
    }
    return out;
  };
  std::vector<std::string> expected = contents(original.xref.get());
  // The size is asserted because the next line indexes the first element. The search for "page 1"
  // then proves that real text was decoded; without it, two files that both gave "<no stream>" for
  // each page would compare as equal.
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_NE(expected[0].find("page 1"), std::string::npos);
  EXPECT_EQ(contents(repacked.xref.get()), expected);
}

TEST(XrefTableTest, IncrementalUpdateNewerObjectWins) {
  // Both files must give the same answers without a report. The title of object 4 tells the two
  // versions apart, since fixtures without the update hold "old" there.
  for (const char* name : {"incremental.pdf", "prev_loop.pdf"}) {
    SCOPED_TRACE(name);
    OpenedTable t(name);
    ASSERT_TRUE(t.xref->IsOk());
    EXPECT_EQ(t.reports, 0) << t.lastReport;
    EXPECT_EQ(DictString(t.xref.get(), 4, "Title"), "new");
    EXPECT_EQ(PageCount(t.xref.get()), 1);
  }
}

TEST(XrefTableTest, HybridFreeInClassicStaysFree) {
  OpenedTable t("hybrid.pdf");
  ASSERT_TRUE(t.xref->IsOk());
  EXPECT_EQ(t.reports, 0) << t.lastReport;
  // The slot and the load are checked separately: the first shows what the table recorded, the
  // second that a load respects it. Slot 6 then shows that entries from the stream section are
  // still taken in where the classic one does not stand in the way.
  EXPECT_EQ(t.xref->SlotAt(4)->kind, XrefSlotKind::Free);
  PdfValue four;
  EXPECT_TRUE(t.xref->LoadObject(4, 0, &four)->IsNull());
  EXPECT_EQ(t.xref->SlotAt(6)->kind, XrefSlotKind::Packed);
  EXPECT_EQ(DictString(t.xref.get(), 6, "Kind"), "packed six");
  EXPECT_EQ(PageCount(t.xref.get()), 1);
}

TEST(XrefTableTest, SubsectionFromOneWithFreeHeadIsReadFromZero) {
  OpenedTable t("renumbered.pdf");
  ASSERT_TRUE(t.xref->IsOk());
  EXPECT_EQ(t.reports, 0) << t.lastReport;
  EXPECT_EQ(t.xref->SlotAt(0)->kind, XrefSlotKind::Free);
  // Generation 65535 marks the head of the free list, which belongs in slot 0. If the section were
  // numbered from 1 as its header says, each entry would sit one slot too high, and object 4 would
  // not be found where the title check below looks for it.
  EXPECT_EQ(t.xref->SlotAt(0)->generation, 65535);
  EXPECT_EQ(PageCount(t.xref.get()), 1);
  EXPECT_EQ(DictString(t.xref.get(), 4, "Title"), "old");
}

TEST(XrefTableTest, StreamSectionFieldWidths) {
  struct Case {
    const char* file;
    int slotCount;
    int firstInFile;
  };
  // W [0 2 1] has no type field: every entry is in the file. W [1 2 1] with
  // no Index reads Size entries from object 0.
  for (const Case& c : {Case{"w021.pdf", 5, 1}, Case{"w121.pdf", 6, 1}}) {
    SCOPED_TRACE(c.file);
    OpenedTable t(c.file);
    ASSERT_TRUE(t.xref->IsOk());
    EXPECT_EQ(t.reports, 0) << t.lastReport;
    EXPECT_EQ(t.xref->SlotCount(), c.slotCount);
    // Slots 1 to 4 are common to both files. The slot count of 6 for w121.pdf leaves room for
    // object 5, which is loaded as a stream after the loop.
    for (int n = c.firstInFile; n <= 4; ++n) {
      EXPECT_EQ(t.xref->SlotAt(n)->kind, XrefSlotKind::InFile) << n;
    }
    EXPECT_EQ(PageCount(t.xref.get()), 1);
    EXPECT_EQ(DictString(t.xref.get(), 4, "Title"), "old");
  }
  OpenedTable w121("w121.pdf");
  EXPECT_EQ(w121.xref->SlotAt(0)->kind, XrefSlotKind::Free);
  PdfValue self;
  EXPECT_TRUE(w121.xref->LoadObject(5, 0, &self)->IsStream());
}

TEST(XrefTableTest, DamagedFilesAreRebuilt) {
  struct Case {
    const char* file;
    bool opens;
  };
  for (const Case& c :
       {Case{"damage_startxref_digits.pdf", true}, Case{"damage_no_startxref.pdf", true},
        Case{"damage_shifted.pdf", true}, Case{"damage_no_trailer.pdf", true},
        Case{"damage_no_trailer_no_catalog.pdf", false}}) {
    SCOPED_TRACE(c.file);
    OpenedTable t(c.file);
    // For the files that open, only a lower bound is set on the reports; the file that cannot be
    // opened is held to exactly two below.
    EXPECT_GE(t.reports, 1);
    EXPECT_EQ(t.xref->IsOk(), c.opens);
    if (c.opens) {
      EXPECT_EQ(t.xref->ErrorCode(), 0);
      EXPECT_EQ(PageCount(t.xref.get()), 3);
      int failures = 0;
      CountLoadable(t.xref.get(), &failures);
      EXPECT_EQ(failures, 0);
    } else {
      EXPECT_EQ(t.xref->ErrorCode(), 3);
      EXPECT_EQ(t.reports, 2);  // the rebuild and its failure
    }
  }
}

TEST(XrefTableTest, RebuildRecordsStreamEnds) {
  OpenedTable t("damage_no_startxref.pdf");
  ASSERT_TRUE(t.xref->IsOk());
  std::string bytes = ReadWholeFile(XrefFixture("damage_no_startxref.pdf"));
  std::vector<int64_t> ends;
  for (size_t at = bytes.find("\nendstream"); at != std::string::npos;
       at = bytes.find("\nendstream", at + 1)) {
    // The match starts at the newline, so at + 1 is the offset of the "e" of endstream, which is
    // the position the table is expected to record.
    ends.push_back(static_cast<int64_t>(at + 1));
  }
  ASSERT_EQ(ends.size(), 3u);
  int64_t found = -1;
  // FindStreamEnd gives the first recorded end at or after the position asked for. From 0 it finds
  // ends[0], one byte past that it moves on to ends[1], at ends[2] it returns that same offset,
  // and one byte further nothing is left.
  ASSERT_TRUE(t.xref->FindStreamEnd(0, &found));
  EXPECT_EQ(found, ends[0]);
  ASSERT_TRUE(t.xref->FindStreamEnd(ends[0] + 1, &found));
  EXPECT_EQ(found, ends[1]);
  ASSERT_TRUE(t.xref->FindStreamEnd(ends[2], &found));
  EXPECT_EQ(found, ends[2]);
  EXPECT_FALSE(t.xref->FindStreamEnd(ends[2] + 1, &found));

  OpenedTable intact("classic.pdf");
  // Stream ends are recorded by a rebuild. A table read from its intact section has none, so even
  // a search from 0 fails.
  EXPECT_FALSE(intact.xref->FindStreamEnd(0, &found));
}

// Thousands of trailer lines whose dictionaries never close, in a file whose
// startxref is bad: each is read only up to the next trailer line, so the
// rebuild reads the file a bounded number of times, not once per line.
TEST(XrefTableTest, UnclosedTrailersAreReadToTheNextLine) {
  const std::string objects =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
  for (const char* line :
       {"trailer << /Size 3 /Root 1 0 R /Info [\n", "trailer << /Size 3 /Root 1 0 R /Info (\n"}) {
    SCOPED_TRACE(line);
    std::string bytes = objects;
    for (int i = 0; i < 2000; ++i) bytes += line;
    // The offset lies far beyond the end of the text, so no section can be read there and the
    // table has to be rebuilt.
    bytes += "startxref\n999999999\n%%EOF\n";
    MemorySource source(bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr);
    // The counter keeps running for the whole thread, so the cost of one table is the difference
    // between two readings. Reading each of the 2000 trailers to the end of the file would come to
    // about 1000 times its size, far over the limit of 4.
    const int64_t before = Tokenizer::BytesReadOnThisThread();
    XrefTable xref(&source);
    const int64_t read = Tokenizer::BytesReadOnThisThread() - before;
    ASSERT_TRUE(xref.IsOk());
    EXPECT_EQ(xref.RootNumber(), 1);
    EXPECT_EQ(PageCount(&xref), 0);
    EXPECT_LT(read, 4 * static_cast<int64_t>(bytes.size()));
  }
}

// A long chain of sections whose trailers never close: each trailer ends
// at its startxref, so the chain is read in proportion to the file.
TEST(XrefTableTest, UnclosedSectionTrailersEndAtStartxref) {
  std::string bytes =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
  const size_t first = bytes.size();
  bytes +=
      "xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n"
      "trailer << /Size 3 /Root 1 0 R [\nstartxref\n0\n";
  size_t previous = first;
  for (int i = 0; i < 2000; ++i) {
    const size_t at = bytes.size();
    // Each section has an empty subsection and points to the one before it through Prev. Only the
    // first section lists objects, so the table must follow the whole chain of 2000 links to find
    // the catalog.
    bytes += "xref\n0 0\ntrailer << /Size 3 /Root 1 0 R /Prev " + std::to_string(previous) +
             " [\nstartxref\n" + std::to_string(previous) + "\n";
    previous = at;
  }
  bytes += "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
  ASSERT_EQ(bytes.find("1 0 obj"), 9u);
  ASSERT_EQ(bytes.find("2 0 obj"), 58u);
  MemorySource source(bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr);
  ErrorReportObserver observer;
  const int64_t before = Tokenizer::BytesReadOnThisThread();
  XrefTable xref(&source);
  const int64_t read = Tokenizer::BytesReadOnThisThread() - before;
  ASSERT_TRUE(xref.IsOk());
  EXPECT_EQ(PageCount(&xref), 0);
  // A rebuild would find the same objects by scanning and hide a chain that was not followed, so a
  // report of one fails the test. Other reports are allowed.
  EXPECT_EQ(observer.LastMessage().find("reconstruct"), std::string::npos);
  EXPECT_LT(read, 4 * static_cast<int64_t>(bytes.size()));
}

// A damaged file without any trailer opens through the last object that says
// it is the catalog; without such an object the rebuild fails.
TEST(XrefTableTest, WithoutTrailerTheLastCatalogIsTheRoot) {
  const std::string bytes =
      "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
      "3 0 obj << /Type /Pages /Kids [] /Count 7 >> endobj\n"
      "4 0 obj << /Type /Catalog /Pages 3 0 R >> endobj\n"
      "5 0 obj << /Type /Font >> endobj\n%%EOF\n";
  MemorySource source(bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr);
  XrefTable xref(&source);
  ASSERT_TRUE(xref.IsOk());
  EXPECT_EQ(xref.RootNumber(), 4);
  EXPECT_EQ(xref.RootGeneration(), 0);
  // The two page trees differ in their Count, so 7 proves that object 4 was followed; object 1
  // would lead to 0. The font after the catalog shows that the type decides, not the position at
  // the end of the file.
  EXPECT_EQ(PageCount(&xref), 7);
}

TEST(XrefTableTest, StartxrefUsesTenDigits) {
  OpenedTable t("startxref_11_digits.pdf");
  ASSERT_TRUE(t.xref->IsOk());
  EXPECT_EQ(t.reports, 0) << t.lastReport;
  std::string bytes = ReadWholeFile(XrefFixture("startxref_11_digits.pdf"));
  // The text "startxref\n" also ends in "xref\n", so this relies on find giving the first match,
  // the keyword that opens the table. With no report made, the offset comes from startxref and not
  // from a rebuild.
  EXPECT_EQ(t.xref->LastSectionOffset(), static_cast<int64_t>(bytes.find("xref\n")));
}

TEST(XrefTableTest, OffsetsCountFromTheShiftedStart) {
  std::string bytes = std::string(300, '0') + ReadWholeFile(XrefFixture("classic.pdf"));
  MemorySource source(bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr);
  // The shift must come before the table is made, because the constructor already reads the
  // sections. The offsets inside the file still count from its own header, 300 bytes into the
  // buffer; the absence of reports shows they were used as they stand.
  source.ShiftStart(300);
  ErrorReportObserver observer;
  XrefTable xref(&source);
  ASSERT_TRUE(xref.IsOk());
  EXPECT_EQ(observer.Count(), 0);
  EXPECT_EQ(PageCount(&xref), 3);
}

TEST(XrefTableTest, HostileSectionsEndOrAreRebuilt) {
  struct Case {
    const char* file;
    bool rebuilt;
  };
  for (const Case& c : {Case{"prev_self.pdf", false}, Case{"xrefstm_self.pdf", false},
                        Case{"huge_subsection.pdf", true}, Case{"huge_count.pdf", true},
                        Case{"huge_object_number.pdf", true}}) {
    SCOPED_TRACE(c.file);
    OpenedTable t(c.file);
    ASSERT_TRUE(t.xref->IsOk());
    // This checks both directions: the self-referring files must end without any report, and the
    // oversized ones must produce at least one.
    EXPECT_EQ(t.reports > 0, c.rebuilt) << t.lastReport;
    EXPECT_LE(t.xref->SlotCount(), XrefTable::kMaxSlots);
    EXPECT_EQ(PageCount(t.xref.get()), 1);
    EXPECT_EQ(DictString(t.xref.get(), 4, "Title"), "old");
  }
}

TEST(XrefTableTest, LoadsThatCannotSucceedGiveNull) {
  OpenedTable t("packed_faults.pdf");
  ASSERT_TRUE(t.xref->IsOk());
  EXPECT_EQ(t.reports, 0) << t.lastReport;
  struct Case {
    int number;
    int generation;
    const char* why;
  };
  // SlotCount is the first number past the end, so it tests the exact bound, while 2000000000
  // still fits an int but would reach far outside the table if used as an index.
  for (const Case& c : {
           Case{6, 0, "object stream with N 1000001"},
           Case{8, 0, "object stream whose Length is packed inside itself"},
           Case{9, 0, "the Length object itself"},
           Case{11, 1, "packed object asked with generation 1"},
           Case{12, 0, "stream whose Length is its own object"},
           Case{1, 1, "generation mismatch"},
           Case{-1, 0, "negative number"},
           Case{t.xref->SlotCount(), 0, "number past the table"},
           Case{2000000000, 0, "number far past the table"},
       }) {
    PdfValue object;
    EXPECT_TRUE(t.xref->LoadObject(c.number, c.generation, &object)->IsNull()) << c.why;
  }
  // The failed loads must not harm the table: the page tree still resolves after them.
  EXPECT_EQ(PageCount(t.xref.get()), 1);
}

TEST(XrefTableTest, ObjectsOfTwoObjectStreamsReadInTurn) {
  OpenedTable t("packed_faults.pdf");
  ASSERT_TRUE(t.xref->IsOk());
  // Each round moves from one object stream to the other with a failing load in between, and later
  // rounds ask for the same objects again. Anything the table keeps from the last stream it read
  // must not leak into the next answer.
  for (int round = 0; round < 3; ++round) {
    PdfValue eleven, fourteen, failing;
    EXPECT_EQ(StringOf(*t.xref->LoadObject(11, 0, &eleven)), "eleven");
    EXPECT_TRUE(t.xref->LoadObject(8, 0, &failing)->IsNull());
    EXPECT_EQ(StringOf(*t.xref->LoadObject(14, 0, &fourteen)), "fourteen");
  }
}

// Objects 1..count, each a stream whose Length is the next object; the last
// Length is an Integer. Loading object 1 nests every load in the previous one.
std::string LengthChainFile(int count) {
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (int n = 1; n <= count; ++n) {
    offsets.push_back(out.size());
    // With a count of 3 the Lengths are "2 0 R", "3 0 R" and "3". The plain 3 fits the data "abc",
    // so the last object can be loaded alone.
    std::string length = n < count ? std::to_string(n + 1) + " 0 R" : "3";
    out += std::to_string(n) + " 0 obj\n<< /Length " + length +
           " >>\nstream\nabc\nendstream\nendobj\n";
  }
  size_t xref = out.size();
  out += "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (size_t offset : offsets) {
    // A classic entry has a fixed width of 20 bytes: ten digits, a space, five digits, a space,
    // the letter, and a space with a newline. Readers may find entries by that width, so the
    // offset must be zero-padded.
    std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", offset);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(count + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

TEST(XrefTableTest, DeeplyNestedLoadsStopWithoutOverflow) {
  // Far deeper than the stack could take if every level recursed.
  constexpr int kCount = 20000;
  std::string bytes = LengthChainFile(kCount);
  MemorySource source(bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr);
  XrefTable xref(&source);
  ASSERT_TRUE(xref.IsOk());
  PdfValue first, last, nearLast;
  EXPECT_TRUE(xref.LoadObject(1, 0, &first)->IsNull());
  // The last object loads right after the deep chain was given up, so the refusal is not
  // remembered against objects further down the chain.
  EXPECT_TRUE(xref.LoadObject(kCount, 0, &last)->IsStream());
  // Two levels: the Length of kCount - 1 is the stream kCount, not a number.
  EXPECT_TRUE(xref.LoadObject(kCount - 1, 0, &nearLast)->IsNull());
}

TEST(XrefTableTest, DecryptionStateKeepsAtMostSixteenKeyBytes) {
  OpenedTable t("classic.pdf");
  EXPECT_FALSE(t.xref->IsEncrypted());
  EXPECT_EQ(t.xref->PermissionBits(), 0xFFFC);
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i + 1);
  t.xref->SetDecryption(-4, true, key, 32, 4, CipherKind::Aes128);
  EXPECT_TRUE(t.xref->IsEncrypted());
  EXPECT_EQ(t.xref->PermissionBits(), -4);
  EXPECT_TRUE(t.xref->OwnerFlag());
  EXPECT_EQ(t.xref->KeyLength(), 16);
  // The key bytes run from 1 to 32, so 16 at index 15 shows that the first half was kept; the
  // second half would have 32 there.
  EXPECT_EQ(t.xref->FileKey()[15], 16);
  EXPECT_EQ(t.xref->CipherInUse(), CipherKind::Aes128);
}

}  // namespace
}  // namespace morvenda::document
