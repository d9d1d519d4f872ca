// The MQ decoder against an independent encoder written from the coder's
// encoding procedures, plus the fixed behaviour at the edges of its data.
#include "engine/document/mq_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/document/memory_source.h"
#include "tests/engine/document/mq_test_encoder.h"

namespace morvenda::document {
namespace {

// A source over bytes that the test keeps alive.
struct Bytes {
  explicit Bytes(std::vector<uint8_t> data)
      : bytes(std::move(data)),
        source(bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr) {}
  std::vector<uint8_t> bytes;
  MemorySource source;
};

TEST(MqContextSetTest, StartsAtStateZeroAndCopies) {
  MqContextSet set(19);
  EXPECT_EQ(set.Count(), 19);
  for (int i = 0; i < 19; ++i) EXPECT_EQ(set.State(i), 0);
  set.Set(0, 4, 0);
  set.Set(17, 3, 1);
  set.Set(18, 46, 0);
  EXPECT_EQ(set.State(0), 8);
  EXPECT_EQ(set.State(17), 7);
  EXPECT_EQ(set.State(18), 92);
  std::unique_ptr<MqContextSet> copy(set.Duplicate());
  EXPECT_EQ(copy->State(17), 7);
  MqContextSet other(19);
  other.CopyFrom(set);
  EXPECT_EQ(other.State(18), 92);
  set.Clear();
  EXPECT_EQ(set.State(17), 0);
}

// Skewed random decisions over a few contexts round-trip through the encoder,
// which exercises every state of the table, both exchanges, carries and
// byte stuffing.
TEST(MqDecoderTest, DecodesWhatTheEncoderWrote) {
  for (int seed = 1; seed <= 5; ++seed) {
    std::mt19937 random(seed);
    const int kContexts = 8;
    std::vector<std::pair<int, int>> decisions;
    for (int i = 0; i < 20000; ++i) {
      int cx = static_cast<int>(random() % kContexts);
      // Context cx yields 1 with probability about cx / 8, so some are nearly
      // certain and reach the table's last states.
      int bit = static_cast<int>(random() % 1000) < cx * 125 + (seed == 5 ? 0 : 3);
      decisions.emplace_back(cx, bit);
    }
    testing::MqTestEncoder encoder(kContexts);
    for (auto [cx, bit] : decisions) encoder.Encode(cx, bit);
    Bytes data(encoder.Finish());
    MqDecoder decoder;
    decoder.SetStream(&data.source);
    decoder.BeginSegment();
    MqContextSet contexts(kContexts);
    int mismatches = 0;
    for (auto [cx, bit] : decisions) mismatches += decoder.DecodeDecision(cx, &contexts) != bit;
    EXPECT_EQ(mismatches, 0) << "seed " << seed;
  }
}

TEST(MqDecoderTest, IntegersAndSymbolIdsRoundTrip) {
  const std::vector<int64_t> values = {0,   1,   3,    4,     19,     20,        83, 84,
                                       339, 340, 4435, 4436,  100000, -1,        -3, -4,
                                       -20, -84, -340, -4436, -65536, 2000000000};
  testing::MqTestEncoder encoder(512 + 64);
  for (int64_t v : values) encoder.EncodeInteger(v, false);
  encoder.EncodeInteger(0, true);
  encoder.EncodeSymbolId(5, 3, 512);
  encoder.EncodeSymbolId(0, 3, 512);
  encoder.EncodeSymbolId(7, 3, 512);
  Bytes data(encoder.Finish());
  MqDecoder decoder;
  decoder.SetStream(&data.source);
  decoder.BeginSegment();
  MqContextSet integers(512);
  MqContextSet ids(16);
  for (int64_t v : values) {
    int got = 12345;
    ASSERT_TRUE(decoder.DecodeInteger(&got, &integers)) << v;
    EXPECT_EQ(got, v);
  }
  int untouched = 77;
  EXPECT_FALSE(decoder.DecodeInteger(&untouched, &integers));
  EXPECT_EQ(untouched, 77);
  EXPECT_EQ(decoder.DecodeSymbolId(3, &ids), 5u);
  EXPECT_EQ(decoder.DecodeSymbolId(3, &ids), 0u);
  EXPECT_EQ(decoder.DecodeSymbolId(3, &ids), 7u);
  // Length 0 decodes nothing and the states stay as they are.
  std::vector<uint8_t> before(ids.States(), ids.States() + ids.Count());
  EXPECT_EQ(decoder.DecodeSymbolId(0, &ids), 0u);
  EXPECT_EQ(std::vector<uint8_t>(ids.States(), ids.States() + ids.Count()), before);
}

// A limited segment of 0 bytes reads nothing from the stream, and every
// decision stays defined; an unlimited decoder past the end behaves alike.
TEST(MqDecoderTest, EmptySegmentReadsNothingAndStaysDefined) {
  Bytes data({0x12, 0x34, 0x56});
  MqDecoder decoder;
  decoder.SetStream(&data.source, 0);
  decoder.BeginSegment();
  MqContextSet contexts(4);
  std::vector<int> first;
  for (int i = 0; i < 200; ++i) first.push_back(decoder.DecodeDecision(i & 3, &contexts));
  EXPECT_EQ(data.source.ReadByte(), 0x12) << "the stream was touched";

  Bytes empty({});
  MqDecoder other;
  other.SetStream(&empty.source);
  other.BeginSegment();
  MqContextSet contexts2(4);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(other.DecodeDecision(i & 3, &contexts2), first[i]);
}

// Data split into length-limited pieces decodes as the whole, with the
// over-read byte slots taken again from the next piece.
TEST(MqDecoderTest, ContinueSegmentJoinsPieces) {
  std::mt19937 random(7);
  testing::MqTestEncoder encoder(4);
  std::vector<std::pair<int, int>> decisions;
  for (int i = 0; i < 3000; ++i) {
    int cx = static_cast<int>(random() % 4);
    decisions.emplace_back(cx, static_cast<int>(random() % 10) < 2);
  }
  for (auto [cx, bit] : decisions) encoder.Encode(cx, bit);
  std::vector<uint8_t> bytes = encoder.Finish();
  bytes.resize(bytes.size() - 2);  // the pieces carry no marker
  Bytes data(bytes);
  const int firstPiece = static_cast<int>(bytes.size()) / 2;
  MqDecoder decoder;
  decoder.SetStream(&data.source, firstPiece);
  decoder.BeginSegment();
  MqContextSet contexts(4);
  size_t i = 0;
  int mismatches = 0;
  // Decode while the decoder has not run past the first piece by more than one byte.
  while (i < decisions.size() && decoder.RemainingLength() >= 0) {
    mismatches += decoder.DecodeDecision(decisions[i].first, &contexts) != decisions[i].second;
    ++i;
  }
  ASSERT_EQ(decoder.RemainingLength(), -1);
  decoder.ContinueSegment(static_cast<int>(bytes.size()) - firstPiece);
  for (; i < decisions.size(); ++i) {
    mismatches += decoder.DecodeDecision(decisions[i].first, &contexts) != decisions[i].second;
  }
  EXPECT_EQ(mismatches, 0);
}

// The memory form with the registers held in locals decodes what the stream
// form decodes, and past its bytes reads 0xFF as the stream form does.
TEST(MqDecoderTest, MemoryFormAndLocalRegistersMatchTheStreamForm) {
  std::mt19937 random(11);
  const int kContexts = 6;
  testing::MqTestEncoder encoder(kContexts);
  std::vector<std::pair<int, int>> decisions;
  for (int i = 0; i < 5000; ++i) {
    int cx = static_cast<int>(random() % kContexts);
    decisions.emplace_back(cx, static_cast<int>(random() % 100) < cx * 15 + 2);
  }
  for (auto [cx, bit] : decisions) encoder.Encode(cx, bit);
  std::vector<uint8_t> bytes = encoder.Finish();
  Bytes data(bytes);
  MqDecoder stream;
  stream.SetStream(&data.source, static_cast<int>(bytes.size()));
  stream.BeginSegment();
  MqDecoder memory;
  memory.SetData(bytes.data(), static_cast<int>(bytes.size()));
  memory.BeginSegment();
  MqContextSet streamContexts(kContexts);
  MqContextSet memoryContexts(kContexts);
  int mismatches = 0;
  {
    MqRegisters registers(&memory);
    for (auto [cx, bit] : decisions) {
      const int got = registers.DecodeDecisionAt(memoryContexts.States() + cx);
      mismatches += got != bit;
      mismatches += stream.DecodeDecision(cx, &streamContexts) != got;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Far past the end, the registers written back and a context outside the set.
  for (int i = 0; i < 4000; ++i) {
    ASSERT_EQ(memory.DecodeDecision(i % (kContexts + 2), &memoryContexts),
              stream.DecodeDecision(i % (kContexts + 2), &streamContexts));
  }
  EXPECT_TRUE(memory.RanPastEnd());
  EXPECT_EQ(memory.RemainingLength(), stream.RemainingLength());
}

// A state byte no decision can make (set through States()) acts as the last
// state with its symbol rather than reading outside the table.
TEST(MqDecoderTest, StateBytesPastTheTableActAsTheLastState) {
  Bytes data({0x00, 0x00, 0x00, 0x00});
  MqDecoder decoder;
  decoder.SetStream(&data.source);
  decoder.BeginSegment();
  MqContextSet contexts(1);
  contexts.States()[0] = 0xFF;
  EXPECT_EQ(decoder.DecodeDecision(0, &contexts), 1);
  EXPECT_EQ(contexts.State(0), 46 * 2 + 1);
}

TEST(MqDecoderTest, DrainLeavesTheStreamBehindTheSegment) {
  Bytes data({1, 2, 3, 4, 5, 6, 7, 8, 9});
  {
    MqDecoder decoder;
    decoder.SetStream(&data.source, 6);
    decoder.BeginSegment();
  }  // the destructor drains
  EXPECT_EQ(data.source.ReadByte(), 7);
}

}  // namespace
}  // namespace morvenda::document
