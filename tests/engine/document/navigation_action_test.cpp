// Navigation actions, explicit destinations, file specs and URI
// joining.
#include "engine/document/navigation_action.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/document/error_report.h"
#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::document {
namespace {

using testing::MemoryDocument;
using testing::TestPdf;

// A one-page document whose object 10 is the given text, so that values are
// parsed (and their references resolved) as in a real file.
class ValueHolder {
 public:
  // Loads object 10 through the table, so the value passes through the parser instead of being put
  // together by hand.
  explicit ValueHolder(const std::string& text) : doc_(Build(text)) {
    doc_->Xref()->LoadObject(10, 0, &value_);
  }
  const PdfValue& Value() const { return value_; }

 private:
  // Object 3 is the page that the cases name as 3 0 R.
  static std::string Build(const std::string& text) {
    TestPdf pdf = testing::PagesOnly("3 0 R", "1");
    pdf.objects[3] = "<< /Type /Page >>";
    pdf.objects[10] = text;
    return pdf.Build();
  }
  // Declared before value_, so the value is destroyed while its document still exists.
  MemoryDocument doc_;
  PdfValue value_;
};

// A null string becomes readable text, so a missing field shows up as a failed comparison instead
// of a crash.
std::string Text(const ByteString* string) {
  return string ? std::string(string->Data(), string->Length()) : "(null)";
}

// Separates operands that are missing from operands of the wrong type. A missing one makes the
// destination invalid, as in /FitH with no number or /FitR with three, while /FitH null and /FitR
// 1 2 /x 4 fall back to FitPage. For /XYZ it is the other way round: missing operands are
// accepted, and a string operand is refused.
TEST(NavigationActionTest, Destinations) {
  struct Case {
    const char* array;
    bool ok = false;
    DestinationKind kind = DestinationKind::FitPage;
    bool byRef = false;
    // An integer in the array counts from 0 and PageNumber() from 1, so [3 /XYZ ...] expects 4 and
    // [0 /FitV 72] expects 1. A reference keeps its object number.
    int page = 0;  // the reference's number, or the page number
    // Set by /XYZ alone: [1 0 R /FitH 500] has a top of 500 but hasTop stays false. A null operand
    // clears the flag, while a zoom of 0 still counts as given.
    bool hasLeft = false, hasTop = false, hasZoom = false;
    // The rows fill these by position, so the /FitH row needs three zeros before its top of 500,
    // and /FitR 1 2 3 4 gives left 1, bottom 2, right 3, top 4.
    double left = 0, bottom = 0, right = 0, top = 0, zoom = 0;
  } cases[] = {
      {"[3 /XYZ null 700 0]", true, DestinationKind::LeftTopZoom, false, 4, false, true, true, 0, 0,
       0, 700, 0},
      {"[3 0 R /XYZ 10 20 1.5]", true, DestinationKind::LeftTopZoom, true, 3, true, true, true, 10,
       0, 0, 20, 1.5},
      {"[3 0 R /XYZ]", true, DestinationKind::LeftTopZoom, true, 3, false, false, false},
      {"[3 0 R /XYZ (a) 1 1]", false},
      {"[1 0 R /FitH]", false},
      {"[1 0 R /FitH null]", true, DestinationKind::FitPage, true, 1},
      {"[1 0 R /FitH 500]", true, DestinationKind::FitWidth, true, 1, false, false, false, 0, 0, 0,
       500},
      {"[0 /FitV 72]", true, DestinationKind::FitHeight, false, 1, false, false, false, 72},
      {"[0 /FitBH 9]", true, DestinationKind::FitBoundsWidth, false, 1, false, false, false, 0, 0,
       0, 9},
      {"[0 /FitBV 8]", true, DestinationKind::FitBoundsHeight, false, 1, false, false, false, 8},
      {"[0 /FitR 1 2 3 4]", true, DestinationKind::FitRect, false, 1, false, false, false, 1, 2, 3,
       4},
      {"[0 /FitR 1 2 /x 4]", true, DestinationKind::FitPage, false, 1},
      {"[0 /FitR 1 2 3]", false},
      {"[3 0 R /Fit]", true, DestinationKind::FitPage, true, 3},
      {"[3 0 R /FitB]", true, DestinationKind::FitBounds, true, 3},
      {"[3 0 R /Zoom]", false},
      {"[3 0 R 5]", false},
      {"[(page) /Fit]", false},
      {"[0]", false},
      {"[]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    ValueHolder holder(c.array);
    ASSERT_TRUE(holder.Value().IsArray());
    NavDestination dest(holder.Value().GetArray());
    ASSERT_EQ(dest.IsOk(), c.ok);
    // An invalid destination has no further fields worth comparing.
    if (!c.ok) continue;
    EXPECT_EQ(dest.Kind(), c.kind);
    EXPECT_EQ(dest.PageIsRef(), c.byRef);
    EXPECT_EQ(c.byRef ? dest.PageRef().number : dest.PageNumber(), c.page);
    EXPECT_EQ(dest.HasLeft(), c.hasLeft);
    EXPECT_EQ(dest.HasTop(), c.hasTop);
    EXPECT_EQ(dest.HasZoom(), c.hasZoom);
    if (c.kind == DestinationKind::FitPage) continue;  // coordinates unused
    EXPECT_DOUBLE_EQ(dest.Left(), c.left);
    EXPECT_DOUBLE_EQ(dest.Bottom(), c.bottom);
    EXPECT_DOUBLE_EQ(dest.Right(), c.right);
    EXPECT_DOUBLE_EQ(dest.Top(), c.top);
    EXPECT_DOUBLE_EQ(dest.Zoom(), c.zoom);
  }
}

// Pins how a slash path turns into a Windows path. One letter between slashes is a drive, so
// /c/docs/a.pdf gives c:\docs\a.pdf. A longer first part followed by another slash is a server, so
// /server/share/a.pdf gets two leading backslashes. With no further slash, /top keeps one. In a
// dictionary a string under /DOS wins over /F, a /DOS of another type is passed over, and /UF
// alone gives no path.
TEST(NavigationActionTest, FileSpecifications) {
  struct Case {
    const char* entry;
    const char* path;  // null: no path
  } cases[] = {
      {"(/c/docs/a.pdf)", "c:\\docs\\a.pdf"},
      {"(/c)", "c:"},
      {"(/server/share/a.pdf)", "\\\\server\\share\\a.pdf"},
      {"(//x/y)", "\\x\\y"},
      {"(a\\\\/b)", "a/b"},  // the string's bytes are a \ / b
      {"(/top)", "\\top"},
      {"(docs/a.pdf)", "docs\\a.pdf"},
      {"<< /F (x/y.pdf) >>", "x\\y.pdf"},
      {"<< /DOS (dos.pdf) /F (any.pdf) >>", "dos.pdf"},
      {"<< /DOS 5 /F (any.pdf) >>", "any.pdf"},
      {"<< /UF (u.pdf) >>", nullptr},
      {"/a.pdf", nullptr},
      {"7", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    ValueHolder holder(c.entry);
    std::unique_ptr<ByteString> path = FileSpecToLocalPath(holder.Value());
    if (!c.path) {
      EXPECT_EQ(path, nullptr);
      continue;
    }
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(Text(path.get()), c.path);
  }
}

// Pins which entries each action type needs and of what type. /D of a GoTo may be an array, string
// or name, /URI must be a string and /N a name, and GoToR needs both /F and /D. An /S name without
// a class of its own, such as Thread, still gives a valid action of kind Unknown that keeps the
// name; an /S that is missing or a string gives null.
TEST(NavigationActionTest, ActionDictionaries) {
  struct Case {
    const char* dict;
    bool valid;
    NavActionKind kind = NavActionKind::Unknown;
    const char* detail = "";  // the main text field of the action, as text
  } cases[] = {
      {"<< /S /GoTo /D [3 0 R /Fit] >>", true, NavActionKind::GoToPage, "explicit"},
      {"<< /S /GoTo /D (chapter1) >>", true, NavActionKind::GoToPage, "chapter1"},
      {"<< /S /GoTo /D /chapter2 >>", true, NavActionKind::GoToPage, "chapter2"},
      {"<< /S /GoTo /D 5 >>", false},
      {"<< /S /GoTo /D [3 0 R /FitH] >>", false},
      {"<< /S /GoToR /F (/c/a.pdf) /D [0 /Fit] >>", true, NavActionKind::GoToFile, "c:\\a.pdf"},
      {"<< /S /GoToR /F (a.pdf) >>", false},
      {"<< /S /GoToR /D [0 /Fit] >>", false},
      {"<< /S /Launch /F (run/me.exe) >>", true, NavActionKind::Launch, "run\\me.exe"},
      {"<< /S /Launch /Win << /F (w.exe) /P (-x) >> >>", true, NavActionKind::Launch, "w.exe"},
      {"<< /S /Launch >>", false},
      {"<< /S /URI /URI (http://x/y) >>", true, NavActionKind::Uri, "http://x/y"},
      {"<< /S /URI /URI /name >>", false},
      {"<< /S /Named /N /NextPage >>", true, NavActionKind::Named, "NextPage"},
      {"<< /S /Named /N (NextPage) >>", false},
      {"<< /S /Movie /Annotation 3 0 R >>", true, NavActionKind::Movie, "ref 3"},
      {"<< /S /Movie /T (clip) >>", true, NavActionKind::Movie, "clip"},
      {"<< /S /Movie >>", false},
      {"<< /S /Thread /D 1 >>", true, NavActionKind::Unknown, "Thread"},
      {"<< /D [0 /Fit] >>", false},
      {"<< /S (GoTo) /D [0 /Fit] >>", false},
      {"[/S /GoTo]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    ValueHolder holder(c.dict);
    std::unique_ptr<NavAction> action = NavAction::FromDictionary(holder.Value(), nullptr);
    ASSERT_EQ(action != nullptr, c.valid);
    if (!action) continue;
    EXPECT_TRUE(action->IsValid());
    ASSERT_EQ(action->Kind(), c.kind);
    std::string detail;
    // The casts below rely on the kind compared just above, where a mismatch ends the test.
    switch (c.kind) {
      case NavActionKind::GoToPage: {
        auto* goTo = static_cast<GoToPageAction*>(action.get());
        // An explicit destination is looked for first; without one the action carries a name
        // instead.
        detail = goTo->Destination() ? "explicit" : Text(goTo->NamedDestination());
        break;
      }
      case NavActionKind::GoToFile:
        detail = Text(static_cast<GoToFileAction*>(action.get())->FilePath());
        break;
      case NavActionKind::Launch:
        detail = Text(static_cast<LaunchAction*>(action.get())->FilePath());
        break;
      case NavActionKind::Uri:
        detail = Text(static_cast<UriAction*>(action.get())->Uri());
        break;
      case NavActionKind::Named:
        detail = Text(static_cast<NamedAction*>(action.get())->Name());
        break;
      case NavActionKind::Movie: {
        auto* movie = static_cast<MovieAction*>(action.get());
        // A negative number means that no annotation was referenced, and the movie is then known
        // by its title.
        detail = movie->AnnotationRef().number >= 0
                     ? "ref " + std::to_string(movie->AnnotationRef().number)
                     : Text(movie->Title());
        break;
      }
      case NavActionKind::Unknown:
        detail = Text(static_cast<UnknownAction*>(action.get())->TypeName());
        break;
    }
    EXPECT_EQ(detail, c.detail);
  }
}

TEST(NavigationActionTest, LaunchWithoutAFileIsReportedOnce) {
  ValueHolder holder("<< /S /Launch >>");
  // Created when the holder's document has already been parsed, right before the call whose
  // reports are counted.
  ErrorReportObserver reports;
  EXPECT_EQ(NavAction::FromDictionary(holder.Value(), nullptr), nullptr);
  EXPECT_EQ(reports.Count(), 1);

  // With no /F at the top level, both the path and the parameters come from the /Win dictionary.
  ValueHolder withParameters("<< /S /Launch /Win << /F (w.exe) /P (-x) >> >>");
  auto action = NavAction::FromDictionary(withParameters.Value(), nullptr);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(Text(static_cast<LaunchAction*>(action.get())->Parameters()), "-x");
}

TEST(NavigationActionTest, RelativeUrisJoinTheBase) {
  struct Case {
    const char* base;  // null: none
    const char* uri;
    const char* joined;
  } cases[] = {
      {"http://a/", "/b", "http://a/b"},
      {"http://a", "b", "http://a/b"},
      {"http://a", "/b", "http://a/b"},
      {"http://a/", "b", "http://a/b"},
      {"http://a?", "/b", "http://a?b"},
      {"http://a/", "mailto:x", "mailto:x"},
      {"http://a/", "http://c/d", "http://c/d"},
      {"http://a/", "x/y:z", "http://a/x/y:z"},
      {"", "b", "b"},
      {nullptr, "/b", "/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base ? c.base : "(none)") + " + " + c.uri);
    PdfValue uri;
    uri.SetString(new ByteString(c.uri));
    std::unique_ptr<ByteString> base;
    if (c.base) base = std::make_unique<ByteString>(c.base);
    // The action gets a plain pointer; base is declared earlier in the loop body and so outlives
    // it.
    UriAction action(uri, base.get());
    ASSERT_TRUE(action.IsValid());
    EXPECT_EQ(Text(action.Uri()), c.joined);
  }
}

// Here the value is the destination itself, with no action dictionary around it. A string gives a
// named GoToPageAction, an array an explicit one, and a number gives null.
TEST(NavigationActionTest, BareDestinations) {
  ValueHolder named("(intro)");
  auto action = NavAction::FromDestination(named.Value());
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(Text(static_cast<GoToPageAction*>(action.get())->NamedDestination()), "intro");

  ValueHolder array("[3 0 R /XYZ 0 792 null]");
  action = NavAction::FromDestination(array.Value());
  ASSERT_NE(action, nullptr);
  // Fetched after action was reassigned, and used while that action is still held.
  const NavDestination* dest = static_cast<GoToPageAction*>(action.get())->Destination();
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(dest->PageRef().number, 3);
  EXPECT_FALSE(dest->HasZoom());

  ValueHolder number("5");
  EXPECT_EQ(NavAction::FromDestination(number.Value()), nullptr);
}

}  // namespace
}  // namespace morvenda::document
