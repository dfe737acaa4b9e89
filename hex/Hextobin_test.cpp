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
};

Loaded Load(const fs::path& path) {
  Loaded r;
  r.bank.assign(kBankSize, 0xFF);
  r.ok = LoadSource(path.string(), r.bank.data(), r.count, r.error);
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
  // when it holds HEX text.
  const auto r = LoadText(":0400000001020304F2\r\n", "fw.h02");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.count, 21);
  EXPECT_EQ(r.bank[0], ':');
}

// The table of small files (hex/HexCases.h), each loaded into a bank of 0xFF.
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

// What the first line of a raw source holds: only a whole, well-formed
// record with a checksum that holds counts, so that firmware never does.
TEST(RecordTextOf, OnlyAWholeRecordOnTheFirstLineCounts) {
  using enum RecordText;
  struct Case {
    const char* name;
    std::string head;
    bool whole;
    RecordText want;
  };
  const std::string longest = test::HexRecord(0, 0, Bytes(255, 0xAB));  // 521 characters
  for (const Case& c : {
           Case{"Intel HEX, CR LF", ":0400000001020304F2\r\n:00000001FF\r\n", false, kIntelHex},
           Case{"Intel HEX, lower case, LF", ":0400000001020304f2\nrest", false, kIntelHex},
           Case{"Intel HEX, CR", ":00000001FF\r", false, kIntelHex},
           Case{"the whole file, no line end", ":00000001FF", true, kIntelHex},
           Case{"no line end, more to come", ":00000001FF", false, kNone},
           Case{"the longest record", longest + "\n", false, kIntelHex},
           Case{"longer than any record", longest + "00\n", false, kNone},
           Case{"checksum off by one", ":0400000001020304F3\n", false, kNone},
           Case{"shorter than its count", ":04000000010203F6\n", false, kNone},
           Case{"characters after the checksum", ":00000001FF x\n", false, kNone},
           Case{"record type 06", ":00000006FA\n", false, kNone},
           Case{"a mark alone", ":\n", false, kNone},
           Case{"a byte-order mark first", "\xEF\xBB\xBF:00000001FF\n", false, kNone},
           Case{"a record on the second line only", "\x01\x02\n:00000001FF\n", false, kNone},
           Case{"S0 header", "S00F000068656C6C6F202020202000003C\n", false, kSRecord},
           Case{"S1 data", "S107000001020304EE\r\n", false, kSRecord},
           Case{"S2 data", "S2080000000102030AE7\n", false, kSRecord},
           Case{"S3 data", "S3150000000000000000000000000000000000000000EA\n", false, kSRecord},
           Case{"S5 count", "S5030003F9\n", false, kSRecord},
           Case{"S7 start", "S70500000000FA", true, kSRecord},
           Case{"S8 start", "S804000000FB\n", false, kSRecord},
           Case{"S9 start", "S9030000FC\n", false, kSRecord},
           Case{"S4, reserved", "S4030000FC\n", false, kNone},
           Case{"S-record checksum off by one", "S9030000FD\n", false, kNone},
           Case{"count too small for the address", "S10200FD\n", false, kNone},
           Case{"lower-case s", "s9030000FC\n", false, kNone},
           Case{"empty", "", true, kNone},
       }) {
    EXPECT_EQ(RecordTextOf(c.head, c.whole), c.want) << c.name;
  }
  // Firmware that begins with a mark or an S: random bytes after it.
  for (const char first : {':', 'S'}) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
      Bytes b = test::RandomBytes(600, seed);
      b[0] = static_cast<std::uint8_t>(first);
      EXPECT_EQ(RecordTextOf(std::string(b.begin(), b.end()), true), kNone) << first << seed;
    }
  }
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
