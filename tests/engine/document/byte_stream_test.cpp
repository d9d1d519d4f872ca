// Byte streams: the line reader, the defaults of the stream family and the
// decode chain built from a stream dictionary.
#include "engine/document/byte_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"

namespace morvenda::document {
namespace {

// Holds the bytes of a TrackedSource; a base so they exist before the source.
struct OwnedBytes {
  std::string bytes;
};

// A memory source over its own copy of the bytes that counts live instances,
// so a test sees the chain deleted down to its bottom.
class TrackedSource : private OwnedBytes, public MemorySource {
 public:
  TrackedSource(const std::string& data, PdfValue* dict)
      : OwnedBytes{data}, MemorySource(bytes.data(), 0, static_cast<int64_t>(bytes.size()), dict) {
    ++alive;
  }
  ~TrackedSource() override { --alive; }
  static inline int alive = 0;
};

PdfValue IntValue(int v) {
  PdfValue value;
  value.SetInt(v);
  return value;
}
PdfValue RealValue(double v) {
  PdfValue value;
  value.SetReal(v);
  return value;
}
PdfValue NameValue(const char* text) {
  PdfValue value;
  value.SetName(text);
  return value;
}
PdfValue NullValue() {
  PdfValue value;
  value.SetNull();
  return value;
}
void Push(PdfArray*) {}
template <typename... Rest>
void Push(PdfArray* array, PdfValue item, Rest&&... rest) {
  array->PushValue(&item);
  Push(array, std::forward<Rest>(rest)...);
}
template <typename... Items>
PdfValue ArrayOf(Items&&... items) {
  PdfValue value;
  value.SetNewArray(nullptr);
  Push(value.GetArray(), std::forward<Items>(items)...);
  return value;
}
PdfValue ArrayOfNames(std::initializer_list<const char*> names, int count = 1) {
  PdfValue value;
  value.SetNewArray(nullptr);
  for (int i = 0; i < count; ++i) {
    for (const char* name : names) {
      PdfValue item = NameValue(name);
      value.GetArray()->PushValue(&item);
    }
  }
  return value;
}
void Put(PdfDict*) {}
template <typename... Rest>
void Put(PdfDict* dict, const char* key, PdfValue item, Rest&&... rest) {
  dict->AddEntry(MemDupString(key), &item);
  Put(dict, std::forward<Rest>(rest)...);
}
template <typename... Entries>
PdfValue DictOf(Entries&&... entries) {
  PdfValue value;
  value.SetNewDict(nullptr);
  Put(value.GetDict(), std::forward<Entries>(entries)...);
  return value;
}

// Reads a pass of the chain whole.
std::string ReadAll(ByteStream* stream) {
  std::string out;
  stream->Rewind();
  for (int c; (c = stream->ReadByte()) != -1;) out.push_back(static_cast<char>(c));
  stream->StopReading();
  return out;
}

std::vector<StreamKind> ChainKinds(ByteStream* top) {
  std::vector<StreamKind> kinds;
  for (ByteStream* s = top; s != nullptr; s = s->NextInChain()) kinds.push_back(s->ReportKind());
  return kinds;
}

// Builds the chain for dict over bytes, as the parser does: the source holds
// the dictionary and the chain is built from it.
ByteStream* BuildChain(const std::string& bytes, PdfValue dict) {
  TrackedSource* source = new TrackedSource(bytes, &dict);
  return source->WrapInFilters(source->FetchDict());
}

// zlib data of the rows 02 01 | 02 01 | 02 01 (PNG "Up" rows of one byte),
// made with python3: zlib.compress(bytes([2,1,2,1,2,1])).
const std::string kUpRows = std::string("\x78\x9c\x63\x62\x64\x02\x42\x00\x00\x27\x00\x0a", 12);
const std::string kUpRowsHex = "789c6362640242000027000a>";
const std::string kUnpredicted("\x02\x01\x02\x01\x02\x01", 6);
const std::string kPredicted("\x01\x02\x03", 3);

TEST(ByteStream, ReadTextLine) {
  struct Case {
    std::string bytes;
    int size;
    std::vector<std::string> lines;  // until null
  } cases[] = {
      {std::string("a\r\nb"), 64, {"a", "b"}},
      {"a\rb\nc\n", 64, {"a", "b", "c"}},
      // A full buffer ends the line; the rest, here even the LF, waits for the next call.
      {"abcdef\n", 4, {"abc", "def", ""}},
      {"\n\n", 64, {"", ""}},
      {"", 64, {}},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes.data(), 0, static_cast<int64_t>(c.bytes.size()), nullptr);
    source.Rewind();
    char buffer[64];
    std::vector<std::string> lines;
    while (source.ReadTextLine(buffer, c.size) != nullptr) lines.push_back(buffer);
    EXPECT_EQ(lines, c.lines) << c.bytes;
  }
  // Size 1 stores an empty text and reads nothing.
  MemorySource source("xy", 0, 2, nullptr);
  source.Rewind();
  char buffer[4] = {'?', '?', '?', 0};
  EXPECT_EQ(source.ReadTextLine(buffer, 1), buffer);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(source.ReadTextLine(buffer, 0), nullptr);  // no room at all: nothing written
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(source.ReadByte(), 'x');
}

TEST(ByteStream, DefaultOperationsOfTheFamily) {
  ErrorReportObserver watch;
  PdfValue dict = DictOf();
  MemorySource* source = new MemorySource("abc", 0, 3, &dict);
  EXPECT_TRUE(dict.IsNone());  // taken over by the source
  EXPECT_EQ(source->ReadRawByte(), -1);
  EXPECT_EQ(watch.Count(), 1);
  EXPECT_TRUE(source->HoldsBinary(true));
  EXPECT_FALSE(source->HoldsBinary(false));
  EXPECT_FALSE(source->EncodesOutput());
  EXPECT_EQ(source->ReservedFlag(), 0);
  EXPECT_EQ(source->NextInChain(), nullptr);
  ByteString* text = source->MakePsFilterText(2, "");
  ASSERT_NE(text, nullptr);
  delete text;

  EndOfDataFilter top(source);  // deletes the source with itself
  EXPECT_EQ(top.NextInChain(), source);
  EXPECT_EQ(top.FindSource(), source);
  EXPECT_EQ(top.FindUndecoded(), source);
  EXPECT_NE(top.FetchDict(), nullptr);
  EXPECT_EQ(top.FetchDict(), source->FetchDict());
  EXPECT_EQ(top.ReportKind(), StreamKind::Other);
  EXPECT_EQ(top.MakePsFilterText(2, ""), nullptr);
  EXPECT_FALSE(top.HoldsBinary(true));
  source->Rewind();
  source->ReadByte();
  EXPECT_EQ(top.Tell(), 1);  // a filter answers with its source's position
  top.Seek(0, 0);
  EXPECT_EQ(watch.Count(), 2);
  EXPECT_EQ(source->Tell(), 1);
  int bits = 0;
  ImageColorModel model = ImageColorModel::None;
  top.ProbeImageParams(&bits, &model);
  EXPECT_EQ(bits, 0);
  EXPECT_EQ(model, ImageColorModel::None);
  EXPECT_EQ(ReadAll(&top), "");
}

PdfValue Predictor12() { return DictOf("Predictor", IntValue(12)); }

TEST(FilterChain, DecodesByNameParametersAndKeys) {
  struct Case {
    const char* label;
    std::string data;
    PdfValue (*dict)();
    std::string expected;
  } cases[] = {
      {"no filter", "raw", [] { return DictOf(); }, "raw"},
      {"hex", "414243>", [] { return DictOf("Filter", NameValue("ASCIIHexDecode")); }, "ABC"},
      {"inline F key", "414243>", [] { return DictOf("F", NameValue("AHx")); }, "ABC"},
      {"full key wins", "414243>",
       [] { return DictOf("F", NameValue("A85"), "Filter", NameValue("AHx")); }, "ABC"},
      {"flate", kUpRows, [] { return DictOf("Filter", NameValue("FlateDecode")); }, kUnpredicted},
      {"predictor", kUpRows,
       [] { return DictOf("Filter", NameValue("Fl"), "DecodeParms", Predictor12()); }, kPredicted},
      {"inline DP key", kUpRows, [] { return DictOf("F", NameValue("Fl"), "DP", Predictor12()); },
       kPredicted},
      {"full parameter key wins", kUpRows,
       [] {
         return DictOf("Filter", NameValue("Fl"), "DP", DictOf(), "DecodeParms", Predictor12());
       },
       kPredicted},
      {"real Columns ignored", kUpRows,
       [] {
         return DictOf("Filter", NameValue("Fl"), "DecodeParms",
                       DictOf("Predictor", IntValue(12), "Columns", RealValue(1728.0)));
       },
       kPredicted},
      {"real Predictor ignored", kUpRows,
       [] {
         return DictOf("Filter", NameValue("Fl"), "DecodeParms",
                       DictOf("Predictor", RealValue(12.0)));
       },
       kUnpredicted},
      // Kept as given: a Name filter with an Array of parameters, and a filter
      // Array with a Dictionary of parameters, both take the defaults.
      {"name with parameter array", kUpRows,
       [] { return DictOf("Filter", NameValue("Fl"), "DecodeParms", ArrayOf(Predictor12())); },
       kUnpredicted},
      {"array with parameter dict", kUpRows,
       [] { return DictOf("Filter", ArrayOfNames({"Fl"}), "DecodeParms", Predictor12()); },
       kUnpredicted},
      {"parameters by index", kUpRowsHex,
       [] {
         return DictOf("Filter", ArrayOfNames({"AHx", "Fl"}), "DecodeParms",
                       ArrayOf(NullValue(), Predictor12()));
       },
       kPredicted},
      {"short parameter array", kUpRowsHex,
       [] {
         return DictOf("Filter", ArrayOfNames({"AHx", "Fl"}), "DecodeParms",
                       ArrayOf(Predictor12()));
       },
       kUnpredicted},
  };
  for (Case& c : cases) {
    ErrorReportObserver watch;
    ByteStream* top = BuildChain(c.data, c.dict());
    EXPECT_EQ(ReadAll(top), c.expected) << c.label;
    EXPECT_EQ(ReadAll(top), c.expected) << c.label << " (second pass)";
    EXPECT_EQ(watch.Count(), 0) << c.label;
    delete top;
    EXPECT_EQ(TrackedSource::alive, 0) << c.label;
  }
}

TEST(FilterChain, BadEntriesBecomeEndOfData) {
  struct Case {
    const char* label;
    PdfValue (*dict)();
    std::vector<StreamKind> kinds;
    const char* named;  // a text the one report must hold
  } cases[] = {
      {"integer in array",
       [] { return DictOf("Filter", ArrayOf(NameValue("AHx"), IntValue(5), NameValue("AHx"))); },
       {StreamKind::AsciiHex, StreamKind::Other, StreamKind::AsciiHex, StreamKind::Other},
       ""},
      {"unknown name",
       [] { return DictOf("Filter", NameValue("Foo")); },
       {StreamKind::Other, StreamKind::Other},
       "Foo"},
      {"filter of another kind",
       [] { return DictOf("Filter", IntValue(3)); },
       {StreamKind::Other},
       ""},
  };
  for (Case& c : cases) {
    ErrorReportObserver watch;
    ByteStream* top = BuildChain("414243>", c.dict());
    EXPECT_EQ(ChainKinds(top), c.kinds) << c.label;
    EXPECT_EQ(ReadAll(top), c.kinds.size() == 1 ? "414243>" : "") << c.label;
    EXPECT_EQ(watch.Count(), 1) << c.label;
    EXPECT_NE(watch.LastMessage().find(c.named), std::string::npos)
        << c.label << ": " << watch.LastMessage();
    delete top;
    EXPECT_EQ(TrackedSource::alive, 0) << c.label;
  }
}

// Each level recurses on every read and delete; a huge array must stop early.
TEST(FilterChain, LongFilterArrayIsCapped) {
  ErrorReportObserver watch;
  ByteStream* top = BuildChain("41>", DictOf("Filter", ArrayOfNames({"AHx"}, 100000)));
  std::vector<StreamKind> kinds = ChainKinds(top);
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_LE(kinds.size(), 40u);
  EXPECT_EQ(kinds.front(), StreamKind::Other);  // the cut-off end of data
  EXPECT_EQ(ReadAll(top), "");
  EXPECT_EQ(watch.Count(), 1);
  delete top;
  EXPECT_EQ(TrackedSource::alive, 0);
}

}  // namespace
}  // namespace morvenda::document
