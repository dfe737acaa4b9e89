// The lines of a file as LineReader gives them: line ends, long lines, the
// seams between its chunks, line numbers and failing reads.
#include "hex/LineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/FaultSeam.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

namespace fault = test::fault;
using Lines = std::vector<std::string>;
constexpr std::size_t kChunk = LineReader::kChunk;

// Every line of text, read from a file with at most maxChars characters a
// line; each line's number must be its place in the file. With taken, the
// lines are read as a caller does that takes every line it can from Ahead()
// (a line end found there, and the byte after it), and the others from Next;
// taken counts the lines that came from Ahead().
Lines ReadLines(const std::string& text, std::size_t maxChars, long* taken = nullptr) {
  test::TempDir dir;
  test::WriteText(dir / "lines.txt", text);
  platform::InputFile file;
  EXPECT_TRUE(file.Open((dir / "lines.txt").string())) << file.Reason();
  LineReader reader(file, maxChars);
  Lines lines;
  LineReader::Line line;
  if (taken != nullptr) *taken = 0;
  for (;;) {
    const std::string_view ahead = taken != nullptr ? reader.Ahead() : std::string_view();
    const std::size_t end = ahead.find_first_of("\r\n");
    if (end != std::string_view::npos && end + 1 < ahead.size()) {
      reader.Take(end + (ahead[end] == '\r' && ahead[end + 1] == '\n' ? 2 : 1), line);
      ++*taken;
    } else if (!reader.Next(line)) {
      break;
    }
    lines.emplace_back(line.text);
    EXPECT_EQ(line.number, std::ssize(lines)) << line.text;
  }
  EXPECT_FALSE(reader.Failed()) << reader.Reason();
  EXPECT_TRUE(file.Close());
  return lines;
}

TEST(LineReader, LinesAndTheirEnds) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t maxChars;
    Lines lines;
  };
  const std::string x600(600, 'x');
  const std::vector<Row> rows = {
      {"LF", "ab\ncd\n", 521, {"ab\n", "cd\n"}},
      {"CR LF", "ab\r\ncd\r\n", 521, {"ab\r\n", "cd\r\n"}},
      {"lone CR", "ab\rcd\r", 521, {"ab\r", "cd\r"}},
      {"mixed, LF CR is two line ends",
       "a\nb\r\nc\rd\n\re",
       521,
       {"a\n", "b\r\n", "c\r", "d\n", "\r", "e"}},
      {"CR CR LF", "a\r\r\nb", 521, {"a\r", "\r\n", "b"}},
      {"no line end on the last line", "ab\ncd", 521, {"ab\n", "cd"}},
      {"empty lines", "\n\n\r\n\r\r", 521, {"\n", "\n", "\r\n", "\r", "\r"}},
      {"empty file", "", 521, {}},
      {"bytes other than CR and LF are text",
       std::string("a\0b\tc\n", 6),
       521,
       {std::string("a\0b\tc\n", 6)}},
      // maxChars counts the line end: a line that fits with it comes whole.
      {"line and LF fill maxChars", "012345\n", 7, {"012345\n"}},
      {"line and CR LF fill maxChars", "01234\r\nz", 7, {"01234\r\n", "z"}},
      {"a line one longer is cut", "012345\r\nz", 7, {"012345\r", "z"}},
      {"long line cut, its rest skipped", "0123456789\nab\n", 7, {"0123456", "ab\n"}},
      {"long line ending in a lone CR", "0123456789\rab", 7, {"0123456", "ab"}},
      {"long last line without a line end", "ab\n0123456789", 7, {"ab\n", "0123456"}},
      {"long lines one after another",
       x600 + "\r\n" + x600 + "\n" + x600,
       521,
       {x600.substr(0, 521), x600.substr(0, 521), x600.substr(0, 521)}},
      {"a line over several chunks",
       std::string(3 * kChunk + 5, 'y') + "\nab\n",
       521,
       {std::string(521, 'y'), "ab\n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadLines(row.text, row.maxChars), row.lines);
  }
}

// A CR that is the last byte of a chunk: a LF at the start of the next one
// belongs to it, for a short line (kept whole across the read), a long line
// (given before the read) and a line whose rest is being skipped. A byte other
// than LF after it starts the next line, and a file may end with it.
TEST(LineReader, CarriageReturnAtTheEndOfAChunk) {
  struct Row {
    const char* name;
    std::string upToCr;  // its CR is the chunk's last byte
    Lines lines;         // the lines before the one that the CR ends
    std::string last;    // what is given of the line that the CR ends
    bool whole;          // the line comes whole, with its line end
  };
  const std::string filler = std::string(kChunk - 7, 'f') + "\n";
  const std::vector<Row> rows = {
      {"short line", filler + "short\r", {std::string(521, 'f')}, "short\r", true},
      {"long line", std::string(kChunk - 1, 'l') + "\r", {}, std::string(521, 'l'), false},
      {"skipped line", std::string(2 * kChunk - 1, 's') + "\r", {}, std::string(521, 's'), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.upToCr.size() % kChunk, 0u);
    for (const std::string& after : {std::string("\nz\n"), std::string("z\n"), std::string()}) {
      const bool lf = after.starts_with('\n');
      SCOPED_TRACE(after.empty() ? "the file ends" : lf ? "LF next" : "z next");
      Lines want = row.lines;
      want.push_back(row.whole && lf ? row.last + "\n" : row.last);
      if (!after.empty()) want.push_back("z\n");
      EXPECT_EQ(ReadLines(row.upToCr + after, 521), want);
    }
  }
}

// Lines taken from Ahead() are the lines Next gives, with their numbers, and
// the lines after them too: at the seams of chunks, after a line cut short,
// and after a long line whose CR was the last byte read (the next line then
// comes from Next, which has to see whether a LF follows).
TEST(LineReader, LinesTakenFromAheadAreTheLinesNextGives) {
  std::string shortLines;
  for (int i = 0; shortLines.size() < 3 * kChunk; ++i) {
    shortLines += std::string(static_cast<std::size_t>(i % 50), 'a') + (i % 3 == 0   ? "\r\n"
                                                                        : i % 3 == 1 ? "\n"
                                                                                     : "\r");
  }
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"line ends of every kind", "a\nb\r\nc\rd\n\re\r\n\n\rf"},
      {"short lines over several chunks", shortLines},
      {"a long line, then short ones", std::string(600, 'x') + "\r\nab\ncd\r\n"},
      {"a long line whose CR ends a chunk, LF next",
       std::string(kChunk - 1, 'l') + "\r\nz\nzz\r\n"},
      {"a long line whose CR ends a chunk, a line next",
       std::string(kChunk - 1, 'l') + "\rz\nzz\r\n"},
  };
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    long taken = 0;
    EXPECT_EQ(ReadLines(text, 521, &taken), ReadLines(text, 521));
    EXPECT_GT(taken, 0);  // the lines really came from Ahead()
  }
}

class LineReaderFault : public ::testing::Test {
 protected:
  void SetUp() override { fault::Reset(); }
  void TearDown() override { fault::Reset(); }
};

// A chunk is read only when the next line needs it, and a failing read ends
// the lines with the read's reason.
TEST_F(LineReaderFault, AFailingReadEndsTheLinesWithItsReason) {
  test::TempDir dir;
  // Line 1 fills most of the first chunk; line 2 runs into the second.
  const std::string line1 = std::string(kChunk - 100, 'a') + "\n";
  const std::string line2 = std::string(50, 'b') + "\n";
  test::WriteText(dir / "lines.txt", line1 + line2 + std::string(200, 'c') + "\n");
  for (const long failing : {1L, 2L}) {
    SCOPED_TRACE(failing);
    fault::Reset();
    platform::InputFile file;
    ASSERT_TRUE(file.Open((dir / "lines.txt").string()));
    fault::Arm(fault::Op::kRead, failing, fault::Effect::kFail, "disk on fire");
    LineReader reader(file, 521);
    LineReader::Line line;
    long given = 0;
    while (reader.Next(line)) {
      ++given;
      EXPECT_EQ(fault::Calls(fault::Op::kRead), 1);  // line 1 and 2 come from the first chunk
    }
    EXPECT_EQ(given, failing == 1 ? 0 : 2);
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.Reason(), "disk on fire");
    EXPECT_EQ(fault::Calls(fault::Op::kRead), failing);
  }
}

}  // namespace
}  // namespace krm
