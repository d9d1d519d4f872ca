// Navigation actions and explicit destinations read from outline entries.
#include "engine/document/navigation_action.h"

#include <cstring>
#include <string>
#include <string_view>

#include "engine/document/error_report.h"

namespace morvenda::document {

namespace {

// The view goes by the stored length, so zero bytes inside the string are kept. It is valid only
// while the ByteString lives and is unchanged.
std::string_view BytesOf(const ByteString& string) {
  return std::string_view(string.Data(), static_cast<size_t>(string.Length()));
}

std::unique_ptr<ByteString> MakeString(std::string_view bytes) {
  return std::make_unique<ByteString>(bytes.data(), static_cast<int>(bytes.size()));
}

// The copy of a String or Name value's text; null for any other kind.
std::unique_ptr<ByteString> TextOf(const PdfValue& value) {
  // A String is copied by length since it may contain zero bytes; a Name comes as zero-terminated
  // text.
  if (value.IsString()) return MakeString(BytesOf(*value.GetString()));
  if (value.IsName()) return std::make_unique<ByteString>(value.GetName());
  return nullptr;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// PDF's file spec keys: the platform-specific one we read
// is DOS, whose form matches the Windows-style path made here.
constexpr const char* kPlatformFileKey = "DOS";
// The Movie action's key for the movie annotation.
constexpr const char* kMovieAnnotationKey = "Annotation";

}  // namespace

// ---------------------------------------------------------------- destinations

NavDestination::NavDestination(const PdfArray* array) {
  const int length = array->Length();
  // The page and the view name are the least that any form needs.
  if (length < 2) {
    ReportError(-1, "Destination array is too short");
    return;
  }
  PdfValue page;
  // Read raw so that an indirect reference to a page object is still seen as a reference; the view
  // and the coordinates below are read through ValueAt instead.
  array->RawValueAt(0, &page);
  if (page.IsInt()) {
    pageIsRef_ = false;
    // An index past the int range cannot name a page; it stays unusable
    // rather than overflowing.
    pageNumber_ = page.GetInt() < INT32_MAX ? page.GetInt() + 1 : INT32_MAX;
  } else if (page.IsRef()) {
    pageIsRef_ = true;
    pageRef_ = page.GetRef();
  } else {
    ReportError(-1, "Bad page in destination (%s)", page.KindName());
    return;
  }

  PdfValue view;
  array->ValueAt(1, &view);
  if (!view.IsName()) {
    ReportError(-1, "Bad view in destination (%s)", view.KindName());
    return;
  }
  struct ViewForm {
    const char* name;
    DestinationKind kind;
    // Counts the whole array, page and view name included: /FitH needs 3 elements for its one
    // coordinate. /XYZ asks for only 2 because its coordinates may be left out.
    int minLength;
  };
  static constexpr ViewForm kForms[] = {
      {"XYZ", DestinationKind::LeftTopZoom, 2},      {"Fit", DestinationKind::FitPage, 2},
      {"FitH", DestinationKind::FitWidth, 3},        {"FitV", DestinationKind::FitHeight, 3},
      {"FitR", DestinationKind::FitRect, 6},         {"FitB", DestinationKind::FitBounds, 2},
      {"FitBH", DestinationKind::FitBoundsWidth, 3}, {"FitBV", DestinationKind::FitBoundsHeight, 3},
  };
  const ViewForm* form = nullptr;
  for (const ViewForm& candidate : kForms) {
    if (std::strcmp(view.GetName(), candidate.name) == 0) form = &candidate;
  }
  if (!form || length < form->minLength) {
    ReportError(-1, "Unknown or short destination view /%s", view.GetName());
    return;
  }
  // Set before the coordinates are read, so that the cases below can replace it with FitPage when
  // one of them is bad.
  kind_ = form->kind;

  switch (kind_) {
    case DestinationKind::LeftTopZoom: {
      // The order matches the array: left, top, zoom. A null or absent element leaves its flag
      // alone, which in PDF means the viewer keeps its current value. [page /XYZ 72 null 1.5] sets
      // left and zoom but not top.
      double* values[3] = {&left_, &top_, &zoom_};
      bool* flags[3] = {&hasLeft_, &hasTop_, &hasZoom_};
      for (int i = 0; i < 3; ++i) {
        PdfValue element;
        array->ValueAt(2 + i, &element);  // Null past the end
        if (element.IsNumber()) {
          *values[i] = element.GetNumber();
          *flags[i] = true;
        } else if (!element.IsNull()) {
          // Unlike the fit forms, which fall back to FitPage, a coordinate of the wrong type here
          // rejects the whole destination, because the return skips the setting of ok_.
          ReportError(-1, "Bad coordinate in destination (%s)", element.KindName());
          return;
        }
      }
      break;
    }
    case DestinationKind::FitWidth:
    case DestinationKind::FitBoundsWidth:
      // These forms mean nothing without their coordinate, so the page is kept and shown whole
      // instead.
      if (!ReadCoordinate(array, 2, &top_)) kind_ = DestinationKind::FitPage;
      break;
    case DestinationKind::FitHeight:
    case DestinationKind::FitBoundsHeight:
      if (!ReadCoordinate(array, 2, &left_)) kind_ = DestinationKind::FitPage;
      break;
    case DestinationKind::FitRect:
      // /FitR lists left, bottom, right, top. Reading stops at the first bad element, and the
      // coordinates before it are already stored by then, so kind_ decides whether the four values
      // count.
      if (!ReadCoordinate(array, 2, &left_) || !ReadCoordinate(array, 3, &bottom_) ||
          !ReadCoordinate(array, 4, &right_) || !ReadCoordinate(array, 5, &top_)) {
        kind_ = DestinationKind::FitPage;
      }
      break;
    default:
      break;
  }
  // Reached only with a usable page and a known view; ReadFrom discards a destination for which
  // IsOk is false.
  ok_ = true;
}

bool NavDestination::ReadCoordinate(const PdfArray* array, int index, double* out) {
  PdfValue element;
  array->ValueAt(index, &element);
  // On failure *out is not written and keeps what it held before.
  if (!element.IsNumber()) {
    ReportError(-1, "Bad coordinate in destination (%s)", element.KindName());
    return false;
  }
  *out = element.GetNumber();
  return true;
}

void DestinationTarget::ReadFrom(const PdfValue& value) {
  // A name or string is only stored here, not looked up. After a bad value neither member is
  // assigned, and the caller learns of it through the action's IsValid.
  if (value.IsName() || value.IsString()) {
    namedDest = TextOf(value);
  } else if (value.IsArray()) {
    auto dest = std::make_unique<NavDestination>(value.GetArray());
    if (dest->IsOk()) explicitDest = std::move(dest);
  } else {
    ReportError(-1, "Bad destination (%s)", value.KindName());
  }
}

// ---------------------------------------------------------------- actions

std::unique_ptr<NavAction> NavAction::FromDestination(const PdfValue& value) {
  // The constructors report bad input rather than throw, so validity has to be asked for once the
  // object is built. FromDictionary works the same way.
  std::unique_ptr<NavAction> action = std::make_unique<GoToPageAction>(value);
  if (!action->IsValid()) return nullptr;
  return action;
}

// Picks the action class by the name under /S and gives null for a bad dictionary or an action
// that turns out invalid. baseUri matters only to URI actions and may be null.
std::unique_ptr<NavAction> NavAction::FromDictionary(const PdfValue& value,
                                                     const ByteString* baseUri) {
  if (!value.IsDict()) {
    ReportError(-1, "Action is not a dictionary (%s)", value.KindName());
    return nullptr;
  }
  const PdfDict* dict = value.GetDict();
  PdfValue type;
  dict->ValueFor("S", &type);
  if (!type.IsName()) {
    ReportError(-1, "Action type is not a name (%s)", type.KindName());
    return nullptr;
  }

  std::unique_ptr<NavAction> action;
  if (type.IsName("GoTo")) {
    PdfValue dest;
    action = std::make_unique<GoToPageAction>(*dict->ValueFor("D", &dest));
  } else if (type.IsName("GoToR")) {
    PdfValue file, dest;
    dict->ValueFor("F", &file);
    dict->ValueFor("D", &dest);
    action = std::make_unique<GoToFileAction>(file, dest);
  } else if (type.IsName("Launch")) {
    action = std::make_unique<LaunchAction>(dict);
  } else if (type.IsName("URI")) {
    PdfValue uri;
    action = std::make_unique<UriAction>(*dict->ValueFor("URI", &uri), baseUri);
  } else if (type.IsName("Named")) {
    PdfValue name;
    action = std::make_unique<NamedAction>(*dict->ValueFor("N", &name));
  } else if (type.IsName("Movie")) {
    PdfValue annotation, title;
    // Fetched raw because MovieAction accepts the annotation only as a reference.
    dict->RawValueFor(kMovieAnnotationKey, &annotation);
    dict->ValueFor("T", &title);
    action = std::make_unique<MovieAction>(annotation, title);
  } else {
    // A type without a class of its own still yields an action that keeps the type name, so it can
    // be told apart from a malformed dictionary, which gives null.
    action = std::make_unique<UnknownAction>(type.GetName());
  }
  if (!action->IsValid()) return nullptr;
  return action;
}

GoToPageAction::GoToPageAction(const PdfValue& destination) { target_.ReadFrom(destination); }
GoToPageAction::~GoToPageAction() = default;

GoToFileAction::GoToFileAction(const PdfValue& fileSpec, const PdfValue& destination) {
  filePath_ = FileSpecToLocalPath(fileSpec);
  target_.ReadFrom(destination);
}
GoToFileAction::~GoToFileAction() = default;

LaunchAction::LaunchAction(const PdfDict* dict) {
  PdfValue file;
  dict->ValueFor("F", &file);
  // Any /F that is not null settles the matter: if it is malformed, FileSpecToLocalPath reports it
  // and gives null, and /Win is not tried.
  if (!file.IsNull()) {
    filePath_ = FileSpecToLocalPath(file);
    return;
  }
  PdfValue windows;
  dict->ValueFor("Win", &windows);
  if (!windows.IsDict()) {
    ReportError(-1, "Launch action without a file (%s)", windows.KindName());
    return;
  }
  PdfValue windowsFile, parameters;
  filePath_ = FileSpecToLocalPath(*windows.GetDict()->ValueFor("F", &windowsFile));
  // Parameters are optional, so a missing or non-string /P passes without a report.
  if (windows.GetDict()->ValueFor("P", &parameters)->IsString()) {
    parameters_ = TextOf(parameters);
  }
}
LaunchAction::~LaunchAction() = default;

UriAction::UriAction(const PdfValue& uri, const ByteString* baseUri) {
  if (!uri.IsString()) {
    ReportError(-1, "URI action without a URI string (%s)", uri.KindName());
    return;
  }
  std::string_view text = BytesOf(*uri.GetString());
  // A scheme is a colon before the first slash ("mailto:x", "http://a").
  const size_t colon = text.find(':');
  const size_t slash = text.find('/');
  // With no slash, find gives npos, the largest size_t, so the comparison holds for "mailto:x". In
  // "a/b:c" the colon comes after the slash and the text counts as relative.
  const bool hasScheme = colon != std::string_view::npos && colon < slash;
  if (!baseUri || baseUri->Length() == 0 || hasScheme) {
    uri_ = MakeString(text);
    return;
  }
  std::string joined(BytesOf(*baseUri));
  // back() needs a non-empty string; an empty base has already returned above.
  const char last = joined.back();
  if (last == '/' || last == '?') {
    if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  } else if (text.empty() || text.front() != '/') {
    joined += '/';
  }
  joined += text;
  uri_ = MakeString(joined);
}
UriAction::~UriAction() = default;

NamedAction::NamedAction(const PdfValue& name) {
  if (!name.IsName()) {
    ReportError(-1, "Named action without a name (%s)", name.KindName());
    return;
  }
  name_ = TextOf(name);
}
NamedAction::~NamedAction() = default;

MovieAction::MovieAction(const PdfValue& annotation, const PdfValue& title) {
  // The reference takes precedence; the title is looked at only without one, so at most one of the
  // two members is assigned.
  if (annotation.IsRef()) {
    annotationRef_ = annotation.GetRef();
  } else if (title.IsString()) {
    title_ = TextOf(title);
  } else {
    ReportError(-1, "Movie action names no movie");
  }
}
MovieAction::~MovieAction() = default;

UnknownAction::UnknownAction(const char* typeName)
    : typeName_(std::make_unique<ByteString>(typeName)) {}
UnknownAction::~UnknownAction() = default;

// ---------------------------------------------------------------- file specs

std::unique_ptr<ByteString> FileSpecToLocalPath(const PdfValue& fileSpec) {
  std::string path;
  if (fileSpec.IsString()) {
    path = BytesOf(*fileSpec.GetString());
  } else if (fileSpec.IsDict()) {
    PdfValue entry;
    fileSpec.GetDict()->ValueFor(kPlatformFileKey, &entry);
    // Reuses entry, so the check that follows covers both keys: the error is reported only if
    // neither holds a string.
    if (!entry.IsString()) fileSpec.GetDict()->ValueFor("F", &entry);
    if (!entry.IsString()) {
      ReportError(-1, "File spec without a file name");
      return nullptr;
    }
    path = BytesOf(*entry.GetString());
  } else {
    ReportError(-1, "Bad file spec (%s)", fileSpec.KindName());
    return nullptr;
  }

  // A leading slash: "//x" drops one slash, "/c/..." names a drive, and
  // "/server/share/..." a network path.
  if (!path.empty() && path[0] == '/') {
    if (path.size() > 1 && path[1] == '/') {
      // "//x" becomes "/x" and leaves the last loop as "\x", a path from the root of the current
      // drive.
      path.erase(0, 1);
    } else if (path.size() > 1 && IsAsciiLetter(path[1]) && (path.size() == 2 || path[2] == '/')) {
      // "/c/dir/a.pdf" becomes "c:/dir/a.pdf". The letter must stand alone between slashes or end
      // the path, so "/cd/x" is not taken for a drive.
      path = std::string(1, path[1]) + ":" + path.substr(2);
    } else {
      // Only a second, unescaped slash makes this a network path: "/server/share/a" becomes
      // "\\server/share/a", while "/name" stays as it is. Index i - 1 is valid because the scan
      // starts at 1.
      for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/' && path[i - 1] != '\\') {
          path = "\\\\" + path.substr(1);
          break;
        }
      }
    }
  }

  // Slashes become backslashes; an escaped slash stays a slash.
  std::string local;
  // Each step writes one character for one or two read, so the result never outgrows this
  // reservation.
  local.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // The pair is tested before the single slash, otherwise the slash of "a\/b" would turn into a
    // backslash too. The result is "a/b"; a backslash before anything else, or at the very end, is
    // copied unchanged.
    if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '/') {
      local += '/';
      ++i;
    } else if (path[i] == '/') {
      local += '\\';
    } else {
      local += path[i];
    }
  }
  return MakeString(local);
}

}  // namespace morvenda::document
