// The PDF function: m input numbers to n output numbers, used as tint
// transforms, shading colour functions and transfer functions. This header
// holds the abstract interface, its factory and the identity function; the
// other kinds live in files of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/value.h"

namespace morvenda::content {

constexpr int kMaxFunctionInputs = 32;
constexpr int kMaxFunctionOutputs = 32;

// What one top-level CreateFromValue may spend. Stitching functions build
// their parts through the factory again, so a file can nest them, refer back
// to an object being built, or name one large object many times; these
// bounds keep every such file to a small, finite amount of work and memory.
struct FunctionBuildContext {
  static constexpr int kMaxNesting = 16;
  static constexpr int kMaxFunctions = 10000;
  // Samples of sampled functions plus instructions of calculator programs,
  // summed over the whole build (each costs 8 to 16 bytes).
  static constexpr int64_t kCellBudget = int64_t{1} << 24;

  int depth = 0;
  int functionCount = 0;
  int64_t cellsLeft = kCellBudget;
  // Referenced objects whose building is under way: meeting one again is a cycle.
  std::vector<document::ObjectRef> active;

  // Takes cells from the budget; false (nothing taken) when they are not there.
  bool TakeCells(int64_t cells);
};

// A function as colour spaces, shadings and the graphics state hold it.
// Immutable once built; deep-copied by Clone.
class PdfFunc {
 public:
  virtual ~PdfFunc() = default;

  // Builds a function from a resolved value: the name Identity, or a function
  // dictionary or stream. Null after a report when the value is not a valid
  // function.
  static std::unique_ptr<PdfFunc> CreateFromValue(const document::PdfValue& value);
  // The same inside a build that is already running (stitching functions).
  static std::unique_ptr<PdfFunc> CreateFromValue(const document::PdfValue& value,
                                                  FunctionBuildContext* context);

  // A new, independent deep copy.
  virtual std::unique_ptr<PdfFunc> Clone() const = 0;
  // -1 identity, 0 sampled, 2 exponential, 3 stitching, 4 calculator.
  virtual int GetFunctionType() const = 0;
  // Reads InputCount() doubles from in and writes the outputs to out, which
  // must have room for kMaxFunctionOutputs values. Never fails, never allocates.
  virtual void Evaluate(const double* in, double* out) const = 0;
  virtual bool IsValid() const = 0;

  int InputCount() const { return inputCount_; }
  // 0 when the function declares no Range and its kind does not set one.
  int OutputCount() const { return outputCount_; }
  bool HasRange() const { return hasRange_; }
  double DomainMin(int i) const { return domain_[i][0]; }
  double DomainMax(int i) const { return domain_[i][1]; }
  double RangeMin(int i) const { return range_[i][0]; }
  double RangeMax(int i) const { return range_[i][1]; }

 protected:
  PdfFunc() = default;
  PdfFunc(const PdfFunc&) = default;
  PdfFunc& operator=(const PdfFunc&) = default;

  // Fills the counts, Domain and Range from a function dictionary; false
  // after a report when they are malformed. Every kind's constructor calls it first.
  bool ReadDomainAndRange(const document::PdfDict* dict);

  // v limited to [low, high]; a value not at least low (NaN included) gives low.
  static double Limit(double v, double low, double high) {
    if (!(v >= low)) return low;
    return v > high ? high : v;
  }

  int inputCount_ = 0;
  int outputCount_ = 0;
  bool hasRange_ = false;
  double domain_[kMaxFunctionInputs][2] = {};
  double range_[kMaxFunctionOutputs][2] = {};
};

// The name Identity: 32 inputs copied to 32 outputs.
class IdentityFunc : public PdfFunc {
 public:
  IdentityFunc();

  std::unique_ptr<PdfFunc> Clone() const override;
  int GetFunctionType() const override { return -1; }
  void Evaluate(const double* in, double* out) const override;
  bool IsValid() const override { return true; }
};

// Reads the numbers of an array into out; false when the value is not an
// array of exactly count numbers. Shared by the function kinds.
bool ReadNumberArray(const document::PdfValue& array, int count, double* out);

// The numbers of an array's first count elements (it may hold more); false
// when it is not an array, is shorter, or one of them is not a number.
bool ReadFirstNumbers(const document::PdfValue& array, int count, double* out);

}  // namespace morvenda::content
