// The Do operator: image XObjects with every kind of mask reach the device
// with the right colour maps, sizes and data; forms run in their own space,
// clip and resources, as groups when asked, and never recurse without end.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "engine/document/pdf_document.h"
#include "engine/document/pdf_page.h"
#include "tests/engine/content/image_test_device.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/test_paths.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using testing::ImageRecordingDevice;
using testing::MemoryDocument;
using testing::TestPdf;

// The length comes from the string's size, so data may hold null bytes, provided the caller built
// it with an explicit length. The newline before endstream is not counted as data.
std::string Stream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// One page of 612 x 792 with the given resources and content; objects adds
// or replaces objects (numbers from 10 on are free).
MemoryDocument OnePage(const std::string& resources, const std::string& content,
                       const std::map<int, std::string>& objects = {}) {
  // The page is object 3 and its content object 4. The caller's objects are stored last, so an
  // entry under one of those numbers would replace the page or its content.
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " +
                   resources + " >> /Contents 4 0 R >>";
  pdf.objects[4] = Stream("", content);
  for (const auto& [number, body] : objects) pdf.objects[number] = body;
  return MemoryDocument(pdf.Build());
}

// At 72 by 72 one unit of page space is one device unit and only y is turned over, which is why
// the expected matrices start from 1 0 0 -1 0 792. The assertion ends just this helper, so after a
// failed open the caller goes on with an empty log.
void DrawPage(const MemoryDocument& doc, ImageRecordingDevice* device) {
  ASSERT_TRUE(doc->IsOk());
  doc->GetPage(1)->Draw(device, 72, 72, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
}

// The log entries of the image, mask, form and group calls.
std::vector<std::string> Drawn(const ImageRecordingDevice& device) {
  std::vector<std::string> out;
  for (const std::string& entry : device.log) {
    for (const char* prefix : {"Stencil", "Image", "MaskedImage", "SoftMaskedImage", "Form",
                               "PostScript", "BeginGroup", "EndGroup", "CompositeGroup"}) {
      // Searching from position 0 only makes this a test for a prefix, so "Image" does not pick up
      // "MaskedImage" entries, while "Form" does cover "FormByReference". The break adds an entry
      // once at most.
      if (entry.rfind(prefix, 0) == 0) {
        out.push_back(entry);
        break;
      }
    }
  }
  return out;
}

struct ImageCase {
  const char* label;
  std::string entries;  // of the image XObject, object 10
  std::string data;
  std::string expected;  // the one image call, or "" for none
  // True when at least one error report is expected; the number of reports is not compared.
  bool reported;
};

// Log entries show sample data in hex and decode as a start and a span: [1 0] is logged as 1 and 0
// - 1 = -1, and an 8-bit indexed image as 0 and 255.
TEST(ImageXObjectTest, ParametersReachTheDevice) {
  const std::string gray8 = "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8";
  std::string nines;  // 68 more numbers after the one pair a gray key uses
  for (int i = 0; i < 68; ++i) nines += " 9";
  // Rows are padded to whole bytes: 9 pixels of 1 bit take 2 bytes, so two rows take 4, and 3
  // pixels of 2-bit RGB are 18 bits in 3 bytes. Data with a null byte needs the explicit length,
  // or the string would stop there. A 16-bit key keeps its high bytes, so 256 becomes 1 and 2815,
  // which is 0x0AFF, becomes 10. A key that is too short is dropped with a report and the image is
  // still painted, whereas a bad size, depth, colour space or decode refuses the whole image.
  const ImageCase cases[] = {
      {"gray 8", gray8, std::string("\x00\xff\x80\x40", 4),
       "Image 2x2 c 1 b 8 space 0 decode 0 1 kind 10 key none inline 0 ref 10 data 00ff8040",
       false},
      {"short names", "/W 2 /H 1 /CS /DeviceGray /BPC 8", "\x11\x22",
       "Image 2x1 c 1 b 8 space 0 decode 0 1 kind 10 key none inline 0 ref 10 data 1122", false},
      {"1 bit, 9 wide", "/Width 9 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1",
       std::string("\xff\x80\x00\x7f", 4),
       "Image 9x2 c 1 b 1 space 0 decode 0 1 kind 10 key none inline 0 ref 10 data ff80007f",
       false},
      {"2-bit rgb", "/Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 2", "\x1b\x6c\x40",
       "Image 3x1 c 3 b 2 space 2 decode 0 1 kind 10 key none inline 0 ref 10 data 1b6c40", false},
      {"4-bit cmyk", "/Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 4", "\x12\x34",
       "Image 1x1 c 4 b 4 space 4 decode 0 1 kind 10 key none inline 0 ref 10 data 1234", false},
      // 16-bit samples reach the device as their high bytes, at 8 bits.
      {"16-bit gray", "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16",
       "\x12\x34\xab\xcd",
       "Image 2x1 c 1 b 8 space 0 decode 0 1 kind 10 key none inline 0 ref 10 data 12ab", false},
      {"decode 1 0", gray8 + " /Decode [1 0]", std::string("\x00\xff\x80\x40", 4),
       "Image 2x2 c 1 b 8 space 0 decode 1 -1 kind 10 key none inline 0 ref 10 data 00ff8040",
       false},
      {"interpolate", gray8 + " /Interpolate true", std::string("\x00\xff\x80\x40", 4),
       "Image 2x2 c 1 b 8 space 0 decode 0 1 kind 10 key none inline 0 ref 10 data 00ff8040",
       false},
      {"indexed by resource name", "/Width 2 /Height 1 /ColorSpace /CS0 /BitsPerComponent 8",
       std::string("\x01\x00", 2),
       "Image 2x1 c 1 b 8 space 7 decode 0 255 kind 10 key none inline 0 ref 10 data 0100", false},
      {"filtered", gray8 + " /Filter /ASCIIHexDecode", "00ff8040>",
       "Image 2x2 c 1 b 8 space 0 decode 0 1 kind 1 key none inline 0 ref 10 data 00ff8040", false},
      // Stencil masks: 1 bit, painted where the sample is 0 unless Decode [1 0].
      {"stencil", "/Width 9 /Height 2 /ImageMask true", std::string("\xff\x80\x00\x7f", 4),
       "Stencil 9x2 invert 0 inline 0 ref 10 data ff80007f", false},
      {"stencil decode 1 0", "/Width 9 /Height 2 /ImageMask true /Decode [1 0]",
       std::string("\xff\x80\x00\x7f", 4), "Stencil 9x2 invert 1 inline 0 ref 10 data ff80007f",
       false},
      {"stencil decode 0 1", "/Width 9 /Height 2 /ImageMask true /BitsPerComponent 1 /Decode [0 1]",
       std::string("\xff\x80\x00\x7f", 4), "Stencil 9x2 invert 0 inline 0 ref 10 data ff80007f",
       false},
      // Colour keys: pairs per component; 16-bit keys as high bytes.
      {"colour key",
       "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
       "/Mask [0 10 0 10 0 10]",
       "\x05\x05\x05",
       "Image 1x1 c 3 b 8 space 2 decode 0 1 kind 10 key 0 10 0 10 0 10 inline 0 ref 10 data "
       "050505",
       false},
      {"colour key of 70 numbers",
       "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [3 4" + nines + "]",
       "\x05", "Image 1x1 c 1 b 8 space 0 decode 0 1 kind 10 key 3 4 inline 0 ref 10 data 05",
       false},
      {"16-bit colour key",
       "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16 /Mask [256 2815]",
       "\x05\x06", "Image 1x1 c 1 b 8 space 0 decode 0 1 kind 10 key 1 10 inline 0 ref 10 data 05",
       false},
      {"colour key too short",
       "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 10 0 10]",
       "\x05\x05\x05",
       "Image 1x1 c 3 b 8 space 2 decode 0 1 kind 10 key none inline 0 ref 10 data 050505", true},
      // Refused images draw nothing, after one report.
      {"no bits per component", "/Width 2 /Height 2 /ColorSpace /DeviceGray", "xxxx", "", true},
      {"stencil of 8 bits", "/Width 2 /Height 2 /ImageMask true /BitsPerComponent 8", "xxxx", "",
       true},
      {"no width", "/Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "xxxx", "", true},
      {"real width", "/Width 2.0 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", "xxxx", "",
       true},
      {"no colour space", "/Width 2 /Height 2 /BitsPerComponent 8", "xxxx", "", true},
      {"decode too long", gray8 + " /Decode [0 1 0 1]", "xxxx", "", true},
      {"12 bits", "/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 12", "xxxxxx", "",
       true},
      {"stencil with a name as decode", "/Width 2 /Height 2 /ImageMask true /Decode /X", "xx", "",
       true},
  };
  for (const ImageCase& c : cases) {
    // CS0 is a palette of two RGB colours, ff0000 and 00ff00, with 1 as its highest index. It is
    // present for every case but used just by the one that names it.
    MemoryDocument doc = OnePage(
        "/XObject << /Im 10 0 R >> /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <ff000000ff00>] >>",
        "q 10 0 0 10 0 0 cm /Im Do Q",
        {{10, Stream("/Type /XObject /Subtype /Image " + c.entries, c.data)}});
    ImageRecordingDevice device;
    // Created before the page is drawn, so that it is there when drawing reports something.
    ErrorReportObserver reports;
    DrawPage(doc, &device);
    std::vector<std::string> drawn = Drawn(device);
    if (c.expected.empty()) {
      // The streamed text is evaluated only when the expectation fails, that is when drawn has an
      // entry, so drawn[0] does not read from an empty vector.
      EXPECT_TRUE(drawn.empty()) << c.label << ": " << drawn[0];
    } else {
      // Must be a fatal assertion, because the next line reads drawn[0].
      ASSERT_EQ(drawn.size(), 1u) << c.label;
      EXPECT_EQ(drawn[0], c.expected) << c.label;
    }
    EXPECT_EQ(reports.Count() > 0, c.reported) << c.label << ": " << reports.LastMessage();
  }
}

// Each size is tried as a 16-bit RGB image and as a stencil, since the two are set up from
// different entries. A 200000 by 200000 stencil already needs 25000 bytes a row, 5000000000 in
// all, which does not fit in 32 bits; 2147483647 is the largest signed 32-bit value.
TEST(ImageXObjectTest, SizesOutsideTheBudgetAreOneReportAndNoPaint) {
  for (const char* entries :
       {"/Width 0 /Height 2", "/Width 2 /Height -5", "/Width 200000 /Height 200000",
        "/Width 2147483647 /Height 2147483647"}) {
    for (const char* kind : {"/ColorSpace /DeviceRGB /BitsPerComponent 16", "/ImageMask true"}) {
      MemoryDocument doc = OnePage(
          "/XObject << /Im 10 0 R >>", "/Im Do 5 w",
          {{10, Stream(std::string("/Type /XObject /Subtype /Image ") + entries + " " + kind,
                       "xxxx")}});
      ImageRecordingDevice device;
      ErrorReportObserver reports;
      DrawPage(doc, &device);
      EXPECT_TRUE(Drawn(device).empty()) << entries << kind;
      EXPECT_EQ(reports.Count(), 1) << entries << kind;
      EXPECT_EQ(reports.LastMessage(), "bad image size") << entries << kind;
      // The line width operator follows the refused image in the content, so seeing it once shows
      // that the interpreter carried on.
      EXPECT_EQ(device.Matching("ApplyLineWidth 5").size(), 1u);
    }
  }
}

// One image with one mask object. The image's own size, depth and data are the same in each case,
// so a difference in the log comes from the mask or from how the image refers to it.
struct MaskCase {
  const char* label;
  std::string imageEntries;  // besides the 2 x 2 8-bit gray image's own
  std::string maskEntries;   // of object 11
  std::string maskData;
  // The whole log entry of the image, or empty when the image must be refused because of its mask.
  std::string expected;
  bool reported;
};

TEST(ImageXObjectTest, ExplicitAndSoftMasks) {
  const std::string image = "c 1 b 8 space 0 decode 0 1 data 00ff8040";
  // A mask has its own size: 3 pixels of 1 bit fit in one byte, so the two rows are a0 and c0
  // although the image is 2 by 2. The 16-bit soft mask samples 1001 and f002 are passed on as 10
  // and f0. A mask that cannot be used takes the image with it, so nothing is painted unmasked.
  // When a soft mask and a colour key are both given, the key is ignored without a report.
  const MaskCase cases[] = {
      {"explicit mask", "/Mask 11 0 R", "/Width 3 /Height 2 /ImageMask true", "\xa0\xc0",
       "MaskedImage 2x2 " + image + " mask 3x2 invert 0 data a0c0", false},
      {"explicit mask inverted", "/Mask 11 0 R", "/W 3 /H 2 /IM true /D [1 0]", "\xa0\xc0",
       "MaskedImage 2x2 " + image + " mask 3x2 invert 1 data a0c0", false},
      {"mask that is no image mask", "/Mask 11 0 R", "/Width 3 /Height 2", "\xa0\xc0", "", true},
      {"mask of bad size", "/Mask 11 0 R", "/Width 300000 /Height 300000 /ImageMask true",
       "\xa0\xc0", "", true},
      {"soft mask", "/SMask 11 0 R",
       "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\xf0",
       "SoftMaskedImage 2x2 " + image + " smask 2x1 c 1 b 8 space 0 decode 0 1 data 10f0", false},
      {"soft mask with decode", "/SMask 11 0 R",
       "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", "\x10\xf0",
       "SoftMaskedImage 2x2 " + image + " smask 2x1 c 1 b 8 space 0 decode 1 -1 data 10f0", false},
      {"16-bit soft mask", "/SMask 11 0 R",
       "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", "\x10\x01\xf0\x02",
       "SoftMaskedImage 2x2 " + image + " smask 2x1 c 1 b 8 space 0 decode 0 1 data 10f0", false},
      {"soft mask wins over a colour key", "/SMask 11 0 R /Mask [0 10]",
       "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\xf0",
       "SoftMaskedImage 2x2 " + image + " smask 2x1 c 1 b 8 space 0 decode 0 1 data 10f0", false},
      {"soft mask in rgb", "/SMask 11 0 R",
       "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "\x10\xf0\x00\x00\x00\x00",
       "", true},
      {"soft mask without bits", "/SMask 11 0 R", "/Width 2 /Height 1 /ColorSpace /DeviceGray",
       "\x10\xf0", "", true},
      {"soft mask of bad size", "/SMask 11 0 R",
       "/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x10\xf0", "", true},
  };
  for (const MaskCase& c : cases) {
    MemoryDocument doc = OnePage(
        "/XObject << /Im 10 0 R >>", "/Im Do",
        {{10, Stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                     "/BitsPerComponent 8 " +
                         c.imageEntries,
                     std::string("\x00\xff\x80\x40", 4))},
         {11, Stream("/Type /XObject /Subtype /Image " + c.maskEntries, c.maskData)}});
    ImageRecordingDevice device;
    ErrorReportObserver reports;
    DrawPage(doc, &device);
    std::vector<std::string> drawn = Drawn(device);
    if (c.expected.empty()) {
      EXPECT_TRUE(drawn.empty()) << c.label;
    } else {
      ASSERT_EQ(drawn.size(), 1u) << c.label;
      EXPECT_EQ(drawn[0], c.expected) << c.label;
    }
    EXPECT_EQ(reports.Count() > 0, c.reported) << c.label << ": " << reports.LastMessage();
  }
}

// Each painted image counts for up to 1000 operators towards the flush
// interval of 20000: twenty images of 2000 x 1 flush once on their own, and
// the run's end flushes what follows.
TEST(ImageXObjectTest, ImagesCountTowardsTheFlushInterval) {
  struct FlushCase {
    int width;
    size_t flushes;
  };
  // At width 2000 each image counts as 1000, so the twentieth reaches 20000 and flushes, and the
  // twenty-first is left for the flush at the end: 2 in all. At width 10 the total stays far below
  // the interval and only the end flushes.
  for (const FlushCase& c : {FlushCase{2000, 2}, FlushCase{10, 1}}) {
    std::string content;
    for (int i = 0; i < 21; ++i) content += "/Im Do\n";
    MemoryDocument doc =
        OnePage("/XObject << /Im 10 0 R >>", content,
                {{10, Stream("/Type /XObject /Subtype /Image /Width " + std::to_string(c.width) +
                                 " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                             std::string(static_cast<size_t>(c.width), 'x'))}});
    ImageRecordingDevice device;
    DrawPage(doc, &device);
    EXPECT_EQ(device.Matching("Image").size(), 21u);
    EXPECT_EQ(device.Matching("FlushOutput").size(), c.flushes) << c.width;
  }
}

TEST(ImageXObjectTest, ADeviceThatWantsNoImagesGetsNone) {
  MemoryDocument doc =
      OnePage("/XObject << /Im 10 0 R /Fm 11 0 R >>", "/Im Do /Fm Do",
              {{10, Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true",
                           std::string(1, '\0'))},
               {11, Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f")}});
  ImageRecordingDevice device;
  // Turns off images for this device before drawing. The stencil must then be passed over without
  // a device call, while the form after it is still run for the sake of its content.
  device.wantsNonText = false;
  DrawPage(doc, &device);
  EXPECT_TRUE(device.Matching("Stencil").empty());
  EXPECT_EQ(device.Matching("FillPath").size(), 1u);  // forms still run
}

// ---------------------------------------------------------------------------
// Forms

// The calls of the content (after the interpreter's set-up), without the
// page drawing's own save and restore around it.
std::vector<std::string> ContentCalls(const ImageRecordingDevice& device) {
  // Only the outermost pair is taken off, so the saves and restores that forms make stay in the
  // result. A form that is refused before it touches the device leaves an empty list.
  std::vector<std::string> calls = device.ContentLog();
  if (!calls.empty() && calls.front() == "PushState") calls.erase(calls.begin());
  // Emptiness is tested again because the erase above may have removed the only entry.
  if (!calls.empty() && calls.back() == "PopState") calls.pop_back();
  return calls;
}

TEST(FormXObjectTest, RunsInItsMatrixAndBoxWithItsResources) {
  // The form's resources name Im but not Outer, so the second image can be found only by falling
  // back to the page's resources. The line width after the form shows that the page's content
  // continues.
  MemoryDocument doc =
      OnePage("/XObject << /Fm 10 0 R /Outer 12 0 R >>", "/Fm Do 5 w",
              {{10, Stream("/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 50 40] "
                           "/Matrix [2 0 0 2 10 20] /Resources << /XObject << /Im 11 0 R >> >>",
                           "0 0 1 1 re f /Im Do /Outer Do")},
               {11, Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true",
                           std::string(1, '\0'))},
               // Not in the form's resources: found in the page's.
               {12, Stream("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ImageMask true",
                           std::string(1, '\0'))}});
  ImageRecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  // The form's matrix is applied before the page's: y = 20 becomes 792 - 20 = 772, which gives 2 0
  // 0 -2 10 772. The box corner (50, 40) then lands at x = 2 * 50 + 10 = 110 and y = 772 - 2 * 40
  // = 692. The clip comes after the matrix because the box is given in form space, and both lie
  // inside the save so that PopState undoes them.
  const std::vector<std::string> expected = {
      "PushState",
      "ApplyMatrixChange 2 0 0 2 10 20 ctm 2 0 0 -2 10 772",
      "ClipToPath m 0 0 l 50 0 l 50 40 l 0 40 l 0 0 h box 10 692 110 772",
      "FillPath m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h",
      "Stencil 1x1 invert 0 inline 0 ref 11 data 00",
      "Stencil 2x1 invert 0 inline 0 ref 12 data 00",
      "PopState",
      "ApplyLineWidth 5",
  };
  EXPECT_EQ(ContentCalls(device), expected);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
}

struct FormCase {
  const char* label;
  std::string entries;
  std::vector<std::string> expected;  // the form calls before the content's own
  bool reported;
};

TEST(FormXObjectTest, DictionaryVariants) {
  // The matrix is optional: a missing one silently means the identity, and one with four numbers
  // instead of six is reported and also replaced by the identity. The box is required, so without
  // four numbers the form is not run at all, and not even a PushState reaches the device.
  const FormCase cases[] = {
      {"no matrix",
       "/BBox [0 0 50 40]",
       {"PushState", "ApplyMatrixChange 1 0 0 1 0 0 ctm 1 0 0 -1 0 792",
        "ClipToPath m 0 0 l 50 0 l 50 40 l 0 40 l 0 0 h box 0 752 50 792",
        "FillPath m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h", "PopState"},
       false},
      {"form type 2 is reported and drawn",
       "/FormType 2 /BBox [0 0 50 40]",
       {"PushState", "ApplyMatrixChange 1 0 0 1 0 0 ctm 1 0 0 -1 0 792",
        "ClipToPath m 0 0 l 50 0 l 50 40 l 0 40 l 0 0 h box 0 752 50 792",
        "FillPath m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h", "PopState"},
       true},
      {"bad matrix gives the identity",
       "/BBox [0 0 50 40] /Matrix [2 0 0 2]",
       {"PushState", "ApplyMatrixChange 1 0 0 1 0 0 ctm 1 0 0 -1 0 792",
        "ClipToPath m 0 0 l 50 0 l 50 40 l 0 40 l 0 0 h box 0 752 50 792",
        "FillPath m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h", "PopState"},
       true},
      {"no box", "/Matrix [1 0 0 1 0 0]", {}, true},
      {"box of three numbers", "/BBox [0 0 50]", {}, true},
      {"box with a name", "/BBox [0 0 50 /X]", {}, true},
  };
  for (const FormCase& c : cases) {
    MemoryDocument doc =
        OnePage("/XObject << /Fm 10 0 R >>", "/Fm Do",
                {{10, Stream("/Type /XObject /Subtype /Form " + c.entries, "0 0 1 1 re f")}});
    ImageRecordingDevice device;
    ErrorReportObserver reports;
    DrawPage(doc, &device);
    EXPECT_EQ(ContentCalls(device), c.expected) << c.label;
    EXPECT_EQ(reports.Count() > 0, c.reported) << c.label << ": " << reports.LastMessage();
  }
}

TEST(FormXObjectTest, TransparencyGroupRunsInsideADeviceGroup) {
  // The graphics state before the form sets opacities and a blend mode other than the defaults, so
  // the resets inside the form can be seen in the log.
  MemoryDocument doc = OnePage(
      "/XObject << /Fm 10 0 R >> /ExtGState << /Half << /ca 0.5 /CA 0.25 /BM /Multiply >> >>",
      "/Half gs /Fm Do",
      {{10, Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 40] "
                   "/Group << /S /Transparency /CS /DeviceRGB /I true >>",
                   "0 0 1 1 re f")}});
  ImageRecordingDevice device;
  DrawPage(doc, &device);
  std::vector<std::string> calls = ContentCalls(device);
  // After the gs calls: the form's save, matrix and clip, then the reset.
  const std::vector<std::string> expected = {
      "PushState",
      "ApplyMatrixChange 1 0 0 1 0 0 ctm 1 0 0 -1 0 792",
      "ClipToPath m 0 0 l 50 0 l 50 40 l 0 40 l 0 0 h box 0 752 50 792",
      "ApplyBlendMode 0",
      "ApplyFillOpacity 1",
      "ApplyStrokeOpacity 1",
      "RemoveSoftMask",
      "BeginGroup 0 0 50 40 space 2 isolated 1 knockout 0 softmask 0",
      "FillPath m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h",
      "EndGroup",
      "PopState",
      "CompositeGroup 0 0 50 40",
  };
  // Guards the subtraction below, which would step in front of the first element if the log were
  // shorter than the expected tail.
  ASSERT_GE(calls.size(), expected.size());
  // Compares just the end of the log, so the exact calls made by the gs operator are not pinned
  // here.
  EXPECT_EQ(std::vector<std::string>(calls.end() - static_cast<long>(expected.size()), calls.end()),
            expected);
}

// Soft masks (from the graphics state) run their group form through RunForm:
// inside a soft-mask group, and installed after the form's state is gone.
TEST(FormXObjectTest, SoftMaskFormEndsInInstallSoftMask) {
  ImageRecordingDevice device;
  document::PageBox page{0, 0, 612, 792};
  {
    // Built directly, without a document or a page drawing, so that RunForm can be called with its
    // own arguments. The block destroys the interpreter before the log is read.
    ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, page, nullptr, 0, nullptr,
                                   nullptr);
    std::string content = "0 0 1 1 re f";
    document::PdfValue form;
    testing::MakeContentStream(content, &form);
    const double matrix[6] = {1, 0, 0, 1, 5, 6};
    const double box[4] = {0, 0, 10, 20};
    ComponentColor backdrop;
    // 0x8000 is 32768, the backdrop value that has to turn up unchanged in the InstallSoftMask
    // entry.
    backdrop.c[0] = 0x8000;
    EXPECT_TRUE(interpreter.RunForm(form, nullptr, matrix, box, true, true, nullptr, false, false,
                                    true, nullptr, &backdrop));
  }
  // The offset (5, 6) gives 792 - 6 = 786, and the 10 by 20 box covers x from 5 to 15 and y from
  // 766 to 786. No gs ran before, and the log has only the soft mask reset, not the blend and
  // opacity ones. InstallSoftMask comes after PopState, since a mask installed earlier would
  // belong to the state being dropped.
  const std::vector<std::string> expected = {
      "PushState",
      "ApplyMatrixChange 1 0 0 1 5 6 ctm 1 0 0 -1 5 786",
      "ClipToPath m 0 0 l 10 0 l 10 20 l 0 20 l 0 0 h box 5 766 15 786",
      "RemoveSoftMask",
      "BeginGroup 0 0 10 20 space none isolated 0 knockout 0 softmask 1",
      "FillPath m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h",
      "EndGroup",
      "PopState",
      "InstallSoftMask 0 0 10 20 alpha 1 transfer 0 backdrop 32768",
  };
  // Uses the log as it is: no page drawing wraps this run, and ContentCalls would cut off the
  // form's own PushState.
  EXPECT_EQ(device.ContentLog(), expected);
}

// Forms F10 .. F40, each drawing a square and the next one.
TEST(FormXObjectTest, NestingStopsAtTheSharedLimit) {
  std::map<int, std::string> objects;
  // Makes 31 linked forms, and object 41 ends the chain without a further call. The 32 levels are
  // more than the limit lets run, so the stop comes from the limit and not from the end of the
  // chain.
  for (int n = 10; n <= 40; ++n) {
    objects[n] = Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << "
        "/Next " +
            std::to_string(n + 1) + " 0 R >> >>",
        "0 0 1 1 re f /Next Do");
  }
  objects[41] = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
  MemoryDocument doc = OnePage("/XObject << /Fm 10 0 R >>", "/Fm Do 5 w", objects);
  ImageRecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  // Each form that runs fills one square, so the fills count the levels reached.
  EXPECT_EQ(device.Matching("FillPath").size(),
            static_cast<size_t>(ContentInterpreter::kMaxNestedRuns));
  // The refused form's content is never read, so the levels below it cannot add reports of their
  // own.
  EXPECT_EQ(reports.Count(), 1);
  // A level that is refused must not leave a save behind, or the page would go on in a form's
  // state.
  EXPECT_EQ(device.Matching("PushState").size(), device.Matching("PopState").size());
  EXPECT_EQ(device.Matching("ApplyLineWidth 5").size(), 1u);
}

// 21 forms nested in one another all run; a 22nd level is not run.
TEST(FormXObjectTest, TwentyOneLevelsRunAndTheTwentySecondDoesNot) {
  for (int levels : {21, 22}) {
    SCOPED_TRACE(levels);
    std::map<int, std::string> objects;
    // For 21 levels the forms are objects 10 to 30, for 22 they are 10 to 31. The last one has no
    // Next call, so a chain that fits ends without a failed lookup and therefore without a report.
    const int last = 10 + levels - 1;
    for (int n = 10; n < last; ++n) {
      objects[n] = Stream(
          "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << "
          "/Next " +
              std::to_string(n + 1) + " 0 R >> >>",
          "0 0 1 1 re f /Next Do");
    }
    objects[last] = Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
    MemoryDocument doc = OnePage("/XObject << /Fm 10 0 R >>", "/Fm Do", objects);
    ImageRecordingDevice device;
    ErrorReportObserver reports;
    DrawPage(doc, &device);
    // The same for both lengths: at 22 levels the innermost form is the one refused. The number is
    // written out here, while the test above compares with the constant, so changing the limit
    // means changing this test too.
    EXPECT_EQ(device.Matching("FillPath").size(), 21u);
    EXPECT_EQ(reports.Count(), levels == 21 ? 0 : 1);
  }
}

// A form that draws itself twice would run 2^20 times under the depth limit
// alone; the running-stream check refuses each inner call at once.
TEST(FormXObjectTest, SelfReferenceIsSkippedWithAReport) {
  struct SelfCase {
    const char* label;
    std::string resources;  // of the form
    std::string content;
    int reports;
  };
  // Both names lead back to object 10, so it is the stream that is recognised and not the name.
  // The first form calls itself twice and gets a report for each call. The second has no
  // resources, finds Fm in the page's and calls it once.
  const SelfCase cases[] = {
      {"through its own resources", "/Resources << /XObject << /Me 10 0 R >> >>",
       "0 0 1 1 re f /Me Do /Me Do", 2},
      {"through the page's resources", "", "0 0 1 1 re f /Fm Do", 1},
  };
  for (const SelfCase& c : cases) {
    MemoryDocument doc = OnePage(
        "/XObject << /Fm 10 0 R >>", "/Fm Do 5 w",
        {{10,
          Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] " + c.resources, c.content)}});
    ImageRecordingDevice device;
    ErrorReportObserver reports;
    auto start = std::chrono::steady_clock::now();
    DrawPage(doc, &device);
    // A wide bound, meant to catch a run that doubles at each level rather than to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.label;
    EXPECT_EQ(device.Matching("FillPath").size(), 1u) << c.label;
    EXPECT_EQ(reports.Count(), c.reports) << c.label;
    EXPECT_EQ(device.Matching("ApplyLineWidth 5").size(), 1u) << c.label;
  }
}

// Saves a form leaves open are closed with it: its matrix does not reach
// the content after it.
TEST(FormXObjectTest, SavesLeftOpenInsideAFormCloseWithIt) {
  // The form saves twice, scales by 2 and ends without a restore. The page then clips to a unit
  // square, which shows the matrix in force at that point.
  MemoryDocument doc = OnePage(
      "/XObject << /Fm 10 0 R >>", "/Fm Do 0 0 1 1 re W n",
      {{10, Stream("/Type /XObject /Subtype /Form /BBox [0 0 50 40]", "q q 2 0 0 2 0 0 cm")}});
  ImageRecordingDevice device;
  DrawPage(doc, &device);
  EXPECT_EQ(device.Matching("PushState").size(), device.Matching("PopState").size());
  // The clip after the form is in the page's space.
  EXPECT_EQ(device.Matching("ClipToPath m 0 0 l 1 0").back(),
            "ClipToPath m 0 0 l 1 0 l 1 1 l 0 1 l 0 0 h box 0 791 1 792");
}

// Covers what Do does besides running a form or painting an image: handing a form to the device by
// reference, passing on PostScript, and refusing objects with a wrong or missing subtype or no
// stream.
TEST(FormXObjectTest, OtherSubtypesAndLookUps) {
  struct DoCase {
    const char* label;
    std::string object10;
    bool byReference;
    std::vector<std::string> expected;
    bool reported;
  };
  const DoCase cases[] = {
      {"form drawn by reference",
       Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f"),
       true,
       {"FormByReference 10 0"},
       false},
      {"PostScript",
       Stream("/Type /XObject /Subtype /PS", "% nothing"),
       false,
       {"PostScript level1 0"},
       false},
      {"unknown subtype", Stream("/Type /XObject /Subtype /Foo", ""), false, {}, true},
      {"no subtype", Stream("/Type /XObject", ""), false, {}, true},
      {"not a stream", "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", false, {}, true},
  };
  for (const DoCase& c : cases) {
    // The second Do names nothing in the resources. It adds one report to each case, and getting
    // that report also shows that the content goes on after the first object was refused.
    MemoryDocument doc =
        OnePage("/XObject << /X 10 0 R >>", "/X Do /Missing Do", {{10, c.object10}});
    ImageRecordingDevice device;
    device.drawsFormsByReference = c.byReference;
    ErrorReportObserver reports;
    DrawPage(doc, &device);
    EXPECT_EQ(Drawn(device), c.expected) << c.label;
    // The unknown name is always one report.
    EXPECT_EQ(reports.Count(), c.reported ? 2 : 1) << c.label << ": " << reports.LastMessage();
    // In the by-reference case the device takes over the form, so its content must not be run as
    // well, or it would be painted twice.
    EXPECT_TRUE(device.Matching("FillPath").empty()) << c.label;
  }
}

// ---------------------------------------------------------------------------
// Files made by other programs (tests/fixtures/content/make_xobject_pages.py)

TEST(XObjectFixtureTest, ReportlabImagesInlineImageAndForms) {
  std::string path = testing::FixturePath("content/reportlab_images.pdf");
  document::PdfDocument doc(new document::ByteString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk());
  ImageRecordingDevice device;
  ErrorReportObserver reports;
  // Draws directly with the arguments that DrawPage uses, because that helper takes a
  // MemoryDocument and this document is read from a file.
  doc.GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr, nullptr);
  std::vector<std::string> drawn = Drawn(device);
  // Fatal, since the entries are read by index below. The forms are run in place and leave no
  // entry of their own in this list, so the four are images.
  ASSERT_EQ(drawn.size(), 4u);
  // A JPEG through ASCII85 and DCT: 12 x 8 RGB from the DCT decoder.
  EXPECT_EQ(drawn[0].rfind("Image 12x8 c 3 b 8 space 2 decode 0 1 kind 6 key none inline 0 ref", 0),
            0u)
      << drawn[0];
  // A PNG with alpha: pixel (x, y) is (200, 40y, 10x) and its alpha 40x + 10,
  // as a gray soft mask.
  EXPECT_EQ(
      drawn[1].rfind("SoftMaskedImage 6x4 c 3 b 8 space 2 decode 0 1 data c80000c8000ac80014", 0),
      0u)
      << drawn[1];
  // Searched for separately because the colour data in front of it is only checked at its start.
  // The first row is 0a 32 5a 82 aa d2, that is 10, 50, 90, 130, 170 and 210, and the second row
  // starts again at 0a.
  EXPECT_NE(drawn[1].find(" smask 6x4 c 1 b 8 space 0 decode 0 1 data 0a325a82aad20a32"),
            std::string::npos)
      << drawn[1];
  // Pixel (x, y) is (5x, 5y, 0); the key ranges as written.
  EXPECT_EQ(drawn[2].rfind("Image 5x3 c 3 b 8 space 2 decode 0 1 kind 7 key 0 10 0 10 0 10 "
                           "inline 0 ref 6 data 0000000500000a00000f00001400000005000505",
                           0),
            0u)
      << drawn[2];
  // The inline image through ASCII85 and Flate: pixel (x, y) is (60x, 120y, 33).
  EXPECT_EQ(drawn[3],
            "Image 4x2 c 3 b 8 space 2 decode 0 1 kind 7 key none inline 1 data "
            "0000213c0021780021b400210078213c7821787821b47821");
  EXPECT_EQ(device.Matching("ApplyLineWidth 7").size(), 1u);
  // The form, drawn at (100, 150) and (160, 150) on a page 300 high,
  // clipped to its box.
  const std::vector<std::string> clips = {
      "ClipToPath m 0 0 l 50 0 l 50 40 l 0 40 l 0 0 h box 100 110 150 150",
      "ClipToPath m 0 0 l 50 0 l 50 40 l 0 40 l 0 0 h box 160 110 210 150",
  };
  // On a page 300 high the form at (100, 150) with a box 40 high reaches from 300 - 190 = 110 to
  // 300 - 150 = 150. The second drawing differs only in x, so the first one's offset was undone
  // before it.
  EXPECT_EQ(device.Matching("ClipToPath m 0 0 l 50 0"), clips);
  // One even-odd fill for each of the two drawings, with the path still in the form's own
  // coordinates.
  EXPECT_EQ(device.Matching("FillPathEvenOdd m 5 5 l 25 5 l 25 25 l 5 25 l 5 5 h").size(), 2u);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
}

}  // namespace
}  // namespace morvenda::content
