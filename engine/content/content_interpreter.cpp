#include "engine/content/content_interpreter.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine/content/graphics_state.h"
#include "engine/content/pattern.h"
#include "engine/content/pdf_font.h"
#include "engine/document/byte_stream.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/object_parser.h"
#include "engine/document/tokenizer.h"
#include "engine/document/xref_table.h"

namespace morvenda::content {

using document::ObjectParser;
using document::ObjectRef;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;
using document::Tokenizer;

// ---------------------------------------------------------------------------
// Resource scopes

namespace {

const char* const kCategoryKeys[] = {"Font",    "XObject", "ColorSpace",
                                     "Pattern", "Shading", "ExtGState"};

}  // namespace

ResourceScope::ResourceScope(document::XrefTable* xref, PdfDict* resources, ResourceScope* parent)
    : xref_(xref), parent_(parent) {
  for (int i = 0; i < kCategoryCount; ++i) {
    if (resources == nullptr) {
      entries_[i].SetNull();
    } else {
      resources->ValueFor(kCategoryKeys[i], &entries_[i]);
    }
  }
  if (resources == nullptr) return;
  // A Font dictionary reached through a reference lends the fonts in it
  // their identities; a direct one leaves that to the font set.
  PdfValue stored;
  if (resources->RawValueFor("Font", &stored)->IsRef()) fontDictRef_ = stored.GetRef();
}

ResourceScope::~ResourceScope() = default;

bool ResourceScope::Find(Category category, const char* name, bool raw, PdfValue* out) const {
  for (const ResourceScope* scope = this; scope != nullptr; scope = scope->parent_) {
    const PdfValue& entry = scope->entries_[category];
    if (!entry.IsDict()) continue;
    if (raw) {
      entry.GetDict()->RawValueFor(name, out);
    } else {
      entry.GetDict()->ValueFor(name, out);
    }
    if (!out->IsNull()) return true;
  }
  out->SetNull();
  return false;
}

PdfFont* ResourceScope::FindFont(const char* name, int64_t errorPosition) const {
  for (const ResourceScope* scope = this; scope != nullptr; scope = scope->parent_) {
    const PdfValue& fonts = scope->entries_[kFont];
    if (!fonts.IsDict()) continue;
    if (scope->fonts_ == nullptr) {
      const ObjectRef* ref = scope->fontDictRef_.number >= 0 ? &scope->fontDictRef_ : nullptr;
      scope->fonts_ = std::make_unique<FontResourceDict>(scope->xref_, ref, fonts.GetDict());
    }
    PdfFont* font = scope->fonts_->FindByTag(name);
    if (font != nullptr) return font;
  }
  ReportError(errorPosition, "unknown font '%s'", name);
  return nullptr;
}

bool ResourceScope::FindXObject(const char* name, PdfValue* out, int64_t errorPosition) const {
  if (Find(kXObject, name, false, out)) return true;
  ReportError(errorPosition, "unknown XObject '%s'", name);
  return false;
}

bool ResourceScope::FindXObjectReference(const char* name, PdfValue* out,
                                         int64_t errorPosition) const {
  if (Find(kXObject, name, true, out)) return true;
  ReportError(errorPosition, "unknown XObject '%s'", name);
  return false;
}

void ResourceScope::FindColorSpace(const char* name, PdfValue* out) const {
  Find(kColorSpace, name, false, out);
}

std::unique_ptr<Pattern> ResourceScope::FindPattern(const char* name, int64_t errorPosition) const {
  for (const ResourceScope* scope = this; scope != nullptr; scope = scope->parent_) {
    const PdfValue& entry = scope->entries_[kPattern];
    if (!entry.IsDict()) continue;
    PdfValue value;
    if (entry.GetDict()->ValueFor(name, &value)->IsNull()) continue;
    // The object's number lets a pattern whose cell paints with itself be
    // caught even though every look-up parses a new stream.
    PdfValue stored;
    entry.GetDict()->RawValueFor(name, &stored);
    const ObjectRef identity = stored.IsRef() ? stored.GetRef() : ObjectRef{0, 0};
    // A value that builds no pattern ends the search: outer scopes do not
    // stand in for a broken inner one.
    return Pattern::CreateFromValue(value, identity);
  }
  ReportError(errorPosition, "unknown pattern '%s'", name);
  return nullptr;
}

bool ResourceScope::FindGraphicsStateDict(const char* name, PdfValue* out,
                                          int64_t errorPosition) const {
  if (Find(kExtGState, name, false, out)) return true;
  ReportError(errorPosition, "unknown graphics state '%s'", name);
  return false;
}

// ---------------------------------------------------------------------------
// Operator table

namespace {

using K = OperandKind;

}  // namespace

const ContentInterpreter::OperatorEntry* ContentInterpreter::BuildOperatorTable() {
  static OperatorEntry table[kOperatorCount];
  int next = 0;
  // kinds lists the kinds of the first positions; the last one repeats for
  // the rest of the operator's operands.
  auto add = [&](const char* name, int count, std::initializer_list<OperandKind> kinds,
                 Handler handler) {
    OperatorEntry& entry = table[next++];
    std::snprintf(entry.name, sizeof(entry.name), "%s", name);
    entry.operandCount = count;
    OperandKind last = OperandKind::None;
    int i = 0;
    for (OperandKind kind : kinds) {
      entry.kinds[i++] = kind;
      last = kind;
    }
    for (; i < kMaxOperands; ++i) entry.kinds[i] = last;
    entry.handler = handler;
  };
  using C = ContentInterpreter;
  // Sorted by name in byte order: the look-up is a binary search.
  add("\"", 3, {K::Number, K::Number, K::String}, &C::ExecuteSpacingNextLineShowString);
  add("'", 1, {K::String}, &C::ExecuteNextLineShowString);
  add("B", 0, {}, &C::ExecuteFillNonZeroAndStroke);
  add("B*", 0, {}, &C::ExecuteFillEvenOddAndStroke);
  add("BDC", 2, {K::Name, K::DictionaryOrName}, &C::ExecuteBeginMarkedContent);
  add("BI", 0, {}, &C::ExecuteBeginInlineImage);
  add("BMC", 1, {K::Name}, &C::ExecuteBeginMarkedContent);
  add("BT", 0, {}, &C::ExecuteBeginText);
  add("BX", 0, {}, &C::ExecuteBeginCompatibility);
  add("CS", 1, {K::Name}, &C::ExecuteStrokeColorSpace);
  add("DP", 2, {K::Name, K::DictionaryOrName}, &C::ExecuteMarkedContentPoint);
  add("Do", 1, {K::Name}, &C::ExecutePaintXObject);
  add("EI", 0, {}, &C::ExecuteStrayEndImage);
  add("EMC", 0, {}, &C::ExecuteIgnoredOperator);
  add("ET", 0, {}, &C::ExecuteEndText);
  add("EX", 0, {}, &C::ExecuteEndCompatibility);
  add("F", 0, {}, &C::ExecuteFillNonZero);
  add("G", 1, {K::Number}, &C::ExecuteStrokeGray);
  add("ID", 0, {}, &C::ExecuteStrayImageData);
  add("J", 1, {K::Integer}, &C::ExecuteLineCapStyle);
  add("K", 4, {K::Number}, &C::ExecuteStrokeCmyk);
  add("M", 1, {K::Number}, &C::ExecuteMiterLimit);
  add("MP", 1, {K::Name}, &C::ExecuteMarkedContentPoint);
  add("Q", 0, {}, &C::ExecuteRestoreGraphicsState);
  add("RG", 3, {K::Number}, &C::ExecuteStrokeRgb);
  add("S", 0, {}, &C::ExecuteStrokePath);
  add("SC", -4, {K::Number}, &C::ExecuteStrokeColor);
  add("SCN", -33, {K::NumberOrName}, &C::ExecuteStrokeColorOrPattern);
  add("T*", 0, {}, &C::ExecuteNextTextLine);
  add("TD", 2, {K::Number}, &C::ExecuteMoveTextPositionSetLeading);
  add("TJ", 1, {K::Array}, &C::ExecuteShowStringArray);
  add("TL", 1, {K::Number}, &C::ExecuteTextLeading);
  add("Tc", 1, {K::Number}, &C::ExecuteCharSpacing);
  add("Td", 2, {K::Number}, &C::ExecuteMoveTextPosition);
  add("Tf", 2, {K::Name, K::Number}, &C::ExecuteFontAndSize);
  add("Tj", 1, {K::String}, &C::ExecuteShowString);
  add("Tm", 6, {K::Number}, &C::ExecuteSetTextMatrix);
  add("Tr", 1, {K::Integer}, &C::ExecuteTextRenderMode);
  add("Ts", 1, {K::Number}, &C::ExecuteTextRise);
  add("Tw", 1, {K::Number}, &C::ExecuteWordSpacing);
  add("Tz", 1, {K::Number}, &C::ExecuteHorizontalScaling);
  add("W", 0, {}, &C::ExecuteClipNonZero);
  add("W*", 0, {}, &C::ExecuteClipEvenOdd);
  add("b", 0, {}, &C::ExecuteCloseFillNonZeroAndStroke);
  add("b*", 0, {}, &C::ExecuteCloseFillEvenOddAndStroke);
  add("c", 6, {K::Number}, &C::ExecuteAppendCurve);
  add("cm", 6, {K::Number}, &C::ExecuteConcatenateMatrix);
  add("cs", 1, {K::Name}, &C::ExecuteFillColorSpace);
  add("d", 2, {K::Array, K::Number}, &C::ExecuteLineDashPattern);
  add("d0", 2, {K::Number}, &C::ExecuteType3GlyphWidth);
  add("d1", 6, {K::Number}, &C::ExecuteType3GlyphWidthAndBox);
  add("f", 0, {}, &C::ExecuteFillNonZero);
  add("f*", 0, {}, &C::ExecuteFillEvenOdd);
  add("g", 1, {K::Number}, &C::ExecuteFillGray);
  add("gs", 1, {K::Name}, &C::ExecuteExtendedGraphicsState);
  add("h", 0, {}, &C::ExecuteCloseSubpath);
  add("i", 1, {K::Number}, &C::ExecuteFlatnessTolerance);
  add("j", 1, {K::Integer}, &C::ExecuteLineJoinStyle);
  add("k", 4, {K::Number}, &C::ExecuteFillCmyk);
  add("l", 2, {K::Number}, &C::ExecuteAppendLine);
  add("m", 2, {K::Number}, &C::ExecuteBeginSubpath);
  add("n", 0, {}, &C::ExecuteEndPathNoPaint);
  add("q", 0, {}, &C::ExecuteSaveGraphicsState);
  add("re", 4, {K::Number}, &C::ExecuteAppendRectangle);
  add("rg", 3, {K::Number}, &C::ExecuteFillRgb);
  add("ri", 1, {K::Name}, &C::ExecuteIgnoredOperator);
  add("s", 0, {}, &C::ExecuteCloseAndStroke);
  add("sc", -4, {K::Number}, &C::ExecuteFillColor);
  add("scn", -33, {K::NumberOrName}, &C::ExecuteFillColorOrPattern);
  add("sh", 1, {K::Name}, &C::ExecutePaintShading);
  add("v", 4, {K::Number}, &C::ExecuteAppendCurveFromCurrent);
  add("w", 1, {K::Number}, &C::ExecuteLineWidth);
  add("y", 4, {K::Number}, &C::ExecuteAppendCurveToEnd);
  return table;
}

const ContentInterpreter::OperatorEntry* ContentInterpreter::Table() {
  // Built once, on first use (the engine has one thread).
  static const OperatorEntry* table = BuildOperatorTable();
  return table;
}

int ContentInterpreter::LookUpOperator(const char* name) {
  const OperatorEntry* table = Table();
  int lo = -1;
  int hi = kOperatorCount;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    int order = std::strcmp(table[mid].name, name);  // compares as unsigned bytes
    if (order == 0) return mid;
    if (order > 0) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return -1;
}

const char* ContentInterpreter::OperatorName(int index) {
  return index >= 0 && index < kOperatorCount ? Table()[index].name : "";
}

bool ContentInterpreter::OperandMatches(const PdfValue& operand, OperandKind kind) {
  switch (kind) {
    case OperandKind::Boolean:
      return operand.IsBool();
    case OperandKind::Integer:
      return operand.IsInt();
    case OperandKind::Number:
      return operand.IsNumber();
    case OperandKind::String:
      return operand.IsString();
    case OperandKind::Name:
      return operand.IsName();
    case OperandKind::Array:
      return operand.IsArray();
    case OperandKind::DictionaryOrName:
      return operand.IsDict() || operand.IsName();
    case OperandKind::NumberOrName:
      return operand.IsNumber() || operand.IsName();
    case OperandKind::None:
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Construction

ContentInterpreter::ContentInterpreter(document::XrefTable* xref, OutputDevice* device,
                                       int pageNumber, PdfDict* resources, double hResolution,
                                       double vResolution, const document::PageBox& pageBox,
                                       const document::PageBox* cropBox, int rotation,
                                       AbortCheck abortCheck, void* abortData)
    : xref_(xref), device_(device), abortCheck_(abortCheck), abortData_(abortData) {
  if (document::ActiveEngineSettings != nullptr) {
    trace_ = document::ActiveEngineSettings->DebugTraceEnabled() != 0;
  }
  scope_ = new ResourceScope(xref_, resources, nullptr);

  state_ =
      new GraphicsState(hResolution, vResolution, pageBox, rotation, device_->HasDownwardYAxis());

  device_->BeginPage(pageNumber, state_);
  const AffineMatrix& m = state_->Matrix();
  const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  device_->SetBaseMatrix(matrix);
  device_->ApplyAllState(state_);

  baseMatrix_ = state_->Matrix();

  if (cropBox != nullptr) {
    BuildRectanglePath(cropBox->x1, cropBox->y1, cropBox->x2, cropBox->y2);
    state_->NarrowClipToPath();
    device_->ClipToPath(state_);
    state_->ClearPath();
  }
}

ContentInterpreter::~ContentInterpreter() {
  ignoredSaves_ = 0;
  while (state_->Saved() != nullptr) PopGraphicsState();
  device_->FinishPage();
  while (scope_ != nullptr) LeaveResourceScope();
  delete state_;
}

void ContentInterpreter::PushGraphicsState() {
  if (saveDepth_ >= kMaxSaveDepth) {
    if (ignoredSaves_++ == 0) {
      ReportError(CurrentStreamPosition(), "graphics states saved more than %d deep",
                  kMaxSaveDepth);
    }
    return;
  }
  device_->PushState(state_);
  state_ = state_->PushCopy();
  ++saveDepth_;
}

void ContentInterpreter::PopGraphicsState() {
  if (ignoredSaves_ > 0) {
    --ignoredSaves_;
    return;
  }
  // A restore without a save leaves the state as it is, but the device still
  // hears of it (it must accept an unbalanced PopState).
  if (state_->Saved() != nullptr) --saveDepth_;
  state_ = state_->PopToSaved();
  device_->PopState(state_);
}

void ContentInterpreter::EnterResourceScope(PdfDict* resources) {
  scope_ = new ResourceScope(xref_, resources, scope_);
}

void ContentInterpreter::LeaveResourceScope() {
  if (scope_ == nullptr) return;
  ResourceScope* parent = scope_->Parent();
  delete scope_;
  scope_ = parent;
}

int64_t ContentInterpreter::CurrentStreamPosition() const {
  if (parser_ == nullptr) return -1;
  Tokenizer* tokenizer = parser_->GetTokenizer();
  if (tokenizer == nullptr || tokenizer->CurrentStream() == nullptr) return -1;
  return tokenizer->CurrentStream()->Tell();
}

// ---------------------------------------------------------------------------
// Running content

void ContentInterpreter::Run(const PdfValue& content, bool topLevel) {
  if (!content.IsStream() && !content.IsArray()) {
    ReportError(CurrentStreamPosition(), "content is neither a stream nor an array (%s)",
                content.KindName());
    return;
  }
  // Elements of an array that are not streams are reported and passed over
  // by the tokenizer: one missing object must not blank the whole page.
  ObjectParser* outer = parser_;
  int outerCount = operatorCount_;
  int outerPoll = lastPoll_;
  parser_ = new ObjectParser(xref_, new Tokenizer(xref_, content), false);
  ExecuteLoop();
  delete parser_;
  parser_ = outer;
  if (topLevel && operatorCount_ > 0) device_->FlushOutput();
  if (outer != nullptr) {
    // The outer run goes on counting where it was.
    operatorCount_ = outerCount;
    lastPoll_ = outerPoll;
  }
}

bool ContentInterpreter::RunNested(const PdfValue& content, ObjectRef identity) {
  const void* stream = content.IsStream() ? content.GetStream() : nullptr;
  if (static_cast<int>(runStack_.size()) >= kMaxNestedRuns) {
    ReportError(CurrentStreamPosition(), "content nested more than %d levels deep; not drawn",
                kMaxNestedRuns);
    return false;
  }
  for (const RunningStream& running : runStack_) {
    bool sameObject = identity.number > 0 && running.ref.number == identity.number &&
                      running.ref.generation == identity.generation;
    if (sameObject || (stream != nullptr && running.stream == stream)) {
      ReportError(CurrentStreamPosition(), "content stream draws itself; not drawn again");
      return false;
    }
  }
  if (++nestedRunsStarted_ > kMaxNestedRunsInAll) {
    if (nestedRunsStarted_ == kMaxNestedRunsInAll + 1) {
      ReportError(CurrentStreamPosition(), "more than %lld nested runs; the rest is not drawn",
                  static_cast<long long>(kMaxNestedRunsInAll));
    }
    return false;
  }
  runStack_.push_back(RunningStream{identity, stream});
  const int outerSaveFloor = runSaveFloor_, outerIgnoredFloor = runIgnoredFloor_;
  runSaveFloor_ = saveDepth_;
  runIgnoredFloor_ = ignoredSaves_;
  Run(content, false);
  runSaveFloor_ = outerSaveFloor;
  runIgnoredFloor_ = outerIgnoredFloor;
  runStack_.pop_back();
  return true;
}

bool ContentInterpreter::AbortRequested() {
  if (abortCheck_ == nullptr || operatorCount_ - lastPoll_ <= kAbortPollInterval) return false;
  if (abortCheck_(abortData_) != 0) return true;
  lastPoll_ = operatorCount_;
  return false;
}

void ContentInterpreter::ExecuteLoop() {
  operatorCount_ = 0;
  lastPoll_ = 0;
  PdfValue operands[kMaxOperands];
  int count = 0;
  PdfValue object;
  for (;;) {
    parser_->ParseObject(&object);
    if (object.IsEndOfData()) break;
    if (object.IsCommand()) {
      if (trace_) TraceOperator(object, operands, count);
      DispatchOperator(object, operands, count);
      for (int i = 0; i < count; ++i) operands[i].Release();
      count = 0;
      if (++operatorCount_ >= kFlushInterval) {
        device_->FlushOutput();
        operatorCount_ = 0;
        lastPoll_ = 0;
      }
      if (AbortRequested()) break;
    } else if (count >= kMaxOperands) {
      ReportError(CurrentStreamPosition(), "too many operands (%s dropped)", object.KindName());
      if (trace_) {
        std::printf("dropped operand: ");
        object.Dump(stdout);
        std::printf("\n");
        std::fflush(stdout);
      }
      object.Release();
    } else {
      operands[count++] = std::move(object);
    }
  }
  if (count > 0) {
    ReportError(CurrentStreamPosition(), "%d operands left without an operator", count);
    if (trace_) {
      std::printf("%d leftover operands:", count);
      for (int i = 0; i < count; ++i) {
        std::printf(" ");
        operands[i].Dump(stdout);
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
}

void ContentInterpreter::TraceOperator(const PdfValue& keyword, const PdfValue* operands,
                                       int count) const {
  std::printf("[%s]", keyword.GetCommand());
  for (int i = 0; i < count; ++i) {
    std::printf(" ");
    operands[i].Dump(stdout);
  }
  std::printf("\n");
  std::fflush(stdout);
}

void ContentInterpreter::DispatchOperator(const PdfValue& keyword, PdfValue* operands, int count) {
  const char* name = keyword.GetCommand();
  int index = LookUpOperator(name);
  if (index < 0) {
    if (compatibilityDepth_ == 0) {
      ReportError(CurrentStreamPosition(), "unknown operator '%s'", name);
    }
    return;
  }
  const OperatorEntry& entry = Table()[index];
  PdfValue* kept = operands;
  int keptCount = count;
  if (entry.operandCount >= 0) {
    if (count < entry.operandCount) {
      ReportError(CurrentStreamPosition(), "too few operands (%d) for '%s'", count, name);
      return;
    }
    keptCount = entry.operandCount;
    kept = operands + (count - keptCount);
  } else if (count > -entry.operandCount) {
    ReportError(CurrentStreamPosition(), "too many operands (%d) for '%s'", count, name);
    return;
  }
  for (int i = 0; i < keptCount; ++i) {
    if (!OperandMatches(kept[i], entry.kinds[i])) {
      ReportError(CurrentStreamPosition(), "operand %d of '%s' has the wrong kind (%s)", i + 1,
                  name, kept[i].KindName());
      return;
    }
  }
  (this->*entry.handler)(kept, keptCount);
}

}  // namespace morvenda::content
