// Font files on the machine: the system font list's naming, style and order
// rules, the look-up by PDF font name, and the standard fonts' file search.
#include "engine/document/font_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "tests/support/scoped_env.h"

namespace morvenda::document {
namespace {

// Builds one face as fontconfig would describe it. The index is the face's position within its
// file, and 0 suits a file with a single font.
InstalledFace Face(const char* family, int weight, int slant, const char* file,
                   const char* style = "", int index = 0) {
  InstalledFace face;
  face.family = family;
  face.style = style;
  face.weight = weight;
  face.slant = slant;
  face.file = file;
  face.index = index;
  return face;
}

// Values on fontconfig's weight and slant scales, because the list is given the raw numbers and
// derives its bold and italic flags from them.
constexpr int kRegular = 80, kDemiBold = 180, kMedium = 100, kBold = 200;
constexpr int kRoman = 0, kItalic = 100, kOblique = 110;

// The faces are deliberately out of order, and one family name contains a hyphen, so that sorting
// and name cleaning both have work to do.
SystemFontList SampleList() {
  return SystemFontList({
      Face("Times New Roman", kBold, kItalic, "/f/timesbi.ttf", "Bold Italic"),
      Face("Times New Roman", kRegular, kRoman, "/f/times.ttf", "Regular"),
      Face("Times New Roman", kBold, kRoman, "/f/timesbd.ttf", "Bold"),
      Face("Times New Roman", kRegular, kItalic, "/f/timesi.ttf", "Italic"),
      Face("Ar-ial", kDemiBold, kOblique, "/f/ariadbo.ttf", "DemiBold Oblique"),
      Face("Ar-ial", kMedium, kRoman, "/f/arialm.ttf", "Medium"),
      // Same face twice: the first in family, style, file order wins.
      Face("Ar-ial", kRegular, kRoman, "/f/z-arial.ttf", "Regular"),
      Face("Ar-ial", kRegular, kRoman, "/f/a-arial.ttf", "Regular"),
      Face("Collection", kRegular, kRoman, "/f/coll.ttc", "Regular", 1),  // not index 0
  });
}

TEST(SystemFontListTest, NamesStylesAndUniqueness) {
  SystemFontList list = SampleList();
  std::vector<std::string> seen;
  for (int i = 0; i < list.Count(); ++i) {
    const SystemFontEntry* entry = list.At(i);
    EXPECT_EQ(entry->kind, FontFileKind::TrueType);
    seen.push_back(std::string(entry->name->Data()) + (entry->bold ? "+b" : "") +
                   (entry->italic ? "+i" : "") + " " + entry->path->Data());
  }
  // Nine faces shrink to six entries. The collection face is left out for its index of 1. Medium
  // and the two Regular faces of "Ar-ial" share one name and one pair of flags, and "Medium" sorts
  // before "Regular", so arialm.ttf is kept. DemiBold counts as bold and oblique as italic.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Arial+b+i /f/ariadbo.ttf", "Arial /f/arialm.ttf",
                      "TimesNewRoman+b /f/timesbd.ttf", "TimesNewRoman+b+i /f/timesbi.ttf",
                      "TimesNewRoman+i /f/timesi.ttf", "TimesNewRoman /f/times.ttf"}));
}

TEST(SystemFontListTest, FindByNameRemovesSeparatorsAndStyleSuffixes) {
  SystemFontList list = SampleList();
  struct Case {
    const char* name;
    const char* path;  // null: no match
  };
  // Suffixes are taken off from the end: "TimesNewRomanPS-BoldItalicMT" loses its hyphen, MT,
  // Italic, Bold and PS, leaving "TimesNewRoman" with both flags set. With "ItalicBold" just Bold
  // comes off, and "TimesNewRomanItalic" matches no entry. The flags must agree as well as the
  // name, which is why "Arial-Italic" finds nothing although a bold italic Arial exists.
  const Case cases[] = {
      {"Times New Roman", "/f/times.ttf"},
      {"TimesNewRoman,Bold", "/f/timesbd.ttf"},
      {"TimesNewRomanPS-BoldItalicMT", "/f/timesbi.ttf"},
      {"TimesNewRoman-ItalicBold", nullptr},  // italic not last: stays in the name
      {"TimesNewRoman-Regular", "/f/times.ttf"},
      {"TimesNewRomanPSMT", "/f/times.ttf"},
      {"Arial", "/f/arialm.ttf"},
      {"Arial-BoldItalic", "/f/ariadbo.ttf"},
      {"Arial-Italic", nullptr},  // no regular-weight italic face
      {"MT", nullptr},
      {"", nullptr},
      {"Collection", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemFontEntry* entry = list.FindByName(ByteString(c.name));
    if (c.path) {
      ASSERT_NE(entry, nullptr);
      EXPECT_STREQ(entry->path->Data(), c.path);
    } else {
      EXPECT_EQ(entry, nullptr);
    }
  }
}

TEST(SystemFontListTest, InstalledFacesComeFromFontconfigInAFixedOrder) {
  std::vector<InstalledFace> faces = SystemFontList::ListInstalledFaces();
  SystemFontList first(faces);
  // The same faces in reverse must give the same list; otherwise the file chosen among duplicates
  // would depend on the order in which fontconfig happens to return them.
  std::reverse(faces.begin(), faces.end());
  SystemFontList second(faces);
  ASSERT_EQ(first.Count(), second.Count());
  for (int i = 0; i < first.Count(); ++i) {
    EXPECT_STREQ(first.At(i)->path->Data(), second.At(i)->path->Data());
  }
  // fonts-dejavu-core and fonts-liberation2 are installed on every build machine.
  SystemFontEntry* bold = first.FindByName(ByteString("DejaVuSans-Bold"));
  ASSERT_NE(bold, nullptr);
  // Compares the file name alone, since the folder is up to the system's font packages.
  EXPECT_NE(std::strstr(bold->path->Data(), "DejaVuSans-Bold.ttf"), nullptr);
  SystemFontEntry* italic = first.FindByName(ByteString("LiberationSerif,Italic"));
  ASSERT_NE(italic, nullptr);
  EXPECT_NE(std::strstr(italic->path->Data(), "LiberationSerif-Italic.ttf"), nullptr);
  // Paths must be absolute, so that opening a font does not depend on the working directory.
  for (const InstalledFace& face : faces) EXPECT_EQ(face.file.front(), '/');
}

// A private fontconfig configuration whose only folder holds the four DejaVu
// Sans faces: the list then holds exactly them, under the name rule.
TEST(SystemFontListTest, APrivateConfigurationListsOnlyItsFolder) {
  const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu";
  const char* files[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                         "DejaVuSans-BoldOblique.ttf"};
  // Runs before anything is created, so a skipped test leaves no folder behind.
  for (const char* file : files) {
    if (!std::filesystem::exists(source / file)) GTEST_SKIP() << "fonts-dejavu-core is missing";
  }
  char folder[] = "/tmp/morvenda-fc-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::filesystem::path root = folder;
  std::filesystem::create_directory(root / "fonts");
  for (const char* file : files) std::filesystem::copy_file(source / file, root / "fonts" / file);
  const std::string config = (root / "fonts.conf").string();
  // The configuration names one font folder and includes no other configuration, which keeps the
  // machine's own fonts out. Its cache lies under the same root and is removed along with it.
  if (FILE* out = std::fopen(config.c_str(), "w")) {
    std::fprintf(out,
                 "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                 "<fontconfig><dir>%s/fonts</dir><cachedir>%s/cache</cachedir></fontconfig>\n",
                 folder, folder);
    // Closing flushes the text to disk, which has to happen before fontconfig reads the file
    // below.
    std::fclose(out);
  }
  {
    // Must be in force before ListInstalledFaces runs, as fontconfig finds its configuration
    // through this variable.
    testing::ScopedEnv env("FONTCONFIG_FILE", config.c_str());
    SystemFontList list(SystemFontList::ListInstalledFaces());
    // The four faces share a family but differ in their bold and italic flags, so none is dropped
    // as a duplicate.
    EXPECT_EQ(list.Count(), 4);
    struct Case {
      const char* name;
      const char* file;  // null: no match
    };
    // Spaces in the requested name do not matter, and asking for Italic finds the faces that the
    // font itself calls Oblique.
    const Case cases[] = {
        {"DejaVu Sans", "DejaVuSans.ttf"},
        {"DejaVuSans,Bold", "DejaVuSans-Bold.ttf"},
        {"DejaVu Sans,BoldItalic", "DejaVuSans-BoldOblique.ttf"},
        {"DejaVuSans,ItalicBold", nullptr},  // compares DejaVuSansItalic
        {"", nullptr},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SystemFontEntry* entry = list.FindByName(ByteString(c.name));
      if (c.file == nullptr) {
        EXPECT_EQ(entry, nullptr);
      } else {
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(std::filesystem::path(entry->path->Data()), root / "fonts" / c.file);
      }
    }
  }
  std::filesystem::remove_all(root);
}

TEST(StandardFontFilesTest, EveryStandardFontIsFound) {
  EngineSettings settings("");
  // The global points at a local object, so it is set back to null at the end of the test, before
  // the settings are destroyed.
  ActiveEngineSettings = &settings;
  // Created ahead of the search so that it counts the reports the search makes; a standard font
  // without a file would show up here.
  ErrorReportObserver reports;
  // With no directory given, the fonts have to come from the places the search knows by itself.
  settings.FindStandardFontFiles(nullptr);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  struct Case {
    const char* font;
    FontFileKind kind;
    const char* file;
  };
  const char* urw = "/usr/share/fonts/type1/urw-base35/";
  const Case cases[] = {
      {"Helvetica", FontFileKind::Type1, "NimbusSans-Regular.t1"},
      {"Times-BoldItalic", FontFileKind::Type1, "NimbusRoman-BoldItalic.t1"},
      {"Courier-Oblique", FontFileKind::Type1, "NimbusMonoPS-Italic.t1"},
      {"Symbol", FontFileKind::Type1, "StandardSymbolsPS.t1"},
      {"ZapfDingbats", FontFileKind::Type1, "D050000L.t1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    FontFileEntry* entry = settings.FindConfiguredFont(ByteString(c.font));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, c.kind);
    EXPECT_EQ(std::string(entry->path->Data()), std::string(urw) + c.file);
  }
  // The installed faces answer too, once the standard names are done.
  EXPECT_NE(settings.FindConfiguredFont(ByteString("DejaVu Sans")), nullptr);
  ActiveEngineSettings = nullptr;
}

TEST(StandardFontFilesTest, ConfiguredEntriesAndAGivenDirectoryComeFirst) {
  EngineSettings settings("");
  ActiveEngineSettings = &settings;
  // Entered before the search, which must leave a name that already has an entry alone. The entry
  // is handed over by pointer and not deleted here.
  auto* mine = new FontFileEntry(new ByteString("Courier"), FontFileKind::TrueType);
  mine->path = new ByteString("/my/courier.ttf");
  settings.PutConfiguredFont(mine);
  // A given directory without the Type 1 files: the TrueType files that
  // fontconfig lists come next.
  settings.FindStandardFontFiles("/usr/share/fonts/truetype/dejavu");
  // Compares addresses, which shows that the entry is still the very same object and not a new one
  // with equal contents.
  EXPECT_EQ(settings.FindConfiguredFont(ByteString("Courier")), mine);
  FontFileEntry* helvetica = settings.FindConfiguredFont(ByteString("Helvetica"));
  ASSERT_NE(helvetica, nullptr);
  // The previous test got a Type 1 file for this font; giving a directory is what turns the
  // preference to TrueType here.
  EXPECT_EQ(helvetica->kind, FontFileKind::TrueType);
  EXPECT_NE(std::strstr(helvetica->path->Data(), "/LiberationSans-Regular.ttf"), nullptr);
  // Rows without a TrueType name still find their Type 1 file in the
  // built-in folder.
  FontFileEntry* symbol = settings.FindConfiguredFont(ByteString("Symbol"));
  ASSERT_NE(symbol, nullptr);
  // The whole path is compared, because the built-in folder is fixed, unlike the folder of a file
  // that fontconfig reports.
  EXPECT_STREQ(symbol->path->Data(), "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1");
  ActiveEngineSettings = nullptr;
}

}  // namespace
}  // namespace morvenda::document
