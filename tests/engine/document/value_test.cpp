// Value model: kinds, explicit clone/share/release, container lookups and
// resolving through a cross-reference table.
#include "engine/document/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"
#include "engine/document/xref_table.h"

namespace morvenda::document {
namespace {

// A stream that counts how many of its kind are alive, to see a shared
// stream deleted exactly once.
class CountedStream : public MemorySource {
 public:
  CountedStream() : MemorySource("", 0, 0, nullptr) { ++alive; }
  ~CountedStream() override { --alive; }
  static inline int alive = 0;
};

PdfValue Int(int v) {
  PdfValue value;
  value.SetInt(v);
  return value;
}

PdfValue Name(const char* text) {
  PdfValue value;
  value.SetName(text);
  return value;
}

PdfValue String(const char* text) {
  PdfValue value;
  value.SetString(new ByteString(text));
  return value;
}

// The dictionary takes over the duplicated key and the payload of value, so callers can pass
// literals and temporaries and free nothing.
void Add(PdfDict* dict, const char* key, PdfValue value) {
  dict->AddEntry(MemDupString(key), &value);
}

TEST(PdfValue, FreshAndMovedFromValuesAreNone) {
  PdfValue fresh;
  EXPECT_TRUE(fresh.IsNone());
  PdfValue source = Name("A");
  // The move hands the text over and leaves source None, so only target has it to free.
  PdfValue target = std::move(source);
  EXPECT_TRUE(source.IsNone());
  EXPECT_TRUE(target.IsName("A"));
  target = Int(3);  // the Name is released, not leaked
  EXPECT_EQ(target.GetInt(), 3);
}

TEST(PdfValue, CloneCopiesTextsAndKeepsScalars) {
  PdfValue values[6];
  values[0].SetBool(true);
  values[1].SetInt(-7);
  values[2].SetReal(2.5);
  values[3] = String("ab");
  values[4].SetName("Type");
  values[5].SetRef(12, 3);
  for (const PdfValue& original : values) {
    PdfValue copy;
    original.Clone(&copy);
    EXPECT_EQ(copy.Kind(), original.Kind());
  }
  PdfValue copy;
  values[3].Clone(&copy);
  // Two values with the same text pointer would both free it; a String and a Name therefore get a
  // text of their own when cloned.
  EXPECT_NE(copy.GetString(), values[3].GetString());  // a new ByteString
  values[4].Clone(&copy);
  EXPECT_NE(copy.GetName(), values[4].GetName());
  EXPECT_STREQ(copy.GetName(), "Type");
  values[5].Clone(&copy);
  EXPECT_EQ(copy.GetRefNumber(), 12);
  EXPECT_EQ(copy.GetRefGeneration(), 3);
  EXPECT_DOUBLE_EQ(values[1].GetNumber(), -7.0);
  EXPECT_DOUBLE_EQ(values[2].GetNumber(), 2.5);
}

TEST(PdfValue, ReleasingTwiceFreesOnce) {
  PdfValue value = String("abc");
  // Release turns the value into None, which is what makes a second call find nothing to free.
  value.Release();
  EXPECT_TRUE(value.IsNone());
  value.Release();  // ASan reports a double free if this frees again
  EXPECT_TRUE(value.IsNone());
}

TEST(PdfValue, ClonedDictionaryOutlivesTheOriginal) {
  PdfValue original;
  original.SetNewDict(nullptr);
  Add(original.GetDict(), "Key", String("payload"));
  PdfValue clone;
  original.Clone(&clone);
  // Unlike a text, a dictionary is shared by its clones: both values hold the same object and its
  // count goes to 2. Releasing one takes it to 1 and leaves the entries in place for the other.
  EXPECT_EQ(clone.GetDict(), original.GetDict());
  EXPECT_EQ(clone.GetDict()->RefCount(), 2);
  original.Release();
  EXPECT_TRUE(original.IsNone());
  PdfValue entry;
  clone.GetDict()->ValueFor("Key", &entry);
  ASSERT_TRUE(entry.IsString());
  EXPECT_STREQ(entry.GetString()->Data(), "payload");
  EXPECT_EQ(clone.GetDict()->RefCount(), 1);
  clone.Release();  // the last reference: LSan sees no leak, ASan no double free
}

TEST(PdfValue, SharedStreamIsDeletedByTheLastRelease) {
  {
    PdfValue first;
    first.SetStream(new CountedStream());
    PdfValue second;
    first.Clone(&second);
    EXPECT_EQ(second.GetStream()->RefCount(), 2);
    first.Release();
    EXPECT_EQ(CountedStream::alive, 1);
    second.Release();
    EXPECT_EQ(CountedStream::alive, 0);
  }
  // By now both destructors have run as well; had one of them released the stream again, alive
  // would stand at -1.
  EXPECT_EQ(CountedStream::alive, 0);
}

TEST(PdfValue, ResolveWithoutTableGivesTheReference) {
  PdfValue ref;
  ref.SetRef(4, 0);
  PdfValue out;
  // With no table to look in, Resolve passes the reference on as it is instead of giving Null.
  ref.Resolve(nullptr, &out);
  ASSERT_TRUE(out.IsRef());
  EXPECT_EQ(out.GetRefNumber(), 4);
}

TEST(PdfArray, OutOfRangeIndexGivesNullAndLeavesTheArray) {
  PdfValue array;
  array.SetNewArray(nullptr);
  for (int i = 0; i < 20; ++i) {  // past the first two growth steps
    PdfValue element = Int(i);
    array.GetArray()->PushValue(&element);
    EXPECT_TRUE(element.IsNone());  // the array took the payload over
  }
  for (int index : {-1, 20, 1000}) {
    // Starting from 99 shows that a miss writes Null into out and does not just leave it alone.
    PdfValue out = Int(99);
    array.GetArray()->ValueAt(index, &out);
    EXPECT_TRUE(out.IsNull()) << index;
    array.GetArray()->RawValueAt(index, &out);
    EXPECT_TRUE(out.IsNull()) << index;
  }
  ASSERT_EQ(array.ArrayLength(), 20);
  for (int i = 0; i < 20; ++i) {
    PdfValue out;
    array.GetArray()->ValueAt(i, &out);
    EXPECT_EQ(out.GetInt(), i);
  }
}

TEST(PdfArray, NestedContainersAreFreedWithTheirHolder) {
  PdfValue outer;
  outer.SetNewArray(nullptr);
  PdfValue inner;
  inner.SetNewDict(nullptr);
  Add(inner.GetDict(), "S", String("deep"));
  PdfValue keep;
  // inner and keep now share the dictionary, count 2. PushValue moves inner's share into the array
  // without adding one, and releasing outer drops it, so keep is left with count 1.
  inner.Clone(&keep);
  outer.GetArray()->PushValue(&inner);
  outer.Release();  // the dictionary lives on through keep
  EXPECT_EQ(keep.GetDict()->RefCount(), 1);
  EXPECT_EQ(keep.DictCount(), 1);
}

TEST(PdfDict, RepeatedKeyAnswersTheFirstValue) {
  PdfDict dict(nullptr);
  Add(&dict, "A", Int(1));
  Add(&dict, "A", Int(2));
  PdfValue out;
  // Adding does not replace: both entries stay and count, a lookup by key answers the first, and
  // the second is reached by its index.
  EXPECT_EQ(dict.ValueFor("A", &out)->GetInt(), 1);
  EXPECT_EQ(dict.RawValueFor("A", &out)->GetInt(), 1);
  EXPECT_EQ(dict.Count(), 2);
  EXPECT_STREQ(dict.KeyAt(1), "A");
  EXPECT_EQ(dict.RawValueAt(1, &out)->GetInt(), 2);
  EXPECT_TRUE(dict.ValueFor("B", &out)->IsNull());
  EXPECT_TRUE(dict.ValueFor("", &out)->IsNull());
}

TEST(PdfDict, HasTypeNeedsTheFirstTypeEntryToBeThatName) {
  // What the first Type entry is. kString has the right text in the wrong kind, and kOtherName
  // begins with the wanted name, so comparing only a prefix would take Pages for Page.
  enum Entry { kAbsent, kString, kOtherName, kName };
  struct Case {
    Entry first;
    bool expected;
  } cases[] = {{kAbsent, false}, {kString, false}, {kOtherName, false}, {kName, true}};
  for (const Case& c : cases) {
    PdfDict dict(nullptr);
    // Subtype is there with the wanted name in each case, and must not be taken for Type.
    Add(&dict, "Subtype", Name("Page"));
    if (c.first == kString) Add(&dict, "Type", String("Page"));
    if (c.first == kOtherName) Add(&dict, "Type", Name("Pages"));
    if (c.first == kName) Add(&dict, "Type", Name("Page"));
    if (c.first != kAbsent) Add(&dict, "Type", Name("Page"));  // a repeat is never seen
    EXPECT_EQ(dict.HasType("Page"), c.expected) << c.first;
  }
}

// Dump is for debug traces only; it must write the object syntax readably.
TEST(PdfValue, DumpWritesObjectSyntax) {
  PdfValue array;
  array.SetNewArray(nullptr);
  PdfValue element = Int(1);
  array.GetArray()->PushValue(&element);
  element.SetName("N");
  array.GetArray()->PushValue(&element);
  element.SetRef(2, 0);
  array.GetArray()->PushValue(&element);
  PdfValue dict;
  dict.SetNewDict(nullptr);
  Add(dict.GetDict(), "A", std::move(array));
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  dict.Dump(file);
  // Writing and then reading the same FILE needs a reposition between, and the text has to be read
  // from its start.
  std::rewind(file);
  char text[64] = {};
  size_t got = std::fread(text, 1, sizeof(text) - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, got), "<< /A [1 /N 2 0 R] >>");
  EXPECT_STREQ(dict.KindName(), "dictionary");
}

// A file whose table lists object 1 only: a reference to object 7 finds nothing.
TEST(PdfValue, ResolveThroughTableToMissingObjectGivesNull) {
  std::string pdf = "%PDF-1.4\n";
  // Taken before the object is appended: the header is 9 bytes long, so the row below becomes
  // 0000000009 00000 n.
  size_t offset1 = pdf.size();
  pdf += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  size_t xref = pdf.size();
  char line[64];
  // The table covers objects 0 and 1, with 0 the free entry; 7 lies outside it.
  pdf += "xref\n0 2\n0000000000 65535 f \n";
  std::snprintf(line, sizeof(line), "%010zu 00000 n \n", offset1);
  pdf += line;
  pdf += "trailer\n<< /Size 2 /Root 1 0 R >>\nstartxref\n";
  pdf += std::to_string(xref) + "\n%%EOF\n";

  MemorySource source(pdf.data(), 0, static_cast<int64_t>(pdf.size()), nullptr);
  XrefTable table(&source);
  PdfValue ref;
  ref.SetRef(7, 0);
  PdfValue out;
  ref.Resolve(&table, &out);
  EXPECT_TRUE(out.IsNull());
  // Resolving object 1 through the same table shows that the Null came from the missing object and
  // not from a table that failed to load.
  ref.SetRef(1, 0);
  ref.Resolve(&table, &out);
  EXPECT_TRUE(out.IsDict("Catalog"));
}

}  // namespace
}  // namespace morvenda::document
