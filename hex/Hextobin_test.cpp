// Intel HEX sources through LoadSource, into a bank whose bytes are all 0xFF.
#include "hex/Hextobin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/HexCases.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::HexRecord;

struct Loaded {
  bool ok = false;
  std::int32_t count = -1;
  Bytes bank;
  SourceError error;
  std::vector<SourceNote> notes;
};

Loaded Load(const fs::path& path) {
  Loaded r;
  r.bank.assign(kBankSize, 0xFF);
  SourceLoad load = LoadSource(path.string(), r.bank.data());
  r.ok = load.Loaded();
  r.count = load.loadedCount;
  r.error = std::move(load.error);
  r.notes = std::move(load.notes);
  return r;
}

Loaded LoadText(const std::string& text, const std::string& name = "fw.h00") {
  test::TempDir dir;
  test::WriteText(dir / name, text);
  return Load(dir / name);
}

// The bank a good load must leave: 0x00 below count except where bytes were
// placed, 0xFF from count on.
Bytes Bank(std::int32_t count, const std::vector<std::pair<std::ptrdiff_t, Bytes>>& placed) {
  Bytes bank(kBankSize, 0xFF);
  std::fill_n(bank.begin(), count, 0x00);
  for (const auto& [at, bytes] : placed) std::copy(bytes.begin(), bytes.end(), bank.begin() + at);
  return bank;
}

TEST(HexSource, ExtensionDecidesTheFormatBeforeTheFileIsOpened) {
  for (const char* name : {"FW.HEX", "fw.Hex", "a.H01", "a.h00", "dir/x.y/fw.hex", "../fw.h01"}) {
    EXPECT_EQ(SourceFormatOf(name), SourceFormat::kIntelHex) << name;
  }
  for (const char* name :
       {"a.h02", "fw.ihx", "a.hex.bin", "fw", "dir.hex/fw", "fw.hex~", ".hexx", "fw.he"}) {
    EXPECT_EQ(SourceFormatOf(name), SourceFormat::kRaw) << name;
  }
  // A raw source named like nothing special is copied byte for byte, even
  // when it holds HEX text, which the load notes.
  const auto r = LoadText(":0400000001020304F2\r\n", "fw.h02");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.count, 21);
  EXPECT_EQ(r.bank[0], ':');
  ASSERT_EQ(r.notes.size(), 1u);
  EXPECT_EQ(r.notes[0].kind, SourceNote::Kind::kIntelHexText);
}

// The table of small files (tests/HexCases.h), each loaded into a bank of 0xFF.
TEST(HexSource, CaseTable) {
  for (const test::HexCase& row : test::HexCases()) {
    SCOPED_TRACE(row.name);
    const auto r = LoadText(row.text);
    if (row.count < 0) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error.kind, SourceError::Kind::kBadRecord);
      EXPECT_EQ(r.error.line, row.badLine);
      EXPECT_EQ(r.error.reason, row.reason);
      EXPECT_EQ(r.bank, Bytes(kBankSize, 0xFF));  // nothing reaches the bank
      continue;
    }
    ASSERT_TRUE(r.ok) << r.error.reason << " at line " << r.error.line;
    EXPECT_EQ(r.count, row.count);
    EXPECT_EQ(r.bank, Bank(row.count, row.placed));
    if (row.lastLine == 0) {
      EXPECT_TRUE(r.notes.empty());
      continue;
    }
    // Once per source, however many records reached 0xFFFF.
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0].kind, SourceNote::Kind::kLastAddressNotPacked);
    EXPECT_EQ(r.notes[0].line, row.lastLine);
    EXPECT_EQ(r.notes[0].lastByte, row.lastByte);
  }
}

TEST(HexSource, RecordsOfEverySizeAndTheLastWriteWins) {
  // Records of 1 to 255 bytes laid end to end, then one that overwrites.
  Bytes want(kBankSize, 0xFF);
  std::string text = HexRecord(0, 4, {0, 0}) + "\n";
  unsigned at = 0;
  for (unsigned n = 1; n <= 255 && at + n <= 0xFFFF; ++n) {
    const Bytes data = test::RandomBytes(n, n);
    text += HexRecord(static_cast<unsigned>(at), 0, data) + "\n";
    std::copy(data.begin(), data.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
    at += n;
  }
  text += HexRecord(100, 0, {0xEE, 0xEE}) + "\n";
  want[100] = want[101] = 0xEE;
  const auto r = LoadText(text);
  ASSERT_TRUE(r.ok) << r.error.reason << " at line " << r.error.line;
  EXPECT_EQ(r.count, static_cast<std::int32_t>(at));
  EXPECT_EQ(r.bank, want);
}

// Lines of any length: a record is read from the first characters of its line
// and the rest is skipped, also across the reader's chunks.
TEST(HexSource, LongLinesAreReadWithoutALimit) {
  const Bytes d255 = test::RandomBytes(255, 7);
  const std::string tail(200000, ' ');
  const std::string text = HexRecord(0, 0, d255) + tail + "x\r\n" + HexRecord(0x1000, 0, {0xAB}) +
                           "\r\n" + HexRecord(0x2000, 0, d255) + "\r\n";
  auto r = LoadText(text);
  ASSERT_TRUE(r.ok) << r.error.reason << " at line " << r.error.line;
  EXPECT_EQ(r.count, 0x2000 + 255);
  EXPECT_EQ(r.bank, Bank(0x2000 + 255, {{0, d255}, {0x1000, {0xAB}}, {0x2000, d255}}));

  // A failure after a long line is reported at its own line number.
  r = LoadText(HexRecord(0, 0, {1}) + tail + "\n" + HexRecord(2, 0, {2}) + tail + "\n" +
               std::string(300000, 'x') + "\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.line, 3);
  EXPECT_EQ(r.error.reason, "byte count at column 2 holds 'x', expected a hexadecimal digit");
}

// A UTF-8 byte-order mark before the first record makes line 1 fail; the
// error says so, and only for a failure at line 1 of a file that begins with one.
TEST(HexSource, ByteOrderMarkIsNamedForAFailureAtLineOne) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string good = ":0400000001020304F2\r\n";
  struct Case {
    const char* name;
    std::string text;
    long line;
    bool byteOrderMark;
  };
  for (const Case& c : {
           Case{"before a record", bom + good, 1, true},
           Case{"on a short first line", bom + "1234\n" + good, 1, true},
           Case{"no mark", "x" + good, 1, false},
           Case{"a mark later in the file", good + bom + good, 2, false},
           Case{"alone on a skipped first line, the failure at line 2", bom + "\n:0400", 2, false},
       }) {
    SCOPED_TRACE(c.name);
    const auto r = LoadText(c.text);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.kind, SourceError::Kind::kBadRecord);
    EXPECT_EQ(r.error.line, c.line);
    EXPECT_EQ(r.error.byteOrderMark, c.byteOrderMark);
  }
}

// A 64 KiB bank written as ~180 KB of 16-byte records crosses the reader's
// chunk boundaries at every possible place in a line.
TEST(HexSource, AFullBankOfRecords) {
  const Bytes data = test::RandomBytes(0xFFFF, 99);
  std::string text = HexRecord(0, 4, {0, 0}) + "\r\n";
  for (std::ptrdiff_t at = 0; at < std::ssize(data); at += 16) {
    const auto n = std::min<std::ptrdiff_t>(16, std::ssize(data) - at);
    text +=
        HexRecord(static_cast<unsigned>(at), 0,
                  Bytes(data.begin() + at, data.begin() + static_cast<std::ptrdiff_t>(at + n))) +
        "\r\n";
  }
  text += HexRecord(0, 5, {0, 0, 0, 0}) + "\r\n:00000001FF\r\n";
  const auto r = LoadText(text);
  ASSERT_TRUE(r.ok) << r.error.reason << " at line " << r.error.line;
  EXPECT_EQ(r.count, 0xFFFF);
  Bytes want = data;
  want.push_back(0xFF);
  EXPECT_EQ(r.bank, want);
}

TEST(HexSource, UnreadableSourceIsError003) {
  test::TempDir dir;
  fs::create_directory(dir / "dir.hex");
  for (const auto& [name, reason] :
       {std::pair<std::string, std::string>{"missing.h00", "No such file or directory"},
        std::pair<std::string, std::string>{"dir.hex", "Is a directory"}}) {
    const auto r = Load(dir / name);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.kind, SourceError::Kind::kUnreadable);
    EXPECT_EQ(r.error.reason, reason);
    EXPECT_EQ(r.bank, Bytes(kBankSize, 0xFF));
  }
}

}  // namespace
}  // namespace krm
