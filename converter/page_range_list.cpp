#include "converter/page_range_list.h"

#include <algorithm>
#include <climits>

namespace morvenda::converter {

namespace {

// A digit string's value, saturated: any value above the page count is
// lowered to it anyway.
int64_t DigitsValue(const std::string& digits) {
  int64_t value = 0;
  for (char c : digits) value = std::min<int64_t>(value * 10 + (c - '0'), INT_MAX);
  return value;
}

// The page a number stands for: lowered to the page count, and 0 is page 1.
int PageOf(const std::string& digits, int documentPageCount) {
  int64_t value = std::min<int64_t>(DigitsValue(digits), documentPageCount);
  return value == 0 ? 1 : static_cast<int>(value);
}

}  // namespace

bool PageRangeList::Parse(const std::string& text, int documentPageCount, bool keepDuplicates) {
  entries_.clear();
  items_.clear();
  validCount_ = 0;
  cursor_ = -1;
  errorText_.clear();
  if (text.empty()) {
    errorText_ = "Invalid custom pages range!";
    return false;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) {
      PageRangeItem item;
      item.text = text.substr(start, comma - start);
      if (!ParseItem(item, documentPageCount)) {
        SetSyntaxError(item.text);
        return false;
      }
      items_.push_back(std::move(item));
    }
    start = comma + 1;
  }
  if (items_.empty()) {
    SetSyntaxError(text);
    return false;
  }
  // A document without pages has no page 1 for a 0 to stand for.
  if (documentPageCount < 1) return true;
  if (!BuildArray()) return false;
  if (!keepDuplicates) RemoveDuplicates();
  return true;
}

int PageRangeList::NextPage() {
  if (cursor_ < 0) return 0;
  while (static_cast<size_t>(cursor_) < entries_.size()) {
    int page = entries_[cursor_++];
    if (page > 0) return page;
  }
  return 0;
}

bool PageRangeList::ParseItem(PageRangeItem& item, int documentPageCount) {
  std::string& text = item.text;
  TrimItemText(text);
  if (text.empty()) return false;
  const int n = documentPageCount;
  if (IsAllDigits(text)) {
    item.kind = PageRangeKind::Single;
    item.first = item.last = PageOf(text, n);
    return true;
  }
  if (text.front() == '-' && text.size() > 1 && IsAllDigits(text.substr(1))) {
    item.kind = PageRangeKind::UpTo;
    item.first = 1;
    item.last = PageOf(text.substr(1), n);
    return true;
  }
  if (text.back() == '-' && IsAllDigits(text.substr(0, text.size() - 1))) {
    item.kind = PageRangeKind::From;
    item.first = PageOf(text.substr(0, text.size() - 1), n);
    item.last = n;
    return true;
  }
  size_t dash = text.find('-');
  if (dash != std::string::npos && dash != 0 && dash != text.size() - 1 &&
      IsAllDigits(text.substr(0, dash)) && IsAllDigits(text.substr(dash + 1))) {
    item.kind = PageRangeKind::Between;
    item.first = PageOf(text.substr(0, dash), n);
    item.last = PageOf(text.substr(dash + 1), n);
    return true;
  }
  return false;
}

void PageRangeList::TrimItemText(std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

bool PageRangeList::IsAllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool PageRangeList::BuildArray() {
  int64_t total = 0;
  for (const PageRangeItem& item : items_) {
    total += std::max<int64_t>(0, int64_t{item.last} - item.first + 1);
    if (total > kMaxEntries) {
      errorText_ = "Custom pages range selects too many pages!";
      return false;
    }
  }
  if (total == 0) return true;
  entries_.reserve(static_cast<size_t>(total));
  for (const PageRangeItem& item : items_) {
    for (int64_t page = item.first; page <= item.last; ++page) {
      entries_.push_back(static_cast<int>(page));
    }
  }
  validCount_ = static_cast<int>(total);
  cursor_ = 0;
  return true;
}

void PageRangeList::RemoveDuplicates() {
  if (entries_.empty()) return;
  // One flag per page keeps this linear; entries are at most the page count.
  std::vector<bool> seen(static_cast<size_t>(*std::max_element(entries_.begin(), entries_.end())) +
                         1);
  for (int& page : entries_) {
    if (seen[page]) {
      page = -1;
      --validCount_;
    } else {
      seen[page] = true;
    }
  }
}

void PageRangeList::SetSyntaxError(const std::string& text) {
  errorText_ = "Analysis syntax error,near by '" + text + "'";
}

bool BuildPageList(const std::string& rangeText, int documentPageCount, bool keepDuplicates,
                   std::vector<int>& pageList) {
  PageRangeList list;
  if (!list.Parse(rangeText, documentPageCount, keepDuplicates)) return false;
  for (int i = 0; i < list.GetCount(); ++i) {
    int page = list.NextPage();
    if (page == 0) break;
    pageList.push_back(page);
  }
  return true;
}

}  // namespace morvenda::converter
