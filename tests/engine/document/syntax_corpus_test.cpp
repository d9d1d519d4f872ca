// Walks every corpus file with the tokenizer and parser alone (no table),
// object after object from the first byte to the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/document/byte_stream.h"
#include "engine/document/memory_source.h"
#include "engine/document/object_parser.h"
#include "engine/document/tokenizer.h"
#include "engine/document/value.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

struct Walk {
  int headers = 0;  // N G obj seen
  int framed = 0;   // ... of which endobj closed before the next header
  int streams = 0;
  int steppedOver = 0;  // streams whose Length needs a table
  std::vector<std::string> unframed;
  bool reachedEnd = true;
};

std::unique_ptr<ObjectParser> ParserAt(const std::string& bytes, size_t start) {
  auto* source = new MemorySource(bytes.data(), static_cast<int64_t>(start),
                                  static_cast<int64_t>(bytes.size() - start), nullptr);
  return std::make_unique<ObjectParser>(nullptr, new Tokenizer(nullptr, source), true);
}

Walk WalkFile(const std::string& bytes) {
  Walk walk;
  auto parser = ParserAt(bytes, 0);
  std::string open;  // the header still waiting for its endobj
  auto closeOpen = [&](bool framed) {
    if (open.empty()) return;
    if (framed) {
      ++walk.framed;
    } else {
      walk.unframed.push_back(open);
    }
    open.clear();
  };

  PdfValue object;
  while (!parser->CurrentToken().IsEndOfData()) {
    if (parser->CurrentToken().IsCommand("endobj")) {
      closeOpen(true);
      parser->Advance();
      continue;
    }
    parser->ParseObject(&object);
    if (!(object.IsInt() && parser->CurrentToken().IsInt() &&
          parser->NextToken().IsCommand("obj"))) {
      continue;
    }
    closeOpen(false);
    ++walk.headers;
    open = std::to_string(object.GetInt()) + " " + std::to_string(parser->CurrentToken().GetInt()) +
           " obj";
    parser->Advance();
    parser->Advance();
    parser->ParseObject(&object);
    if (object.IsStream()) ++walk.streams;
    // Without a table an indirect Length cannot be had: the stream is an
    // Error and the parser stands before the keyword stream. Step over the
    // data to its endstream, as the table's rebuild would, and go on there.
    if (object.IsError() && parser->CurrentToken().IsCommand(">>") &&
        parser->NextToken().IsCommand("stream")) {
      int64_t at = parser->GetTokenizer()->Position();
      size_t end = bytes.find("endstream", at < 0 ? bytes.size() : static_cast<size_t>(at));
      if (end == std::string::npos) {
        walk.reachedEnd = false;
        break;
      }
      ++walk.steppedOver;
      ++walk.streams;
      parser = ParserAt(bytes, end + std::strlen("endstream"));
    }
  }
  closeOpen(false);
  return walk;
}

// Files of the corpus that are damaged on purpose (broken or missing
// endobj framing is what they test), with what is wrong in each.
const std::set<std::string> kDamagedOnPurpose = {
    // An image stream declares /Length 0 over its real data, so the walk
    // runs on into the binary bytes.
    "multiple-filters-length-zero.pdf",
    // The last object (10 0 obj) is followed by xref without its endobj.
    "operator-in-TJ-array.pdf",
};

TEST(SyntaxCorpus, EveryFileWalksToItsEndWithFraming) {
  const std::vector<std::string> files = morvenda::testing::CorpusPdfFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << morvenda::testing::CorpusDir();
  int checked = 0;
  for (const std::string& path : files) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::string bytes = morvenda::testing::ReadWholeFile(path);
    Walk walk = WalkFile(bytes);
    if (kDamagedOnPurpose.count(name) != 0) {
      std::printf("damaged on purpose, framing not checked: %s (%d of %d framed)\n", name.c_str(),
                  walk.framed, walk.headers);
      continue;
    }
    ++checked;
    EXPECT_TRUE(walk.reachedEnd) << name;
    EXPECT_GT(walk.headers, 0) << name;
    EXPECT_TRUE(walk.unframed.empty())
        << name << ": " << walk.unframed.size() << " objects without endobj, first "
        << walk.unframed.front();
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace morvenda::document
