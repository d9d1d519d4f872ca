// PostScript calculator functions (FunctionType 4): a small program compiled
// once into a flat code array and run on a typed operand stack per evaluation.
#pragma once

#include <memory>
#include <vector>

#include "engine/content/pdf_function.h"

namespace morvenda::document {
class ByteStream;
}

namespace morvenda::content {

// One entry of the compiled code.
struct CalcInstruction {
  enum Kind : int { PushInt = 1, PushReal = 2, Operator = 3, Jump = 4 };
  int kind = PushInt;
  int intValue = 0;  // integer, operator number or code position
  double realValue = 0.0;
};

// A compiled calculator program. Evaluations share nothing but the code.
class CalculatorFunc : public PdfFunc {
 public:
  // Blocks nest this deep at most; compiling and running each recurse once per level.
  static constexpr int kMaxBlockNesting = 64;
  // Instructions per program: evaluation walks every one per call, per pixel.
  static constexpr int kMaxCodeLength = 1 << 17;
  static constexpr int kStackSize = 100;

  // Operator numbers: 0..39 the operators in byte order of their names,
  // then if, ifelse and the end of a block.
  static constexpr int kOpIf = 40;
  static constexpr int kOpIfElse = 41;
  static constexpr int kOpReturn = 42;

  CalculatorFunc(const document::PdfValue& value, const document::PdfDict* dict,
                 FunctionBuildContext* context);

  std::unique_ptr<PdfFunc> Clone() const override;
  int GetFunctionType() const override { return 4; }
  void Evaluate(const double* in, double* out) const override;
  bool IsValid() const override { return ok_; }

  const std::vector<CalcInstruction>& Code() const { return code_; }

 private:
  class Stack;
  class Compiler;

  // Runs the block that starts at position; returns at its end-of-block.
  // Recursion follows the blocks, so it is bounded by kMaxBlockNesting.
  void RunBlock(int position, Stack* stack) const;
  static void RunOperator(int op, Stack* stack);

  std::vector<CalcInstruction> code_;
  bool ok_ = false;
};

}  // namespace morvenda::content
