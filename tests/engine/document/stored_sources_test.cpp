// Stored sources: ranges of a file, of a memory block and of another stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/document/embedded_source.h"
#include "engine/document/error_report.h"
#include "engine/document/file_source.h"
#include "engine/document/memory_source.h"

namespace morvenda::document {
namespace {

// Byte i of the test data: distinct enough that a byte read from the wrong
// offset shows.
char Pattern(int64_t i) { return static_cast<char>((i * 7 + i / 256) & 0xFF); }

std::string PatternBytes(int64_t size) {
  std::string bytes;
  for (int64_t i = 0; i < size; ++i) bytes.push_back(Pattern(i));
  return bytes;
}

std::string ReadAll(ByteStream* stream) {
  std::string out;
  for (int c; (c = stream->ReadByte()) != -1;) out.push_back(static_cast<char>(c));
  return out;
}

// A temporary file holding size pattern bytes, closed (and removed) at the end.
class PatternFile : public ::testing::Test {
 protected:
  void Make(int64_t size) {
    file_ = std::tmpfile();
    ASSERT_NE(file_, nullptr);
    std::string bytes = PatternBytes(size);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file_), bytes.size());
    std::fflush(file_);
  }
  void TearDown() override {
    if (file_ != nullptr) std::fclose(file_);
  }
  FILE* file_ = nullptr;
};

TEST_F(PatternFile, LimitedRangesReadExactlyTheirBytes) {
  Make(1000);
  struct Case {
    int64_t start;
    bool limited;
    int64_t length;
    int64_t expectedLength;
  } cases[] = {
      {0, true, 0, 0},        // nothing at all
      {0, true, 266, 266},    // ends 10 bytes into the second window
      {300, true, 10, 10},    // inside one window
      {250, true, 20, 20},    // across a window boundary
      {900, true, 500, 100},  // past the end of the file
      {0, false, 0, 1000},    // unlimited: to the end
      {1200, false, 0, 0},    // starting beyond the end
  };
  for (const Case& c : cases) {
    FileSource source(file_, c.start, c.limited, c.length, nullptr);
    EXPECT_EQ(source.ReportKind(), StreamKind::File);
    source.Rewind();
    EXPECT_EQ(source.Tell(), c.start);
    std::string got = ReadAll(&source);
    EXPECT_EQ(got.size(), static_cast<size_t>(c.expectedLength)) << c.start << "+" << c.length;
    EXPECT_EQ(got, PatternBytes(c.start + c.expectedLength).substr(c.start));
    EXPECT_EQ(source.ReadByte(), -1);
    EXPECT_EQ(source.PeekByte(), -1);
    source.StopReading();
  }
}

// Reads the rest of stream in ReadBlock calls of chunk bytes, with one
// ReadByte between them, so that runs and single bytes alternate.
std::string ReadInChunks(ByteStream* stream, size_t chunk) {
  std::string out;
  std::vector<uint8_t> buffer(chunk);
  for (;;) {
    const size_t got = stream->ReadBlock(buffer.data(), chunk);
    out.append(reinterpret_cast<const char*>(buffer.data()), got);
    if (got < chunk) {
      EXPECT_EQ(stream->ReadBlock(buffer.data(), chunk), 0u);
      EXPECT_EQ(stream->ReadByte(), -1);
      return out;
    }
    const int c = stream->ReadByte();
    if (c < 0) return out;
    out.push_back(static_cast<char>(c));
  }
}

// The file's windows grow from 512 bytes to 64 KiB, so a 300000-byte range
// crosses windows of every size; the chunk sizes fall on both sides of them.
TEST_F(PatternFile, ReadBlockGivesTheBytesOfReadByte) {
  Make(300000);
  const std::string all = PatternBytes(300000);
  struct Case {
    int64_t start;
    bool limited;
    int64_t length;
  } ranges[] = {{0, false, 0}, {1000, true, 250000}, {299990, true, 100}, {5, true, 3}};
  for (const Case& r : ranges) {
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{511}, size_t{513}, size_t{70000},
                         size_t{400000}}) {
      FileSource source(file_, r.start, r.limited, r.length, nullptr);
      source.Rewind();
      const int64_t end = r.limited ? std::min<int64_t>(r.start + r.length, 300000) : 300000;
      EXPECT_EQ(ReadInChunks(&source, chunk), all.substr(r.start, end - r.start))
          << r.start << "+" << r.length << " in " << chunk;
      EXPECT_EQ(source.Tell(), end);
      source.StopReading();
    }
  }
  // After a seek a run starts at the new place.
  FileSource source(file_, 0, false, 0, nullptr);
  source.Rewind();
  uint8_t run[1000];
  ASSERT_EQ(source.ReadBlock(run, sizeof(run)), sizeof(run));
  source.Seek(200000, 0);
  ASSERT_EQ(source.ReadBlock(run, sizeof(run)), sizeof(run));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(run), sizeof(run)), all.substr(200000, 1000));
  source.Seek(100, -1);
  EXPECT_EQ(source.ReadBlock(run, sizeof(run)), 100u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(run), 100), all.substr(299900));
  source.StopReading();
}

// A run offered is the next bytes in place; consuming part of it moves the
// position by that much, and what is left is read next whichever way.
TEST_F(PatternFile, OfferedRunsAreTheNextBytes) {
  Make(3000);
  const std::string all = PatternBytes(3000);
  FileSource source(file_, 100, true, 2500, nullptr);
  source.Rewind();
  std::string got;
  for (int turn = 0;; ++turn) {
    const uint8_t* data = nullptr;
    const size_t offered = source.PeekRun(&data);
    if (offered == 0) break;
    const size_t taken = turn % 2 == 0 ? offered : offered / 3 + 1;
    got.append(reinterpret_cast<const char*>(data), taken);
    source.ConsumeRun(taken);
    EXPECT_EQ(source.Tell(), 100 + static_cast<int64_t>(got.size()));
    const int c = source.ReadByte();
    if (c < 0) break;
    got.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(got, all.substr(100, 2500));
  EXPECT_EQ(source.ReadByte(), -1);
  source.StopReading();
}

TEST_F(PatternFile, PeekSeekAndTell) {
  Make(500);
  FileSource source(file_, 0, false, 0, nullptr);
  source.Rewind();
  EXPECT_EQ(source.PeekByte(), static_cast<unsigned char>(Pattern(0)));
  EXPECT_EQ(source.ReadByte(), static_cast<unsigned char>(Pattern(0)));
  EXPECT_EQ(source.Tell(), 1);
  struct Case {
    int64_t offset;
    int direction;
    int64_t position;
  } cases[] = {{1024, -1, 0}, {10, -1, 490}, {0, -1, 500}, {123, 0, 123}, {300, 1, 300}};
  for (const Case& c : cases) {
    source.Seek(c.offset, c.direction);
    EXPECT_EQ(source.Tell(), c.position) << c.offset << "/" << c.direction;
    int expected = c.position < 500 ? static_cast<unsigned char>(Pattern(c.position)) : -1;
    EXPECT_EQ(source.ReadByte(), expected) << c.offset << "/" << c.direction;
  }
  source.StopReading();
}

TEST_F(PatternFile, StopReadingPutsTheHandleBack) {
  Make(600);
  fseeko(file_, 123, SEEK_SET);
  {
    FileSource source(file_, 400, true, 50, nullptr);
    source.Rewind();
    ReadAll(&source);
    source.StopReading();
    EXPECT_EQ(ftello(file_), 123);
    source.Rewind();
    source.ReadByte();
    source.Rewind();  // a restarted pass still returns to the first reader's place
    source.ReadByte();
  }  // the destructor ends the pass
  EXPECT_EQ(ftello(file_), 123);
}

TEST_F(PatternFile, InterleavedSlicesReadTheirOwnBytes) {
  Make(2000);
  FileSource file(file_, 0, false, 0, nullptr);
  SourceStream* a = file.OpenSlice(100, true, 700, nullptr);
  SourceStream* b = file.OpenSlice(1000, true, 700, nullptr);
  a->Rewind();
  b->Rewind();
  std::string gotA, gotB;
  for (int i = 0; i < 700; ++i) {
    gotA.push_back(static_cast<char>(a->ReadByte()));
    gotB.push_back(static_cast<char>(b->ReadByte()));
  }
  EXPECT_EQ(a->ReadByte(), -1);
  EXPECT_EQ(b->ReadByte(), -1);
  std::string all = PatternBytes(2000);
  EXPECT_EQ(gotA, all.substr(100, 700));
  EXPECT_EQ(gotB, all.substr(1000, 700));
  b->StopReading();
  a->StopReading();
  delete a;
  delete b;
}

TEST_F(PatternFile, ShiftStartMovesTheRange) {
  Make(1000);
  FileSource source(file_, 0, false, 0, nullptr);
  source.ShiftStart(300);
  EXPECT_EQ(source.TellStart(), 300);
  EXPECT_EQ(source.Tell(), 300);
  source.Rewind();
  EXPECT_EQ(source.Tell(), 300);
  EXPECT_EQ(source.ReadByte(), static_cast<unsigned char>(Pattern(300)));
  source.StopReading();
}

// Offsets past 2 GiB and 4 GiB: a sparse file costs no disk space.
TEST_F(PatternFile, OffsetsBeyondFourGigabytes) {
  file_ = std::tmpfile();
  ASSERT_NE(file_, nullptr);
  const int64_t offset = (int64_t{1} << 32) + 1000;
  if (fseeko(file_, offset, SEEK_SET) != 0 || std::fwrite("XYZ", 1, 3, file_) != 3 ||
      std::fflush(file_) != 0) {
    GTEST_SKIP() << "no large sparse files here";
  }
  FileSource file(file_, 0, false, 0, nullptr);
  SourceStream* slice = file.OpenSlice(offset, true, 3, nullptr);
  slice->Rewind();
  EXPECT_EQ(slice->Tell(), offset);
  EXPECT_EQ(ReadAll(slice), "XYZ");
  slice->StopReading();
  delete slice;
  file.Rewind();
  file.Seek(2, -1);
  EXPECT_EQ(file.Tell(), offset + 1);
  EXPECT_EQ(file.ReadByte(), 'Y');
  file.StopReading();
}

// A file whose reads are counted: a damaged /Length or an image longer than
// its data keeps asking for bytes past the end of the file.
struct CountingFile {
  std::string bytes;
  int64_t position = 0;
  int reads = 0;
};

ssize_t CountingRead(void* cookie, char* out, size_t size) {
  auto* file = static_cast<CountingFile*>(cookie);
  ++file->reads;
  const int64_t left = static_cast<int64_t>(file->bytes.size()) - file->position;
  const size_t count = left > 0 ? std::min(size, static_cast<size_t>(left)) : 0;
  file->bytes.copy(out, count, static_cast<size_t>(std::max<int64_t>(file->position, 0)));
  file->position += static_cast<int64_t>(count);
  return static_cast<ssize_t>(count);
}

int CountingSeek(void* cookie, off64_t* offset, int whence) {
  auto* file = static_cast<CountingFile*>(cookie);
  if (whence == SEEK_SET) file->position = *offset;
  if (whence == SEEK_CUR) file->position += *offset;
  if (whence == SEEK_END) file->position = static_cast<int64_t>(file->bytes.size()) + *offset;
  *offset = file->position;
  return 0;
}

TEST(FileSource, ReadsPastTheEndOfTheFileStopAskingTheFile) {
  CountingFile counting{PatternBytes(300)};
  FILE* file = fopencookie(&counting, "r", {CountingRead, nullptr, CountingSeek, nullptr});
  ASSERT_NE(file, nullptr);
  for (bool limited : {true, false}) {
    FileSource source(file, 0, limited, int64_t{1} << 40, nullptr);
    source.Rewind();
    EXPECT_EQ(ReadAll(&source), PatternBytes(300));
    const int readsAtEnd = counting.reads;
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(source.ReadByte(), -1);
    EXPECT_LE(counting.reads - readsAtEnd, 1) << "limited " << limited;
    source.StopReading();
  }
  std::fclose(file);
}

TEST(FileSource, HandleWithoutDescriptorReadsRunsToo) {
  CountingFile counting{PatternBytes(5000)};
  FILE* file = fopencookie(&counting, "r", {CountingRead, nullptr, CountingSeek, nullptr});
  ASSERT_NE(file, nullptr);
  for (size_t chunk : {size_t{3}, size_t{600}, size_t{9000}}) {
    FileSource source(file, 100, true, 4000, nullptr);
    source.Rewind();
    EXPECT_EQ(ReadInChunks(&source, chunk), PatternBytes(4100).substr(100)) << chunk;
    source.StopReading();
  }
  std::fclose(file);
}

TEST(MemorySource, ReadBlockStopsAtTheEndOfTheRange) {
  std::string block = PatternBytes(1000);
  for (size_t chunk : {size_t{1}, size_t{64}, size_t{5000}}) {
    MemorySource source(block.data(), 10, 900, nullptr);
    source.Rewind();
    EXPECT_EQ(ReadInChunks(&source, chunk), block.substr(10, 900)) << chunk;
    source.Seek(5, -1);
    EXPECT_EQ(ReadInChunks(&source, chunk), block.substr(905, 5)) << chunk;
  }
}

TEST(MemorySource, SlicesAreCutAtTheEnd) {
  std::string block = PatternBytes(100);
  MemorySource source(block.data(), 10, 80, nullptr);  // bytes 10..89
  struct Case {
    int64_t start;
    bool limited;
    int64_t length;
    int64_t expectedStart;
    int64_t expectedLength;
  } cases[] = {
      {20, true, 30, 20, 30},
      {20, true, 500, 20, 70},         // more than remains
      {20, true, 0xFFFFFFF0, 20, 70},  // a length that would wrap a 32-bit sum
      {20, true, INT64_MAX, 20, 70},   // and one that would wrap a 64-bit sum
      {20, false, 5, 20, 70},          // unlimited takes the rest
      {95, true, 10, 90, 0},           // starting past the end
      {0, true, 5, 0, 5},              // the start is an offset in the block
  };
  for (const Case& c : cases) {
    SourceStream* slice = source.OpenSlice(c.start, c.limited, c.length, nullptr);
    EXPECT_EQ(slice->TellStart(), c.expectedStart) << c.start << "+" << c.length;
    slice->Rewind();
    EXPECT_EQ(ReadAll(slice), block.substr(c.expectedStart, c.expectedLength))
        << c.start << "+" << c.length;
    delete slice;
  }
}

TEST(MemorySource, SeekStaysInsideTheRange) {
  std::string block = PatternBytes(100);
  MemorySource source(block.data(), 10, 80, nullptr);
  EXPECT_EQ(source.ReportKind(), StreamKind::Other);
  struct Case {
    int64_t offset;
    int direction;
    int64_t position;
  } cases[] = {
      {5, -1, 85}, {80, -1, 10}, {1000, -1, 10}, {0, -1, 90}, {-5, -1, 90},
      {50, 0, 50}, {3, 0, 10},   {200, 1, 90},   {10, 0, 10},
  };
  for (const Case& c : cases) {
    source.Seek(c.offset, c.direction);
    EXPECT_EQ(source.Tell(), c.position) << c.offset << "/" << c.direction;
  }
  source.Rewind();
  EXPECT_EQ(source.Tell(), 10);
  EXPECT_EQ(source.PeekByte(), static_cast<unsigned char>(block[10]));
  source.ShiftStart(30);
  EXPECT_EQ(source.TellStart(), 40);
  EXPECT_EQ(source.Tell(), 40);
  EXPECT_EQ(ReadAll(&source), block.substr(40, 50));
}

TEST(EmbeddedSource, ReadsItsCountAndLeavesTheStreamAfterIt) {
  std::string block = PatternBytes(20);
  MemorySource below(block.data(), 0, 20, nullptr);
  below.Rewind();
  EmbeddedSource embedded(&below, nullptr, true, 5);
  EXPECT_EQ(embedded.ReportKind(), StreamKind::Other);  // the kind of the stream below
  embedded.Rewind();
  EXPECT_EQ(ReadAll(&embedded), block.substr(0, 5));
  EXPECT_EQ(embedded.PeekByte(), -1);
  EXPECT_EQ(below.Tell(), 5);
  EXPECT_EQ(below.ReadByte(), static_cast<unsigned char>(block[5]));

  EmbeddedSource unlimited(&below, nullptr, false, 0);
  EXPECT_EQ(ReadAll(&unlimited), block.substr(6));
}

TEST(EmbeddedSource, RefusesSeekSliceAndShift) {
  std::string block = PatternBytes(20);
  MemorySource below(block.data(), 0, 20, nullptr);
  below.Rewind();
  EmbeddedSource embedded(&below, nullptr, true, 5);
  ErrorReportObserver watch;
  embedded.Seek(3, 0);
  PdfValue dict;
  dict.SetNewDict(nullptr);
  EXPECT_EQ(embedded.OpenSlice(0, true, 2, &dict), nullptr);
  EXPECT_TRUE(dict.IsNone());  // handed over and released, not leaked
  EXPECT_EQ(embedded.TellStart(), 0);
  embedded.ShiftStart(2);
  EXPECT_EQ(watch.Count(), 4);
  EXPECT_EQ(below.Tell(), 0);
}

}  // namespace
}  // namespace morvenda::document
