// Page-range texts such as "1-3,7,10-": parsed against one document's page
// count and handed out page by page in the order written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvenda::converter {

enum class PageRangeKind : int { Single = 1, UpTo = 2, From = 3, Between = 4 };

// One comma-separated item of the text. first and last are at least 1 once
// it has parsed; first above last (5-3) selects no page.
struct PageRangeItem {
  std::string text;
  PageRangeKind kind = PageRangeKind::Single;
  int first = 0;
  int last = 0;
};

// Parses a page-range text and hands out its pages.
class PageRangeList {
 public:
  // More entries than this make Parse fail instead of exhausting memory: a
  // text can repeat "1-" without end.
  static constexpr int64_t kMaxEntries = int64_t{1} << 24;

  // True when every item parsed; otherwise ErrorText says why. Numbers above
  // documentPageCount are lowered to it and 0 counts as page 1, so whether a
  // text parses never depends on the page count. keepDuplicates false removes
  // repeated pages after their first occurrence. A page count below 1
  // selects no page.
  bool Parse(const std::string& text, int documentPageCount, bool keepDuplicates);

  // The number of pages NextPage hands out.
  int GetCount() const { return validCount_; }
  // The next page, or 0 when none is left (and from then on).
  int NextPage();
  const std::string& ErrorText() const { return errorText_; }
  const std::vector<PageRangeItem>& Items() const { return items_; }

 private:
  static bool ParseItem(PageRangeItem& item, int documentPageCount);
  static void TrimItemText(std::string& text);
  static bool IsAllDigits(const std::string& text);
  bool BuildArray();
  void RemoveDuplicates();
  void SetSyntaxError(const std::string& text);

  std::vector<int> entries_;  // -1 marks a removed repetition
  int validCount_ = 0;
  int cursor_ = -1;  // -1 until the array is built
  std::string errorText_;
  std::vector<PageRangeItem> items_;
};

// Appends the pages of rangeText to pageList; appends nothing and gives false
// when the text does not parse.
bool BuildPageList(const std::string& rangeText, int documentPageCount, bool keepDuplicates,
                   std::vector<int>& pageList);

}  // namespace morvenda::converter
