// What an outline item does when chosen: the navigation actions (go to a
// page, another file, a URI...) and the explicit destinations they point at.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/document/byte_string.h"
#include "engine/document/value.h"

namespace morvenda::document {

class PdfArray;
class PdfDict;

// The kinds of navigation action; the numbers are compared by callers.
enum class NavActionKind : int {
  GoToPage = 0,
  GoToFile = 1,
  Launch = 2,
  Uri = 3,
  Named = 4,
  Movie = 5,
  Unknown = 6,
};

// How an explicit destination places the page in the view.
enum class DestinationKind : int {
  LeftTopZoom = 0,
  FitPage = 1,
  FitWidth = 2,
  FitHeight = 3,
  FitRect = 4,
  FitBounds = 5,
  FitBoundsWidth = 6,
  FitBoundsHeight = 7,
};

// An explicit destination read from an array: a page (by reference or by
// number) and a view of it.
class NavDestination {
 public:
  explicit NavDestination(const PdfArray* array);

  bool IsOk() const { return ok_; }
  DestinationKind Kind() const { return kind_; }
  bool PageIsRef() const { return pageIsRef_; }
  ObjectRef PageRef() const { return pageRef_; }
  // Numbered from 1 (the array holds the index from 0).
  int PageNumber() const { return pageNumber_; }
  double Left() const { return left_; }
  double Bottom() const { return bottom_; }
  double Right() const { return right_; }
  double Top() const { return top_; }
  double Zoom() const { return zoom_; }
  // For LeftTopZoom: a coordinate given as a number sets its flag; a null
  // one leaves it clear, meaning the viewer keeps its current value.
  bool HasLeft() const { return hasLeft_; }
  bool HasTop() const { return hasTop_; }
  bool HasZoom() const { return hasZoom_; }

 private:
  // Reads element index as a coordinate; false (after a report) when it is
  // not a number.
  static bool ReadCoordinate(const PdfArray* array, int index, double* out);

  DestinationKind kind_ = DestinationKind::FitPage;
  bool pageIsRef_ = false;
  ObjectRef pageRef_{-1, -1};
  int pageNumber_ = 0;
  double left_ = 0, bottom_ = 0, right_ = 0, top_ = 0, zoom_ = 0;
  bool hasLeft_ = false, hasTop_ = false, hasZoom_ = false;
  bool ok_ = false;
};

// A navigation action. Each kind keeps the fields it needs; IsValid says
// whether enough of them were found to act on.
class NavAction {
 public:
  virtual ~NavAction() = default;
  virtual bool IsValid() const = 0;
  virtual NavActionKind Kind() const = 0;

  // A go-to-page action from a bare destination (array, name or string);
  // null when not valid.
  static std::unique_ptr<NavAction> FromDestination(const PdfValue& value);
  // The action of an action dictionary; null (after a report) when value is
  // not a dictionary or its S entry not a name, and null when the action is
  // not valid. baseUri may be null.
  static std::unique_ptr<NavAction> FromDictionary(const PdfValue& value,
                                                   const ByteString* baseUri);
};

// A destination given either explicitly or by name: what go-to actions
// point at.
struct DestinationTarget {
  // Reads a destination value: a Name or String is a named destination, an
  // Array an explicit one (dropped when not ok); anything else is reported.
  void ReadFrom(const PdfValue& value);
  bool IsSet() const { return explicitDest || namedDest; }

  std::unique_ptr<NavDestination> explicitDest;
  std::unique_ptr<ByteString> namedDest;
};

// Go to a destination in this document.
class GoToPageAction : public NavAction {
 public:
  explicit GoToPageAction(const PdfValue& destination);
  ~GoToPageAction() override;
  bool IsValid() const override { return target_.IsSet(); }
  NavActionKind Kind() const override { return NavActionKind::GoToPage; }
  // Null unless the destination was explicit.
  const NavDestination* Destination() const { return target_.explicitDest.get(); }
  // Null unless the destination was named.
  const ByteString* NamedDestination() const { return target_.namedDest.get(); }

 private:
  DestinationTarget target_;
};

// Go to a destination in another file.
class GoToFileAction : public NavAction {
 public:
  GoToFileAction(const PdfValue& fileSpec, const PdfValue& destination);
  ~GoToFileAction() override;
  bool IsValid() const override { return filePath_ && target_.IsSet(); }
  NavActionKind Kind() const override { return NavActionKind::GoToFile; }
  const ByteString* FilePath() const { return filePath_.get(); }
  const NavDestination* Destination() const { return target_.explicitDest.get(); }
  const ByteString* NamedDestination() const { return target_.namedDest.get(); }

 private:
  std::unique_ptr<ByteString> filePath_;
  DestinationTarget target_;
};

// Launch a file (nothing in this system does; the path is only kept).
class LaunchAction : public NavAction {
 public:
  explicit LaunchAction(const PdfDict* dict);
  ~LaunchAction() override;
  bool IsValid() const override { return filePath_ != nullptr; }
  NavActionKind Kind() const override { return NavActionKind::Launch; }
  const ByteString* FilePath() const { return filePath_.get(); }
  // Null when none were given.
  const ByteString* Parameters() const { return parameters_.get(); }

 private:
  std::unique_ptr<ByteString> filePath_;
  std::unique_ptr<ByteString> parameters_;
};

// Open a URI, joined to the document's base URI when it has no scheme.
class UriAction : public NavAction {
 public:
  UriAction(const PdfValue& uri, const ByteString* baseUri);
  ~UriAction() override;
  bool IsValid() const override { return uri_ != nullptr; }
  NavActionKind Kind() const override { return NavActionKind::Uri; }
  const ByteString* Uri() const { return uri_.get(); }

 private:
  std::unique_ptr<ByteString> uri_;
};

// A viewer operation named by the document (NextPage, Print...).
class NamedAction : public NavAction {
 public:
  explicit NamedAction(const PdfValue& name);
  ~NamedAction() override;
  bool IsValid() const override { return name_ != nullptr; }
  NavActionKind Kind() const override { return NavActionKind::Named; }
  const ByteString* Name() const { return name_.get(); }

 private:
  std::unique_ptr<ByteString> name_;
};

// Play a movie, named by its annotation or by its title.
class MovieAction : public NavAction {
 public:
  MovieAction(const PdfValue& annotation, const PdfValue& title);
  ~MovieAction() override;
  bool IsValid() const override { return annotationRef_.number >= 0 || title_; }
  NavActionKind Kind() const override { return NavActionKind::Movie; }
  // Number -1 when the movie is named by title.
  ObjectRef AnnotationRef() const { return annotationRef_; }
  const ByteString* Title() const { return title_.get(); }

 private:
  ObjectRef annotationRef_{-1, -1};
  std::unique_ptr<ByteString> title_;
};

// An action of a type the engine does not handle; only its type is kept.
class UnknownAction : public NavAction {
 public:
  explicit UnknownAction(const char* typeName);
  ~UnknownAction() override;
  bool IsValid() const override { return typeName_ != nullptr; }
  NavActionKind Kind() const override { return NavActionKind::Unknown; }
  const ByteString* TypeName() const { return typeName_.get(); }

 private:
  std::unique_ptr<ByteString> typeName_;
};

// Turns a PDF file spec (a String, or a dictionary's DOS or F
// entry) into a Windows-style local path; null (after a report) for anything
// else. Pure string work: nothing in the engine opens the result.
std::unique_ptr<ByteString> FileSpecToLocalPath(const PdfValue& fileSpec);

}  // namespace morvenda::document
