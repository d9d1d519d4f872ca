/*
 * Checks the JPEG 2000 decoder through what a caller gets from it: bytes, size, channel count,
 * error reports and probed parameters. Inputs are fixture files, or files built in memory from
 * them: Box and the helpers on top of it make the container, while FindMarker and PatchSiz locate
 * and overwrite codestream fields. Decode and Probe give an input its own decoder and report
 * observer, so counts start from zero each time. Expected samples come from PNM files, a raw plane
 * file or values written into the tests. A refused input shows as empty bytes plus at least one
 * report, whereas data cut after the main header must still give an image of full size.
 */
#include "engine/document/jpx_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"
#include "engine/document/value.h"
#include "tests/support/decode_helpers.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using morvenda::testing::FixturePath;
using morvenda::testing::ReadAll;
using morvenda::testing::ReadWholeFile;

// An empty result fails the running test but does not stop it, so the caller still goes on with
// the empty string.
std::string Fixture(const std::string& name) {
  std::string data = ReadWholeFile(FixturePath("jpx/" + name));
  EXPECT_FALSE(data.empty()) << name;
  return data;
}

// What one full decode yields. The size and channel count are those the decoder states, kept apart
// from the bytes so that tests can hold one against the other.
struct Decoded {
  std::string bytes;
  int reports = 0;
  int width = 0;
  int height = 0;
  int channels = 0;
  std::string lastMessage;
};

// Runs one whole read cycle: Rewind, then the size queries, then bytes until ReadByte turns
// negative. The observer is created before the decoder, so reports made from construction on can
// be counted.
Decoded Decode(const std::string& data) {
  ErrorReportObserver observer;
  JpxDecoder decoder(new MemorySource(data.data(), 0, static_cast<int64_t>(data.size()), nullptr));
  Decoded out;
  decoder.Rewind();
  out.width = decoder.Width();
  out.height = decoder.Height();
  out.channels = decoder.ChannelCount();
  for (int c = decoder.ReadByte(); c >= 0; c = decoder.ReadByte()) {
    out.bytes.push_back(static_cast<char>(c));
  }
  decoder.StopReading();
  // Taken after StopReading, so a report made while stopping counts as well.
  out.reports = observer.Count();
  out.lastMessage = observer.LastMessage();
  return out;
}

// The samples of a binary PGM or PPM, with its size.
struct Pnm {
  int width = 0;
  int height = 0;
  int channels = 0;
  // Above 255 a sample takes two bytes in the file, high byte first; otherwise one.
  int maxval = 0;
  std::string samples;
};

// Reads the header by position: two magic characters, then width, height and maxval in that order.
// The lambda moves the shared pos along, so the order of the three calls matters.
Pnm ReadPnm(const std::string& file) {
  Pnm pnm;
  size_t pos = 2;
  // The next number of the header, past white space and # comments.
  auto number = [&]() {
    while (pos < file.size() &&
           (isspace(static_cast<unsigned char>(file[pos])) || file[pos] == '#')) {
      if (file[pos] == '#') {
        while (pos < file.size() && file[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    }
    int v = 0;
    while (pos < file.size() && isdigit(static_cast<unsigned char>(file[pos])))
      v = v * 10 + (file[pos++] - '0');
    return v;
  };
  // Only P6 means three channels; any other magic is taken as one.
  pnm.channels = file.compare(0, 2, "P6") == 0 ? 3 : 1;
  pnm.width = number();
  pnm.height = number();
  pnm.maxval = number();
  // Exactly one white-space byte separates maxval from the samples. Skipping more would eat
  // samples whose value happens to equal a space or newline. A file ending at maxval leaves
  // samples empty.
  if (pos < file.size()) pnm.samples = file.substr(pos + 1);
  return pnm;
}

// One encoded file paired with its expected picture. A tolerance of 0 demands equal samples.
struct FixtureCase {
  const char* encoded;
  const char* expected;  // opj_decompress's output for it
  int tolerance;         // largest difference allowed per sample
  int separation = 1;    // of every component; the expected file holds the component
};

// GoogleTest finds this overload by argument type and prints the file name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.encoded; }

class JpxFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// Compares the sizes before any sample, since the loop indexes both strings with the same
// position. It then looks for the largest difference instead of stopping at the first, so a
// failure tells how far off the decoder is.
TEST_P(JpxFixtureTest, MatchesTheIndependentDecoder) {
  const FixtureCase& c = GetParam();
  Pnm expected = ReadPnm(Fixture(c.expected));
  const Decoded got = Decode(Fixture(c.encoded));
  if (c.separation > 1) {
    // Each reference-grid sample repeats the component sample at ceil(x / s).
    const int s = c.separation;
    // The last component sample sits on the last grid position, so nothing beyond it is repeated.
    // With s = 2 and 3 samples, w = 2 * 2 + 1 = 5 and x = 0..4 takes samples 0, 1, 1, 2, 2.
    const int w = (expected.width - 1) * s + 1;
    const int h = (expected.height - 1) * s + 1;
    std::string spread;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Indexes one byte per sample and one channel, so a case with a separation above 1 needs
        // an 8-bit gray expected file. expected.width must still be the component's width here,
        // which is why it is replaced only after the loops.
        spread.push_back(
            expected
                .samples[static_cast<size_t>((y + s - 1) / s * expected.width + (x + s - 1) / s)]);
      }
    }
    expected.width = w;
    expected.height = h;
    expected.samples = spread;
  }
  ASSERT_EQ(got.width, expected.width);
  ASSERT_EQ(got.height, expected.height);
  ASSERT_EQ(got.channels, expected.channels);
  ASSERT_EQ(got.bytes.size(), expected.samples.size());
  const int bytesPerSample = expected.maxval > 255 ? 2 : 1;
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < got.bytes.size(); i += static_cast<size_t>(bytesPerSample)) {
    int a = static_cast<uint8_t>(got.bytes[i]);
    int b = static_cast<uint8_t>(expected.samples[i]);
    if (bytesPerSample == 2) {
      a = a << 8 | static_cast<uint8_t>(got.bytes[i + 1]);
      b = b << 8 | static_cast<uint8_t>(expected.samples[i + 1]);
    }
    if (std::abs(a - b) > worst) {
      worst = std::abs(a - b);
      worstAt = i;
    }
  }
  // worstAt is a byte offset; dividing gives the sample number, counting the channels of a pixel
  // separately.
  EXPECT_LE(worst, c.tolerance) << "at sample " << worstAt / static_cast<size_t>(bytesPerSample);
}

// Cases with tolerance 0 must match exactly, those with 2 may differ by rounding. The trailing 2
// of the last case is its separation, not a tolerance.
INSTANTIATE_TEST_SUITE_P(
    OpjFixtures, JpxFixtureTest,
    ::testing::Values(FixtureCase{"gray8_lossless.jp2", "gray8_lossless.pgm", 0},
                      FixtureCase{"rgb8_lossless.jp2", "rgb8_lossless.ppm", 0},
                      FixtureCase{"rgb8_irreversible.jp2", "rgb8_irreversible.ppm", 2},
                      FixtureCase{"gray8_layers.j2k", "gray8_layers.pgm", 2},
                      FixtureCase{"gray16_lossless.jp2", "gray16_lossless.pgm", 0},
                      FixtureCase{"rgb8_tiles.jp2", "rgb8_tiles.ppm", 0},
                      FixtureCase{"rgb8_precincts.j2k", "rgb8_precincts.ppm", 0},
                      FixtureCase{"gray8_codeblocks.j2k", "gray8_codeblocks.pgm", 0},
                      FixtureCase{"gray8_all_modes.j2k", "gray8_all_modes.pgm", 0},
                      FixtureCase{"rgb8_bypass_layers.jp2", "rgb8_bypass_layers.ppm", 2},
                      FixtureCase{"rgb8_tile_parts.j2k", "rgb8_tile_parts.ppm", 0},
                      FixtureCase{"gray8_subsampled.j2k", "gray8_subsampled.pgm", 0, 2}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) {
      std::string name = info.param.encoded;
      for (char& ch : name) {
        // GoogleTest accepts only letters, digits and underscores in test names, so
        // gray8_lossless.jp2 becomes gray8_lossless_jp2. The results must stay distinct between
        // cases.
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// --- crafted containers around the bare fixtures

std::string Be32(uint32_t v) {
  // Most significant byte first, as JPEG 2000 stores its numbers: 17 becomes 00 00 00 11.
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

// The length field counts itself and the type, hence the 8: the 14-byte payload of ihdr gives 22.
// The type must be exactly four characters, or the length no longer fits the box.
std::string Box(const char* type, const std::string& payload) {
  return Be32(static_cast<uint32_t>(payload.size() + 8)) + type + payload;
}

// Height comes before width, so a picture 61 wide and 47 high is ImageHeader(47, 61, ...).
// bitsByte is the depth less one: 0 for 1 bit, 7 for 8 bits, 15 for 16. Compression type 7 is the
// JPEG 2000 one; a test passes 6 to be refused.
std::string ImageHeader(uint32_t height, uint32_t width, int components, int bitsByte,
                        int compression = 7) {
  std::string s = Be32(height) + Be32(width);
  s += static_cast<char>(components >> 8);
  s += static_cast<char>(components);
  s += static_cast<char>(bitsByte);
  s += static_cast<char>(compression);
  s += std::string(2, '\0');
  return Box("ihdr", s);
}

// The leading 1 selects the enumerated method, in which a number names the colour space. The tests
// use 12 for CMYK, 16 for sRGB, 17 for gray, 18 for sYCC, and 19 as one that is refused.
std::string ColourSpec(uint32_t space, int precedence) {
  std::string s;
  s += '\x01';
  s += static_cast<char>(precedence);
  s += '\0';
  return Box("colr", s + Be32(space));
}

// The two trailing spaces in the first type are part of it: they bring it to the four characters
// Box counts on.
const std::string kSignature = Box("jP  ", "\r\n\x87\n") + Box("ftyp", "jp2 " + Be32(0) + "jp2 ");

// Keeps the header boxes in the order given, which the tests on box order and colour precedence
// depend on.
std::string Wrap(const std::string& headerBoxes, const std::string& codestream) {
  return kSignature + Box("jp2h", headerBoxes) + Box("jp2c", codestream);
}

// The defaults, 0 and None, are what a test sees if the probe sets nothing.
struct Probed {
  int bits = 0;
  ImageColorModel model = ImageColorModel::None;
};

// Probes a fresh decoder without Rewind or any read, and requires that this raises no report.
Probed Probe(const std::string& data) {
  ErrorReportObserver observer;
  JpxDecoder decoder(new MemorySource(data.data(), 0, static_cast<int64_t>(data.size()), nullptr));
  Probed p;
  decoder.ProbeImageParams(&p.bits, &p.model);
  EXPECT_EQ(observer.Count(), 0);
  return p;
}

// Offset of a marker segment (its 0xFF) in a codestream.
size_t FindMarker(const std::string& cs, int marker) {
  // Takes the first match, so a segment of the main header is found before one of the same kind in
  // a tile-part header. The bytes are compared as they stand, without walking the segments.
  const size_t at = cs.find(std::string{'\xFF', static_cast<char>(marker)});
  EXPECT_NE(at, std::string::npos);
  return at;
}

// The boxes must change nothing in the samples. The single report of the bare form is the one
// about the missing wrapper; later tests on bare codestreams allow for it.
TEST(JpxContainerTest, BareCodestreamDecodesLikeItsBoxedFormAndReportsTheMissingWrapper) {
  const std::string cs = Fixture("gray8_codeblocks.j2k");
  const Decoded bare = Decode(cs);
  const Decoded boxed = Decode(Wrap(ImageHeader(47, 61, 1, 7) + ColourSpec(17, 0), cs));
  EXPECT_EQ(bare.bytes.size(), 61u * 47u);
  EXPECT_EQ(bare.bytes, boxed.bytes);
  EXPECT_EQ(bare.reports, 1);
  EXPECT_EQ(boxed.reports, 0);
}

// The cases that have a codestream share the same decodable one, so the refusal must come from the
// boxes around it.
TEST(JpxContainerTest, RefusedHeadersLeaveNoData) {
  const std::string cs = Fixture("gray8_codeblocks.j2k");
  // One byte for the one component, again depth less one. The box itself is well formed; only its
  // place before ihdr is wrong.
  const std::string bitsBox = Box("bpcc", std::string(1, '\x07'));
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"compression type 6", Wrap(ImageHeader(47, 61, 1, 7, 6) + ColourSpec(17, 0), cs)},
      {"bpcc before ihdr", Wrap(bitsBox + ImageHeader(47, 61, 1, 7), cs)},
      {"component count unlike SIZ", Wrap(ImageHeader(47, 61, 3, 7), cs)},
      {"refused colour space", Wrap(ImageHeader(47, 61, 1, 7) + ColourSpec(19, 0), cs)},
      {"no codestream", kSignature + Box("jp2h", ImageHeader(47, 61, 1, 7))},
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(c.file);
    EXPECT_TRUE(d.bytes.empty()) << c.what;
    EXPECT_GE(d.reports, 1) << c.what;
  }
}

TEST(JpxContainerTest, ProbeReadsTheBoxesAndTheCodestream) {
  // Begins like a codestream but cannot be parsed. Since Probe also demands silence, the cases
  // using it pass only if the header boxes alone answer the question.
  const std::string garbage = "\xFF\x4F\xFF\x51 not a real codestream";
  const struct {
    const char* what;
    std::string file;
    int bits;
    ImageColorModel model;
  } cases[] = {
      {"sRGB header without reading the codestream",
       Wrap(ImageHeader(8, 8, 3, 7) + ColourSpec(16, 0), garbage), 8, ImageColorModel::Rgb},
      {"higher precedence wins, second",
       Wrap(ImageHeader(8, 8, 1, 15) + ColourSpec(17, 0) + ColourSpec(12, 2), garbage), 16,
       ImageColorModel::Cmyk},
      {"higher precedence wins, first",
       Wrap(ImageHeader(8, 8, 1, 15) + ColourSpec(12, 2) + ColourSpec(17, 0), garbage), 16,
       ImageColorModel::Cmyk},
      {"three-component codestream", Fixture("rgb8_precincts.j2k"), 8, ImageColorModel::Rgb},
      {"two-component codestream", Fixture("two_components.j2k"), 8, ImageColorModel::None},
      {"boxed 16-bit gray", Fixture("gray16_lossless.jp2"), 16, ImageColorModel::Gray},
      {"no colour box: the codestream tells",
       Wrap(ImageHeader(47, 61, 1, 7), Fixture("gray8_codeblocks.j2k")), 8, ImageColorModel::Gray},
  };
  // The two precedence cases hold the same colour boxes in both orders: 12 with precedence 2 must
  // beat 17 with precedence 0 wherever it stands. Two components match no colour model, so the
  // model stays None.
  for (const auto& c : cases) {
    const Probed p = Probe(c.file);
    EXPECT_EQ(p.bits, c.bits) << c.what;
    EXPECT_EQ(p.model, c.model) << c.what;
  }
}

TEST(JpxContainerTest, ProbeOfUnreadableDataKeepsThePresetsSilently) {
  // A length of 1 means that a 64-bit length follows the type; here its high word is 1 and its low
  // word 0, thus 2^32 bytes in a 16-byte file. The third input has the opposite fault: a length of
  // 3 is less than the 8 bytes of a box's own header.
  const std::string hugeBox = Be32(1) + "jp2h" + Be32(1) + Be32(0);
  for (const std::string& data : {std::string("junk"), hugeBox, Be32(3) + "ihdr"}) {
    ErrorReportObserver observer;
    JpxDecoder decoder(
        new MemorySource(data.data(), 0, static_cast<int64_t>(data.size()), nullptr));
    // Values that no default would produce, so that an overwrite shows even if it only resets
    // them.
    int bits = 5;
    ImageColorModel model = ImageColorModel::Cmyk;
    decoder.ProbeImageParams(&bits, &model);
    EXPECT_EQ(bits, 5);
    EXPECT_EQ(model, ImageColorModel::Cmyk);
    EXPECT_EQ(observer.Count(), 0);
  }
}

TEST(JpxOutputTest, OneBitRowsArePackedWithoutAlignment) {
  // Rows 101 and 011 run on as 101011, padded with zeros at the very end.
  const Decoded d = Decode(Fixture("bilevel_3x2.j2k"));
  // 101011 and two padding bits make 1010 1100, or AC. Rows aligned to bytes would give two bytes,
  // A0 and 60.
  EXPECT_EQ(d.bytes, std::string(1, '\xAC'));
}

TEST(JpxOutputTest, DecodesAgainAfterARewind) {
  const std::string data = Fixture("rgb8_tiles.jp2");
  JpxDecoder decoder(new MemorySource(data.data(), 0, static_cast<int64_t>(data.size()), nullptr));
  const std::string first = ReadAll(&decoder);
  const std::string second = ReadAll(&decoder);
  // Without the size check two empty reads would pass as equal.
  EXPECT_EQ(first.size(), 97u * 83u * 3u);
  EXPECT_EQ(first, second);
}

TEST(JpxCodestreamTest, QuantisationStyleOneUsesTheFirstStepEverywhere) {
  const std::string cs = Fixture("gray8_derived.j2k");
  const size_t qcd = FindMarker(cs, 0x5C);
  // The style is in the low five bits of the byte after the marker and the length, two bytes each.
  // The check makes sure that the fixture really stores one step from which the other subbands'
  // steps are derived.
  ASSERT_EQ(cs[qcd + 4] & 0x1F, 1);
  const Pnm expected = ReadPnm(Fixture("gray8_derived.pgm"));
  const Decoded got = Decode(cs);
  ASSERT_EQ(got.bytes.size(), expected.samples.size());
  int worst = 0;
  for (size_t i = 0; i < got.bytes.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<uint8_t>(got.bytes[i]) -
                                     static_cast<uint8_t>(expected.samples[i])));
  }
  EXPECT_LE(worst, 2);
}

TEST(JpxCodestreamTest, RegionOfInterestIsIgnoredAndTheRestDecoded) {
  const Decoded d = Decode(Fixture("gray8_roi.j2k"));
  // Only the size is checked; the sample values are left open, because the region's scaling is not
  // undone.
  EXPECT_EQ(d.bytes.size(), 61u * 47u);
}

TEST(JpxCodestreamTest, ComponentTransformOnTwoComponentsFails) {
  std::string cs = Fixture("two_components.j2k");
  // Shows that the untouched file decodes, so the failure below comes from the patched byte alone.
  // The transform combines three components and this image has two.
  EXPECT_EQ(Decode(cs).bytes.size(), 11u * 9u * 2u);
  cs[FindMarker(cs, 0x52) + 8] = 1;  // the COD's multi-component transform byte
  const Decoded d = Decode(cs);
  EXPECT_TRUE(d.bytes.empty());
  EXPECT_GE(d.reports, 1);
}

// Puts new 32-bit values into the SIZ segment at the given field numbers
// (0 = reference width ... 7 = tile y offset).
std::string PatchSiz(std::string cs, std::initializer_list<std::pair<int, uint32_t>> fields) {
  // The fields start 6 bytes in, after marker, length and capabilities of two bytes each. Field 4,
  // the tile width, is thus at siz + 22. Each replacement is four bytes for four, so nothing
  // behind it moves.
  const size_t siz = FindMarker(cs, 0x51);
  for (const auto& [field, value] : fields) {
    cs.replace(siz + 6 + 4 * static_cast<size_t>(field), 4, Be32(value));
  }
  return cs;
}

TEST(JpxCodestreamTest, HugeOrBrokenSizesAreRefusedBeforeAllocating) {
  const std::string cs = Fixture("gray8_codeblocks.j2k");
  // 8192 x 8192 is about 67 million samples, far below the 2^32 of the first case. In blocks of 4
  // x 4 it still means 2048 x 2048, about 4.2 million blocks, so the sample count alone cannot
  // catch it.
  std::string tinyBlocks = PatchSiz(cs, {{0, 8192}, {1, 8192}, {4, 8192}, {5, 8192}});
  const size_t cod = FindMarker(tinyBlocks, 0x52);
  // The two bytes hold the block's width and height as exponents less 2, so 0 stands for 2^2 = 4.
  tinyBlocks[cod + 10] = 0;  // 4 x 4 code blocks
  tinyBlocks[cod + 11] = 0;
  const struct {
    const char* what;
    std::string file;
    const char* message;
  } cases[] = {
      {"2^32 samples", PatchSiz(cs, {{0, 65536}, {1, 65536}, {4, 65536}, {5, 65536}}),
       "bad image size"},
      {"millions of code blocks", tinyBlocks, "bad image size"},
      {"zero tile width", PatchSiz(cs, {{4, 0}}), nullptr},
      {"tile offset beyond the image offset", PatchSiz(cs, {{6, 5}}), nullptr},
      {"a million tiles", PatchSiz(cs, {{0, 40000}, {1, 40000}, {4, 40}, {5, 40}}),
       "Bad JPX tile count"},
  };
  for (const auto& c : cases) {
    const Decoded d = Decode(c.file);
    EXPECT_TRUE(d.bytes.empty()) << c.what;
    EXPECT_GE(d.reports, 2) << c.what;  // the missing wrapper, then the refusal
    // A null message leaves the wording open; the case then only demands the refusal. The tile
    // case with a message has 40000 / 40 = 1000 tiles each way, one million in all.
    if (c.message != nullptr) {
      EXPECT_EQ(d.lastMessage, c.message) << c.what;
    }
  }
}

// The main header gives the image size, so a cut behind it must not shorten the output. The
// samples themselves are not compared, only their number and that the damage was reported.
TEST(JpxCodestreamTest, TruncatedDataDeliversTheWholeImage) {
  for (const char* name :
       {"rgb8_tiles.jp2", "rgb8_precincts.j2k", "gray8_all_modes.j2k", "rgb8_bypass_layers.jp2"}) {
    const std::string data = Fixture(name);
    const Decoded full = Decode(data);
    for (size_t keep : {data.size() / 3, data.size() * 2 / 3, data.size() - 3}) {
      const Decoded cut = Decode(data.substr(0, keep));
      EXPECT_EQ(cut.bytes.size(), full.bytes.size()) << name << " cut at " << keep;
      EXPECT_GE(cut.reports, 1) << name << " cut at " << keep;
    }
  }
  // Cut inside the main header: nothing to show.
  EXPECT_TRUE(Decode(Fixture("gray8_codeblocks.j2k").substr(0, 30)).bytes.empty());
}

TEST(JpxCodestreamTest, DamagedBytesNeverBreakTheDecoder) {
  // Deterministic byte damage all over each fixture; the sanitizer build
  // checks every access.
  uint32_t state = 12345;
  for (const char* name : {"rgb8_tiles.jp2", "rgb8_precincts.j2k", "gray8_all_modes.j2k",
                           "gray16_lossless.jp2", "rgb8_tile_parts.j2k", "gray8_subsampled.j2k"}) {
    const std::string data = Fixture(name);
    // state runs on through rounds and fixtures. Adding, removing or reordering a fixture
    // therefore changes the damage done to all those after it.
    for (int round = 0; round < 25; ++round) {
      std::string damaged = data;
      // One to five bytes: round 0 changes one, round 4 five, and round 5 one again. The same
      // position may be hit twice.
      for (int k = 0; k < 1 + round % 5; ++k) {
        state = state * 1103515245u + 12345u;
        // A generator of this kind has weak low bits, so position and value are taken from higher
        // ones. The unsigned arithmetic wraps by definition.
        const size_t at = (state >> 8) % damaged.size();
        state = state * 1103515245u + 12345u;
        damaged[at] = static_cast<char>(state >> 16);
      }
      const Decoded d = Decode(damaged);
      // Three channels of two bytes on 200 x 200, or 240000 bytes. Damage can reach the size
      // fields too, so the bound holds for this fixed sequence and not for any seed.
      EXPECT_LE(d.bytes.size(), 3u * 2u * 200u * 200u) << name << " round " << round;
    }
  }
}

// Each triple is channel number, type and association. Type 0 is colour, with the association
// numbering the colours from 1; type 1 is opacity, where association 0 means the whole image. So
// {3, 1, 0} makes the fourth channel the opacity of the picture. A count of two bytes precedes the
// triples.
std::string ChannelDefinition(std::initializer_list<std::array<int, 3>> channels) {
  std::string s;
  auto be16 = [&s](int v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
  };
  be16(static_cast<int>(channels.size()));
  for (const auto& c : channels) {
    for (int v : c) be16(v);
  }
  return Box("cdef", s);
}

TEST(JpxOutputTest, OpacityChannelsAreLeftOutAndServeAsTheSoftMask) {
  const std::string cs = Fixture("rgba_2x2.j2k");
  const std::string header = ImageHeader(2, 2, 4, 7) + ColourSpec(16, 0);
  const std::string withAlpha =
      Wrap(header + ChannelDefinition({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 1, 0}}), cs);
  const Decoded colour = Decode(withAlpha);
  EXPECT_EQ(colour.channels, 3);
  // Three bytes for each of the four pixels, starting with 10, 50, 90 and 20, 60, 100. An opacity
  // byte left in would shift everything after the first pixel.
  EXPECT_EQ(colour.bytes, std::string("\x0A\x32\x5A\x14\x3C\x64\x1E\x46\x6E\x28\x50\x78"));

  JpxDecoder decoder(
      new MemorySource(withAlpha.data(), 0, static_cast<int64_t>(withAlpha.size()), nullptr));
  // The caller owns the returned stream. Declared after the decoder, it is destroyed before it.
  std::unique_ptr<ByteStream> opacity(decoder.MakeOpacityStream());
  ASSERT_NE(opacity, nullptr);
  // The explicit length is needed because the first opacity value is 0, which would otherwise end
  // the literal at once.
  EXPECT_EQ(ReadAll(opacity.get()), std::string("\x00\x55\xAA\xFF", 4));

  // Without a channel definition all four components are delivered.
  const std::string plain = Wrap(header, cs);
  EXPECT_EQ(Decode(plain).bytes.size(), 16u);
  JpxDecoder plainDecoder(
      new MemorySource(plain.data(), 0, static_cast<int64_t>(plain.size()), nullptr));
  EXPECT_EQ(plainDecoder.MakeOpacityStream(), nullptr);
}

TEST(JpxOutputTest, TwelveBitSamplesAreWidenedToSixteen) {
  const std::string data = Fixture("gray12_lossless.jp2");
  const Pnm expected = ReadPnm(Fixture("gray12_lossless.pgm"));
  ASSERT_EQ(expected.maxval, 4095);
  const Decoded got = Decode(data);
  ASSERT_EQ(got.bytes.size(), expected.samples.size());
  for (size_t i = 0; i < got.bytes.size(); i += 2) {
    // Scales the full range onto the full range, multiplying before the integer division: 4095
    // becomes 65535, and 2048 becomes 32775, where a shift by four bits would give 32768. The
    // largest product, about 268 million, fits an int.
    const int want = (static_cast<uint8_t>(expected.samples[i]) << 8 |
                      static_cast<uint8_t>(expected.samples[i + 1])) *
                     65535 / 4095;
    const int have =
        static_cast<uint8_t>(got.bytes[i]) << 8 | static_cast<uint8_t>(got.bytes[i + 1]);
    ASSERT_EQ(have, want) << "sample " << i / 2;
  }
  // The probe must announce the delivered depth, not the 12 bits stored.
  EXPECT_EQ(Probe(data).bits, 16);
}

TEST(JpxOutputTest, SyccDataIsDeliveredAsRgb) {
  // Eight pixels, four to a row, beginning with red, green, blue and white. Red has a luma of
  // 0.299 * 255, about 76, which is the first byte expected at the end of the test when no
  // conversion takes place.
  const uint8_t rgb[] = {255, 0, 0, 0,   255, 0,   0,   0,   255, 255, 255, 255,
                         0,   0, 0, 128, 128, 128, 200, 100, 50,  20,  180, 240};
  const std::string cs = Fixture("ycc_4x2.j2k");
  const std::string file = Wrap(ImageHeader(2, 4, 3, 7) + ColourSpec(18, 0), cs);
  const Decoded got = Decode(file);
  ASSERT_EQ(got.bytes.size(), sizeof rgb);
  for (size_t i = 0; i < sizeof rgb; ++i) {
    // Rounding to whole numbers in both directions of the colour conversion costs a little, hence
    // the 2.
    EXPECT_NEAR(static_cast<uint8_t>(got.bytes[i]), rgb[i], 2) << "sample " << i;
  }
  EXPECT_EQ(Probe(file).model, ImageColorModel::Rgb);
  // Marked as sRGB the same planes come out unconverted.
  EXPECT_EQ(Decode(Wrap(ImageHeader(2, 4, 3, 7) + ColourSpec(16, 0), cs)).bytes[0],
            static_cast<char>(76));
}

TEST(JpxCodestreamTest, SubsampledComponentsInPositionOrdersDecodeLosslessly) {
  // Luma 40 x 36 and two 20 x 18 chroma planes; every reference-grid sample
  // repeats the chroma sample at ceil(x / 2), ceil(y / 2) (clipped).
  const std::string planes = Fixture("yuv420.raw");
  // 1440 luma bytes, then 360 for each chroma plane. The offsets 1440 and 1440 + 360 below rest on
  // this layout.
  ASSERT_EQ(planes.size(), 40u * 36u + 2u * 20u * 18u);
  for (const char* name : {"yuv420_PCRL.j2k", "yuv420_CPRL.j2k"}) {
    const Decoded got = Decode(Fixture(name));
    ASSERT_EQ(got.bytes.size(), 40u * 36u * 3u) << name;
    // Mismatches are counted, so a broken decode gives one failure per file instead of thousands.
    int wrong = 0;
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < 40; ++x) {
        const size_t at = static_cast<size_t>(y * 40 + x) * 3;
        wrong += got.bytes[at] != planes[static_cast<size_t>(y * 40 + x)];
        // The clipping matters at the far edges: x = 39 gives 40 / 2 = 20, but the last chroma
        // column is 19; y = 35 gives 18 where the last row is 17.
        const size_t chroma =
            static_cast<size_t>(std::min(17, (y + 1) / 2) * 20 + std::min(19, (x + 1) / 2));
        wrong += got.bytes[at + 1] != planes[1440 + chroma];
        wrong += got.bytes[at + 2] != planes[1440 + 360 + chroma];
      }
    }
    EXPECT_EQ(wrong, 0) << name;
  }
}

// Two palette entries of three 8-bit columns over the 1-bit 3 x 2 picture
// (101 / 011), every column mapped from the one component.
std::string PaletteFile() {
  // Two entries, three columns, then a depth byte of 7 (8 bits) per column. The first part needs
  // its length spelled out because it starts with a zero byte; the entries after it contain none.
  const std::string palette =
      Box("pclr", std::string("\x00\x02\x03\x07\x07\x07", 6) + "\x0A\x14\x1E\xC8\x64\x32");
  // Four bytes per output channel: component 0 in two bytes, 1 for mapping through the palette,
  // then the column, 0 to 2.
  const std::string mapping =
      Box("cmap", std::string("\x00\x00\x01\x00\x00\x00\x01\x01\x00\x00\x01\x02", 12));
  // The header describes the stored component, one channel of 1 bit, and not the three 8-bit
  // channels that the palette produces.
  return Wrap(ImageHeader(2, 3, 1, 0) + ColourSpec(16, 0) + palette + mapping,
              Fixture("bilevel_3x2.j2k"));
}

TEST(JpxOutputTest, PaletteImagesComeOutThroughTheirPalette) {
  const std::string file = PaletteFile();
  const Decoded got = Decode(file);
  EXPECT_EQ(got.channels, 3);
  // Named by order of appearance, not by palette index: the picture starts with a 1 bit, which
  // picks entry 1. Row 101 gives first, second, first, and row 011 gives second, first, first.
  const std::string first = "\xC8\x64\x32", second = "\x0A\x14\x1E";
  EXPECT_EQ(got.bytes, first + second + first + second + first + first);
  const Probed p = Probe(file);
  // The depth of the palette columns, not that of the 1-bit indices.
  EXPECT_EQ(p.bits, 8);
  EXPECT_EQ(p.model, ImageColorModel::Rgb);
}

// The chain a stream dictionary builds over data, read whole; spaceEntry
// null: no ColorSpace entry.
std::string ReadThroughChain(const std::string& data, const char* spaceEntry) {
  // Returns the probed depth, a colon and the decoded bytes in one string, so a single comparison
  // covers both. The probe runs on the same stream before the read and must not disturb it.
  PdfValue dict;
  dict.SetNewDict(nullptr);
  PdfValue filter;
  filter.SetName("JPXDecode");
  dict.GetDict()->AddEntry(MemDupString("Filter"), &filter);
  if (spaceEntry != nullptr) {
    // [/Indexed /DeviceRGB 1 <...>]: only its presence matters here.
    PdfValue space, item;
    space.SetNewArray(nullptr);
    item.SetName(spaceEntry);
    space.GetArray()->PushValue(&item);
    dict.GetDict()->AddEntry(MemDupString("ColorSpace"), &space);
  }
  auto* source = new MemorySource(data.data(), 0, static_cast<int64_t>(data.size()), &dict);
  std::unique_ptr<ByteStream> top(source->WrapInFilters(source->FetchDict()));
  // Confirms that the Filter entry really put the JPEG 2000 decoder on top, and not the plain
  // source.
  EXPECT_EQ(top->ReportKind(), StreamKind::Jpx);
  int bits = 0;
  ImageColorModel model = ImageColorModel::None;
  top->ProbeImageParams(&bits, &model);
  return std::to_string(bits) + ":" + ReadAll(top.get());
}

TEST(JpxOutputTest, DictionaryColourSpaceTakesTheComponentsWithoutThePalette) {
  // Its one 1-bit component holds the indices 101 / 011, packed as 1010 1100.
  const std::string file = PaletteFile();
  // The probe has to agree with the data: 1 bit when the raw indices are handed out, 8 when the
  // file's own palette is applied.
  EXPECT_EQ(ReadThroughChain(file, "Indexed"), "1:\xAC");
  const std::string first = "\xC8\x64\x32", second = "\x0A\x14\x1E";
  EXPECT_EQ(ReadThroughChain(file, nullptr),
            "8:" + first + second + first + second + first + first);
}

TEST(JpxCodestreamTest, TilePartOfLengthZeroRunsToTheEnd) {
  const std::string cs = Fixture("gray8_codeblocks.j2k");
  std::string open = cs;
  // The length field of a tile-part header lies 6 bytes in, after the marker, the segment length
  // and the tile number. Zero there means that the part reaches to the end of the codestream, so
  // both bytes and report count must match the unpatched file.
  open.replace(FindMarker(open, 0x90) + 6, 4, Be32(0));
  const Decoded full = Decode(cs);
  const Decoded got = Decode(open);
  EXPECT_EQ(got.bytes, full.bytes);
  EXPECT_EQ(got.reports, full.reports);
}

}  // namespace
}  // namespace morvenda::document
