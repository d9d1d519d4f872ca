/*
 * Compiles the text of a PostScript calculator function into a flat instruction list and runs that
 * list on a small typed stack. The constructor reads the stream through Compiler; Evaluate later
 * pushes the inputs, lets RunBlock walk the code and pops the outputs. The blocks of if and ifelse
 * lie inline in the list behind jump entries that the compiler fills in and RunBlock follows, so
 * both must agree on that layout. Operator numbers likewise tie together the sorted name table,
 * the Op enum and the switch in RunOperator.
 */
#include "engine/content/postscript_function.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/content/number_conversion.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"

namespace morvenda::content {

using document::ByteStream;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;

namespace {

// Operators 0..39 in byte order of their names: the compiler searches this
// list by halves, and the numbers are the switch labels below.
const char* const kOperatorNames[] = {
    "abs",   "add", "and",  "atan",  "bitshift", "ceiling", "copy",  "cos",  "cvi",      "cvr",
    "div",   "dup", "eq",   "exch",  "exp",      "false",   "floor", "ge",   "gt",       "idiv",
    "index", "le",  "ln",   "log",   "lt",       "mod",     "mul",   "ne",   "neg",      "not",
    "or",    "pop", "roll", "round", "sin",      "sqrt",    "sub",   "true", "truncate", "xor"};
constexpr int kOperatorCount = sizeof(kOperatorNames) / sizeof(kOperatorNames[0]);
// This catches a name added or lost, but not one out of order or out of step with Op; those two
// must be kept aligned by hand.
static_assert(kOperatorCount == 40);

// Each value is the index of the same name in kOperatorNames, so a new operator goes into both
// lists at the same place.
enum Op {
  kAbs,
  kAdd,
  kAnd,
  kAtan,
  kBitshift,
  kCeiling,
  kCopy,
  kCos,
  kCvi,
  kCvr,
  kDiv,
  kDup,
  kEq,
  kExch,
  kExp,
  kFalse,
  kFloor,
  kGe,
  kGt,
  kIdiv,
  kIndex,
  kLe,
  kLn,
  kLog,
  kLt,
  kMod,
  kMul,
  kNe,
  kNeg,
  kNot,
  kOr,
  kPop,
  kRoll,
  kRound,
  kSin,
  kSqrt,
  kSub,
  kTrue,
  kTruncate,
  kXor,
};

// Binary search giving the table index, which is also the Op value, or -1. For "dup" it tries idiv
// (19), cvr (9), exp (14) and then finds dup at 11. The words if and ifelse are not in the table,
// so they are accepted only after a block, where CompileConditional looks for them.
int FindOperator(const char* name) {
  int low = 0;
  int high = kOperatorCount - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int order = std::strcmp(name, kOperatorNames[middle]);
    if (order == 0) return middle;
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

// Integer arithmetic of the language wraps in 32 bits; it is done unsigned
// because signed overflow is undefined.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace

// The operand stack of one evaluation; it lives on the C++ stack so that
// evaluating allocates nothing. Misuse is reported and answered with 0 or
// false, and the program goes on.
class CalculatorFunc::Stack {
 public:
  // A Bool keeps 0 or 1 in intValue and a Real uses realValue alone. The values are not negative,
  // so -1 from KindAt matches none of them.
  enum Kind : int { Bool = 0, Int = 1, Real = 2 };
  struct Entry {
    Kind kind;
    int32_t intValue;
    double realValue;
  };

  int Depth() const { return count_; }
  // The kind of the entry offset places below the top; -1 past the bottom.
  int KindAt(int offset) const { return offset < count_ ? entries_[count_ - 1 - offset].kind : -1; }
  // False on an empty stack too, so operators that test it fall through to their other branch,
  // where the pop reports the underflow.
  bool TopIsInt() const { return KindAt(0) == Int; }
  bool TopTwoAreInts() const { return KindAt(0) == Int && KindAt(1) == Int; }
  bool TopTwoAreNumbers() const {
    return (KindAt(0) == Int || KindAt(0) == Real) && (KindAt(1) == Int || KindAt(1) == Real);
  }

  void Push(const Entry& entry) {
    // An entry that does not fit is dropped and the depth stays at kStackSize; the entries already
    // there are kept.
    if (count_ >= kStackSize) {
      ReportError(-1, "calculator function stack overflow");
      return;
    }
    entries_[count_++] = entry;
  }
  void PushBool(bool v) { Push(Entry{Bool, v ? 1 : 0, 0.0}); }
  void PushInt(int32_t v) { Push(Entry{Int, v, 0.0}); }
  void PushReal(double v) { Push(Entry{Real, 0, v}); }

  // When the check fails, this and the other pops leave the stack as it is: an operand of the
  // wrong type stays on top and the next pop meets it again.
  bool PopBool() {
    if (!CheckTop(Bool, Bool)) return false;
    return entries_[--count_].intValue != 0;
  }
  int32_t PopInt() {
    if (!CheckTop(Int, Int)) return 0;
    return entries_[--count_].intValue;
  }
  // Accepts both number kinds and widens an integer, which a double holds exactly.
  double PopNumber() {
    if (!CheckTop(Int, Real)) return 0.0;
    const Entry& e = entries_[--count_];
    return e.kind == Int ? static_cast<double>(e.intValue) : e.realValue;
  }
  // Does no check of its own; the caller must have compared count with Depth() first.
  void Drop(int count) { count_ -= count; }

  // Entry offset places below the top; the caller keeps offset < Depth().
  const Entry& At(int offset) const { return entries_[count_ - 1 - offset]; }
  // The top count entries, bottom first.
  Entry* Group(int count) { return entries_ + count_ - count; }

 private:
  // Tells whether the top entry is of kind a or b. Callers that accept a single kind pass it
  // twice.
  bool CheckTop(Kind a, Kind b) const {
    if (count_ == 0) {
      ReportError(-1, "calculator function stack underflow");
      return false;
    }
    const Kind kind = entries_[count_ - 1].kind;
    if (kind != a && kind != b) {
      ReportError(-1, "calculator function operand of the wrong type");
      return false;
    }
    return true;
  }

  // Left uninitialised; only the first count_ entries have been written, so nothing may read above
  // them.
  Entry entries_[kStackSize];
  int count_ = 0;
};

// Reads the program text token by token and appends the code.
class CalculatorFunc::Compiler {
 public:
  Compiler(ByteStream* stream, std::vector<CalcInstruction>* code, int64_t limit)
      : stream_(stream), code_(code), limit_(limit) {}

  // Compiles the outermost block, and reading ends at its closing brace; whatever follows in the
  // stream is not looked at.
  bool CompileProgram() {
    if (NextToken() != TokenKind::Open) {
      ReportError(-1, "calculator function does not start with a brace");
      return false;
    }
    return CompileBlock(1);
  }

 private:
  enum class TokenKind { End, Open, Close, Number, Name };

  static bool IsWhiteSpace(int c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
  }
  static bool IsDigit(int c) { return c >= '0' && c <= '9'; }
  static bool IsLetterOrDigit(int c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }

  // A number starts with a digit, a full stop or a minus sign only: "+1" and
  // "1e5" are not numbers of this language and fail as unknown operators.
  TokenKind NextToken() {
    // text_ holds the current number or name only until the next call, so callers must use it
    // before asking for another token.
    text_.clear();
    int c = stream_->ReadByte();
    // White space and comments can alternate, so skipping repeats until a byte that starts
    // neither. A comment ends at a line end or at the end of the stream.
    for (;;) {
      while (c >= 0 && IsWhiteSpace(c)) c = stream_->ReadByte();
      if (c != '%') break;
      while (c >= 0 && c != '\n' && c != '\r') c = stream_->ReadByte();
    }
    if (c < 0) return TokenKind::End;
    if (c == '{') return TokenKind::Open;
    if (c == '}') return TokenKind::Close;
    text_.push_back(static_cast<char>(c));
    if (IsDigit(c) || c == '.' || c == '-') {
      // Peeking leaves the byte that ends the token for the next call, so "2dup}" gives the number
      // 2, the name dup and a closing brace without any spaces between them.
      for (int p = stream_->PeekByte(); IsDigit(p) || p == '.' || p == '-';
           p = stream_->PeekByte()) {
        text_.push_back(static_cast<char>(stream_->ReadByte()));
      }
      return TokenKind::Number;
    }
    // The first byte was taken whatever it is, so stray punctuation becomes a name of its own and
    // is refused by the operator lookup.
    for (int p = stream_->PeekByte(); IsLetterOrDigit(p); p = stream_->PeekByte()) {
      text_.push_back(static_cast<char>(stream_->ReadByte()));
    }
    return TokenKind::Name;
  }

  // Every instruction is added here, which keeps the code within the limit that the constructor
  // derived from the build's budget.
  bool Append(const CalcInstruction& instruction) {
    if (static_cast<int64_t>(code_->size()) >= limit_) {
      ReportError(-1, "calculator function program is too long");
      return false;
    }
    code_->push_back(instruction);
    return true;
  }

  bool AppendNumber() {
    CalcInstruction instruction;
    // A full stop alone decides the kind, so "5." is a real while "5" is an integer; operators
    // such as idiv accept only the latter.
    if (text_.find('.') != std::string::npos) {
      instruction.kind = CalcInstruction::PushReal;
      instruction.realValue = ParseReal(text_);
    } else {
      // Decimal digits after an optional minus, up to the first other byte;
      // a value beyond the int range is kept as a real, as PostScript does.
      const bool negative = text_[0] == '-';
      // Summing in a double avoids integer overflow on long digit strings. "2147483648" is one
      // above the int range and becomes a real, while "-2147483648" still fits. A lone minus has
      // no digits and gives 0.
      double magnitude = 0.0;
      for (size_t i = negative ? 1 : 0; i < text_.size() && IsDigit(text_[i]); ++i) {
        magnitude = magnitude * 10.0 + (text_[i] - '0');
      }
      const double v = negative ? -magnitude : magnitude;
      if (v >= -2147483648.0 && v <= 2147483647.0) {
        instruction.kind = CalcInstruction::PushInt;
        instruction.intValue = static_cast<int32_t>(v);
      } else {
        instruction.kind = CalcInstruction::PushReal;
        instruction.realValue = v;
      }
    }
    return Append(instruction);
  }

  // The longest leading part that reads as a decimal number ("1.2.3" is 1.2);
  // 0 when there is none.
  static double ParseReal(const std::string& text) {
    double v = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error == std::errc::result_out_of_range) {
      // Too large or too small for a double: which one depends on the
      // integer part.
      const size_t point = text.find('.');
      // A nonzero digit before the full stop means the value was too large, so it becomes an
      // infinity with the sign of the text; otherwise it was too small and becomes 0.
      const bool large = text.find_first_of("123456789") < point;
      return large ? (text[0] == '-' ? -HUGE_VAL : HUGE_VAL) : 0.0;
    }
    (void)end;
    return error == std::errc() ? v : 0.0;
  }

  bool AppendOperator(int op) {
    CalcInstruction instruction;
    instruction.kind = CalcInstruction::Operator;
    instruction.intValue = op;
    return Append(instruction);
  }

  // Compiles up to and including the closing brace of a block.
  bool CompileBlock(int depth) {
    // Nested blocks recurse here and again in RunBlock, so this one bound limits the C++ stack use
    // of both compiling and evaluating.
    if (depth > kMaxBlockNesting) {
      ReportError(-1, "calculator function blocks nested too deeply");
      return false;
    }
    for (;;) {
      switch (NextToken()) {
        case TokenKind::End:
          ReportError(-1, "calculator function program is not finished");
          return false;
        case TokenKind::Close:
          // The closing brace becomes an instruction of its own, which is how RunBlock knows where
          // a block that lies inside a longer list ends.
          return AppendOperator(kOpReturn);
        case TokenKind::Number:
          if (!AppendNumber()) return false;
          break;
        case TokenKind::Name: {
          const int op = FindOperator(text_.c_str());
          if (op < 0) {
            ReportError(-1, "calculator function has an unknown operator '%.40s'", text_.c_str());
            return false;
          }
          if (!AppendOperator(op)) return false;
          break;
        }
        case TokenKind::Open:
          if (!CompileConditional(depth)) return false;
          break;
      }
    }
  }

  // After an opening brace: one block and if, or two blocks and ifelse.
  // Three entries go before the first block: the operator, the jump to the
  // second block and the jump past the last one.
  bool CompileConditional(int depth) {
    // An index and not a pointer, because compiling the blocks appends to the vector and may move
    // its storage.
    const int at = static_cast<int>(code_->size());
    CalcInstruction jump;
    jump.kind = CalcInstruction::Jump;
    // For "{ {1} {2} ifelse }" these are entries 0 to 2. The first block takes 3 and 4 with its
    // return, the second 5 and 6, so entry 1 gets 5, entry 2 gets 7, and the outer return stands
    // at 7.
    for (int i = 0; i < 3; ++i) {
      if (!Append(jump)) return false;
    }
    if (!CompileBlock(depth + 1)) return false;
    int secondStart = -1;
    TokenKind token = NextToken();
    if (token == TokenKind::Open) {
      secondStart = static_cast<int>(code_->size());
      if (!CompileBlock(depth + 1)) return false;
      token = NextToken();
    }
    // The operator is known only after the blocks, so the reserved entries are filled in now. The
    // number of blocks must match the word: one block with ifelse fails, and so do two with if.
    // For if, the second entry stays unused.
    const bool isName = token == TokenKind::Name;
    if (isName && secondStart < 0 && text_ == "if") {
      (*code_)[at].kind = CalcInstruction::Operator;
      (*code_)[at].intValue = kOpIf;
    } else if (isName && secondStart >= 0 && text_ == "ifelse") {
      (*code_)[at].kind = CalcInstruction::Operator;
      (*code_)[at].intValue = kOpIfElse;
      (*code_)[at + 1].intValue = secondStart;
    } else {
      ReportError(-1, "calculator function block is not followed by %s",
                  secondStart < 0 ? "if" : "ifelse");
      return false;
    }
    (*code_)[at + 2].intValue = static_cast<int>(code_->size());
    return true;
  }

  ByteStream* stream_;
  std::vector<CalcInstruction>* code_;
  int64_t limit_;
  std::string text_;
};

// Each early return leaves before ok_ is set at the end, so a function with any part missing or
// malformed does not become valid.
CalculatorFunc::CalculatorFunc(const PdfValue& value, const PdfDict* dict,
                               FunctionBuildContext* context) {
  if (!ReadDomainAndRange(dict)) return;
  if (!hasRange_) {
    ReportError(-1, "calculator function has no Range");
    return;
  }
  if (!value.IsStream()) {
    ReportError(-1, "calculator function is not a stream");
    return;
  }
  ByteStream* stream = value.GetStream();
  // The compiler stops at whichever is smaller, the limit for one program or what is left of the
  // whole build's budget, so a long program fails before it takes up more memory.
  const int64_t limit = std::min<int64_t>(kMaxCodeLength, context->cellsLeft);
  stream->Rewind();
  Compiler compiler(stream, &code_, limit);
  const bool compiled = compiler.CompileProgram();
  // Reading is stopped before the result is looked at, so a failed compilation ends it as well.
  stream->StopReading();
  if (!compiled) {
    code_.clear();
    return;
  }
  // The result needs no check: the code is no longer than limit, and limit was at most cellsLeft.
  // Only instructions really produced are charged.
  context->TakeCells(static_cast<int64_t>(code_.size()));
  code_.shrink_to_fit();
  ok_ = true;
}

std::unique_ptr<PdfFunc> CalculatorFunc::Clone() const {
  return std::make_unique<CalculatorFunc>(*this);
}

// Inputs go in as reals, so integer-only operators need a cvi first. All inputs are copied to the
// stack before any output is written, so in and out may be the same array.
void CalculatorFunc::Evaluate(const double* in, double* out) const {
  Stack stack;
  for (int i = 0; i < inputCount_; ++i) stack.PushReal(in[i]);
  RunBlock(0, &stack);
  // The last output is on top, so they are popped from the highest index down. Entries left deeper
  // are ignored, a missing one counts as 0, and Limit brings each into its Range: with 0 to 1, a
  // result of 1.5 becomes 1 and a NaN becomes 0.
  for (int j = outputCount_ - 1; j >= 0; --j) {
    out[j] = Limit(stack.PopNumber(), range_[j][0], range_[j][1]);
  }
}

// Runs from position to the return of that block. Jumps lead forward only and a nested block lies
// after its operator, so no instruction runs twice in one evaluation and every program ends.
void CalculatorFunc::RunBlock(int position, Stack* stack) const {
  const int size = static_cast<int>(code_.size());
  while (position < size) {
    const CalcInstruction& instruction = code_[position];
    switch (instruction.kind) {
      case CalcInstruction::PushInt:
        stack->PushInt(instruction.intValue);
        ++position;
        break;
      case CalcInstruction::PushReal:
        stack->PushReal(instruction.realValue);
        ++position;
        break;
      case CalcInstruction::Operator:
        if (instruction.intValue == kOpReturn) return;
        if (instruction.intValue == kOpIf) {
          // The body starts after the three reserved entries. Its own return ends the nested call,
          // and the jump in the third entry then continues behind the body whether it ran or not.
          if (stack->PopBool()) RunBlock(position + 3, stack);
          position = code_[position + 2].intValue;
        } else if (instruction.intValue == kOpIfElse) {
          // A condition that is not a boolean is reported and read as false, so the second block
          // runs.
          RunBlock(stack->PopBool() ? position + 3 : code_[position + 1].intValue, stack);
          position = code_[position + 2].intValue;
        } else {
          RunOperator(instruction.intValue, stack);
          ++position;
        }
        break;
      default:
        ++position;
        break;
    }
  }
}

void CalculatorFunc::RunOperator(int op, Stack* stack) {
  using Entry = Stack::Entry;
  switch (op) {
    case kAbs:
      if (stack->TopIsInt()) {
        const int32_t v = stack->PopInt();
        // Negating as unsigned keeps the smallest integer defined: -2147483648 has no positive
        // counterpart and comes back unchanged.
        stack->PushInt(v < 0 ? Wrap(0u - static_cast<uint32_t>(v)) : v);
      } else {
        stack->PushReal(std::fabs(stack->PopNumber()));
      }
      break;
    case kNeg:
      if (stack->TopIsInt()) {
        stack->PushInt(Wrap(0u - static_cast<uint32_t>(stack->PopInt())));
      } else {
        stack->PushReal(-stack->PopNumber());
      }
      break;
    case kAdd:
    case kSub:
    case kMul:
      // Two integers give an integer that wraps, so 2147483647 1 add is -2147483648. If either is
      // a real, the result is a real.
      if (stack->TopTwoAreInts()) {
        // The right operand is on top and comes off first: 5 3 sub pops 3, then 5, and pushes 2.
        const uint32_t b = static_cast<uint32_t>(stack->PopInt());
        const uint32_t a = static_cast<uint32_t>(stack->PopInt());
        stack->PushInt(Wrap(op == kAdd ? a + b : op == kSub ? a - b : a * b));
      } else {
        const double b = stack->PopNumber();
        const double a = stack->PopNumber();
        stack->PushReal(op == kAdd ? a + b : op == kSub ? a - b : a * b);
      }
      break;
    case kDiv: {
      const double b = stack->PopNumber();
      const double a = stack->PopNumber();
      // The result is a real even for two integers: 7 2 div gives 3.5, where 7 2 idiv gives 3.
      stack->PushReal(a / b);
      break;
    }
    case kIdiv:
    case kMod: {
      const int32_t b = stack->PopInt();
      const int32_t a = stack->PopInt();
      if (b == 0) {
        ReportError(-1, "calculator function divides by zero");
        stack->PushInt(0);
      } else if (b == -1) {
        // Also keeps INT_MIN / -1 defined: the quotient wraps like add.
        stack->PushInt(op == kIdiv ? Wrap(0u - static_cast<uint32_t>(a)) : 0);
      } else {
        // C++ division cuts toward zero and the remainder takes the sign of the dividend: -7 and 2
        // give -3 for idiv and -1 for mod.
        stack->PushInt(op == kIdiv ? a / b : a % b);
      }
      break;
    }
    case kCeiling:
    case kFloor:
    case kRound:
    case kTruncate:
      // An integer is already whole, so it stays in place and keeps its kind; a real gives a whole
      // number that is still a real.
      if (!stack->TopIsInt()) {
        const double v = stack->PopNumber();
        double r;
        if (op == kCeiling) {
          r = std::ceil(v);
        } else if (op == kFloor) {
          r = std::floor(v);
        } else if (op == kRound) {
          r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
        } else {
          r = std::trunc(v);
        }
        stack->PushReal(r);
      }
      break;
    case kCvi:
      if (!stack->TopIsInt()) stack->PushInt(ClampToInt32(stack->PopNumber()));
      break;
    case kCvr:
      // A real stays untouched. An integer is popped as a double and pushed back as a real.
      if (stack->KindAt(0) != Stack::Real) stack->PushReal(stack->PopNumber());
      break;
    case kSqrt:
      stack->PushReal(std::sqrt(stack->PopNumber()));
      break;
    case kLn:
      stack->PushReal(std::log(stack->PopNumber()));
      break;
    case kLog:
      stack->PushReal(std::log10(stack->PopNumber()));
      break;
    case kExp: {
      // The exponent is on top: 2 10 exp gives 1024.
      const double exponent = stack->PopNumber();
      const double base = stack->PopNumber();
      stack->PushReal(std::pow(base, exponent));
      break;
    }
    case kSin:
      // Angles are in degrees, while the C++ functions take radians: 30 becomes about 0.5236,
      // whose sine is 0.5.
      stack->PushReal(std::sin(stack->PopNumber() / kDegreesPerRadian));
      break;
    case kCos:
      stack->PushReal(std::cos(stack->PopNumber() / kDegreesPerRadian));
      break;
    case kAtan: {
      const double den = stack->PopNumber();
      const double num = stack->PopNumber();
      double angle = std::atan2(num, den) * kDegreesPerRadian;
      // atan2 answers between -180 and 180 degrees, and negative angles are moved up a turn: 1 0
      // atan is 90, and -1 0 atan is -90 + 360 = 270.
      if (angle < 0) angle += 360.0;
      if (angle >= 360.0) angle = 0.0;  // a tiny negative angle rounds up to 360
      stack->PushReal(angle);
      break;
    }
    case kEq:
    case kNe: {
      bool equal;
      // Integers are compared as integers, mixed numbers as doubles, so 1 1.0 eq is true. Any
      // other pair is popped as booleans, which reports an operand that is not one.
      if (stack->TopTwoAreInts()) {
        const int32_t b = stack->PopInt();
        equal = stack->PopInt() == b;
      } else if (stack->TopTwoAreNumbers()) {
        const double b = stack->PopNumber();
        const double a = stack->PopNumber();
        equal = !(a < b) && !(a > b);
      } else {
        const bool b = stack->PopBool();
        equal = stack->PopBool() == b;
      }
      stack->PushBool(op == kEq ? equal : !equal);
      break;
    }
    case kGe:
    case kGt:
    case kLe:
    case kLt: {
      bool result;
      if (stack->TopTwoAreInts()) {
        const int32_t b = stack->PopInt();
        const int32_t a = stack->PopInt();
        result = op == kGe ? a >= b : op == kGt ? a > b : op == kLe ? a <= b : a < b;
      } else {
        // Written so that a NaN makes ge and gt false and le and lt true.
        const double b = stack->PopNumber();
        const double a = stack->PopNumber();
        result = op == kGe ? a >= b : op == kGt ? a > b : op == kLe ? !(a > b) : !(a >= b);
      }
      stack->PushBool(result);
      break;
    }
    case kAnd:
    case kOr:
    case kXor:
      // Integers are combined bit by bit, so 12 10 and gives 8, or gives 14 and xor gives 6; other
      // operands are treated as booleans.
      if (stack->TopTwoAreInts()) {
        const int32_t b = stack->PopInt();
        const int32_t a = stack->PopInt();
        stack->PushInt(op == kAnd ? (a & b) : op == kOr ? (a | b) : (a ^ b));
      } else {
        // Both operands are popped into locals first. Popped inside the && or ||, the second could
        // be skipped and stay on the stack.
        const bool b = stack->PopBool();
        const bool a = stack->PopBool();
        stack->PushBool(op == kAnd ? (a && b) : op == kOr ? (a || b) : (a != b));
      }
      break;
    case kNot:
      if (stack->TopIsInt()) {
        // All bits are flipped, so 5 becomes -6; only a boolean is negated logically.
        stack->PushInt(~stack->PopInt());
      } else {
        stack->PushBool(!stack->PopBool());
      }
      break;
    case kBitshift: {
      // Held in 64 bits so that -shift below is defined for the smallest 32-bit count as well.
      const int64_t shift = stack->PopInt();
      uint32_t v = static_cast<uint32_t>(stack->PopInt());
      // Shifts by 32 or more places are undefined in C++; here they clear the value.
      if (shift > 0) {
        v = shift >= 32 ? 0 : v << shift;
      } else if (shift < 0) {
        // The value is unsigned, so zeros come in from the left: -1 -28 bitshift gives 15, not -1.
        v = -shift >= 32 ? 0 : v >> -shift;
      }
      stack->PushInt(Wrap(v));
      break;
    }
    case kTrue:
    case kFalse:
      stack->PushBool(op == kTrue);
      break;
    case kPop:
      if (stack->Depth() == 0) {
        ReportError(-1, "calculator function stack underflow");
      } else {
        stack->Drop(1);
      }
      break;
    case kDup:
      if (stack->Depth() == 0) {
        ReportError(-1, "calculator function stack underflow");
      } else {
        // The whole entry is copied, so the duplicate keeps its kind.
        const Entry top = stack->At(0);
        stack->Push(top);
      }
      break;
    case kExch:
      if (stack->Depth() < 2) {
        ReportError(-1, "calculator function stack underflow");
      } else {
        Entry* group = stack->Group(2);
        std::swap(group[0], group[1]);
      }
      break;
    case kCopy: {
      // The count is popped before the depth is compared, so it is not one of the entries that can
      // be copied.
      const int32_t n = stack->PopInt();
      if (n < 0 || n > stack->Depth()) {
        ReportError(-1, "calculator function copy count %d out of range", n);
      } else if (stack->Depth() + n > kStackSize) {
        // Room is checked for the whole group up front, so copy pushes all n entries or none.
        ReportError(-1, "calculator function stack overflow");
      } else {
        for (int i = 0; i < n; ++i) {
          // The offset stays the same because each push raises the top by one. With a b and n = 2,
          // it reads a, then b, and leaves a b a b.
          const Entry entry = stack->At(n - 1);
          stack->Push(entry);
        }
      }
      break;
    }
    case kIndex: {
      const int32_t n = stack->PopInt();
      if (n < 0 || n >= stack->Depth()) {
        ReportError(-1, "calculator function index %d out of range", n);
      } else {
        // Offset 0 is the entry just below the popped count, so 0 index acts like dup, and with a
        // b c, 2 index pushes a.
        const Entry entry = stack->At(n);
        stack->Push(entry);
      }
      break;
    }
    case kRoll: {
      // The distance j lies above the group size n, and both are gone before n is compared with
      // the depth.
      const int64_t j = stack->PopInt();
      const int32_t n = stack->PopInt();
      if (n < 0 || n > stack->Depth()) {
        ReportError(-1, "calculator function roll count %d out of range", n);
      } else if (n > 0) {
        // Each step moves the top entry to the bottom of the group.
        const int64_t steps = ((j % n) + n) % n;
        Entry* group = stack->Group(n);
        std::rotate(group, group + n - steps, group + n);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace morvenda::content
