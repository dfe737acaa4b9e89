// Intel HEX sources through LoadSource, into a bank whose bytes are all 0xFF.
#include "hex/Hextobin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "tests/TestSupport.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// A record line with a correct checksum, without its line end.
std::string Record(unsigned address, unsigned type, const Bytes& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  char field[16];
  std::string line = ":";
  std::snprintf(field, sizeof field, "%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                type);
  line += field;
  for (const std::uint8_t b : data) {
    std::snprintf(field, sizeof field, "%02X", b);
    line += field;
    sum += b;
  }
  std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + field;
}

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const auto& l : lines) text += l + end;
  return text;
}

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

// The edge cases of the reader as one table: each file's lines end in CR LF.
TEST(HexSource, EdgeCaseTable) {
  const std::string r123 = Record(0, 0, test::RandomBytes(123, 5));
  struct Row {
    const char* name;
    std::vector<std::string> lines;
    std::int32_t count;  // -1: the load fails with error 005
    std::vector<std::pair<std::ptrdiff_t, Bytes>> placed;
    long badLine = 0;
    std::string reason = "";
  };
  const std::vector<Row> rows = {
      {"two records",
       {":0400000001020304F2", ":0400040005060708DE", ":00000001FF"},
       8,
       {{0, {1, 2, 3, 4, 5, 6, 7, 8}}}},
      {"gaps arrive as 00",
       {":02000200AA55FD", ":0100080011E6", ":00000001FF"},
       9,
       {{2, {0xAA, 0x55}}, {8, {0x11}}}},
      {"bad checksum in the middle",
       {":0400000001020304F2", ":0400040005060708DB", ":0400080009101112B8", ":00000001FF"},
       -1,
       {},
       2,
       "checksum DB does not match, expected DE"},
      {"failed record below the loaded count",
       {":080000000102030405060708D4", ":02000200AABB98", ":00000001FF"},
       -1,
       {},
       2,
       "checksum 98 does not match, expected 97"},
      {"04 record at the top",
       {":020000040000FA", ":0400000001020304F2", ":00000001FF"},
       4,
       {{0, {1, 2, 3, 4}}}},
      {"04 record after the data stores nothing",
       {":0400000001020304F2", ":020000040001F9", ":00000001FF"},
       4,
       {{0, {1, 2, 3, 4}}}},
      {"empty data record raises the count",
       {":0400000001020304F2", ":00100000F0", ":00000001FF"},
       4096,
       {{0, {1, 2, 3, 4}}}},
      {"record ending at FFFE",
       {":02FFFD00DEAD77", ":00000001FF"},
       65535,
       {{0xFFFD, {0xDE, 0xAD}}}},
      {"123 data bytes", {r123, ":00000001FF"}, 123, {{0, test::RandomBytes(123, 5)}}},
      {"lower-case end-of-file ends reading",
       {":0400000001020304f2", ":00000001ff", "not a record"},
       4,
       {{0, {1, 2, 3, 4}}}},
      {"three characters plus CR LF",
       {":0400000001020304F2", "abc"},
       -1,
       {},
       2,
       "record is 3 characters long, expected at least 11"},
      {"two characters plus CR LF are skipped",
       {"ab", ":0400000001020304F2", ":00000001FF"},
       4,
       {{0, {1, 2, 3, 4}}}},
      {"record mark not examined", {"X0400040005060708DE"}, 8, {{4, {5, 6, 7, 8}}}},
      {"characters after the checksum ignored",
       {":0400000001020304F2  some text :FF"},
       4,
       {{0, {1, 2, 3, 4}}}},
      {"only the end-of-file line", {":00000001FF"}, 0, {}},
      {"end-of-file record with an address", {":00000001FF", ":00123401B8", "x"}, 0, {}},
      {"03 and 05 records store nothing",
       {":0400000300001234B3", ":0400000508001234A9", ":010002007786"},
       3,
       {{2, {0x77}}}},
      {"last byte of the bank dropped",
       {Record(0xFFFE, 0, {0x12, 0x34})},
       65535,
       {{0xFFFE, {0x12}}}},
      {"a record reaching 10000 fails",
       {Record(0xFFFE, 0, {1, 2, 3})},
       -1,
       {},
       1,
       "data at FFFE of 3 bytes reaches 10000, expected at most FFFF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto r = LoadText(Lines(row.lines));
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

// The same records give the same bank whatever the line ends, with or without
// the end-of-file line and with or without a line end on the last line.
TEST(HexSource, LineEndsAndTheEndOfTheFileDoNotMatter) {
  const std::vector<std::string> lines = {Record(0x10, 0, {1, 2, 3}), Record(0x40, 0, {9})};
  const Bytes want = Bank(0x41, {{0x10, {1, 2, 3}}, {0x40, {9}}});
  const std::string lf = Lines(lines, "\n");
  for (const std::string& text :
       {Lines(lines), lf, lf + ":00000001FF\n", lf.substr(0, lf.size() - 1),
        Lines(lines) + ":00000001FF", Lines(lines) + "\r\n\r\n"}) {
    const auto r = LoadText(text);
    ASSERT_TRUE(r.ok) << r.error.reason;
    EXPECT_EQ(r.count, 0x41);
    EXPECT_EQ(r.bank, want);
  }
  for (const std::string& text : {std::string(), std::string("\r\n"), std::string("\n\n\n")}) {
    const auto r = LoadText(text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.bank, Bytes(kBankSize, 0xFF));
  }
}

TEST(HexSource, RecordsOfEverySizeAndTheLastWriteWins) {
  // Records of 1 to 255 bytes laid end to end, then one that overwrites.
  Bytes want(kBankSize, 0xFF);
  std::string text = Record(0, 4, {0, 0}) + "\n";
  unsigned at = 0;
  for (unsigned n = 1; n <= 255 && at + n <= 0xFFFF; ++n) {
    const Bytes data = test::RandomBytes(n, n);
    text += Record(static_cast<unsigned>(at), 0, data) + "\n";
    std::copy(data.begin(), data.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
    at += n;
  }
  text += Record(100, 0, {0xEE, 0xEE}) + "\n";
  want[100] = want[101] = 0xEE;
  const auto r = LoadText(text);
  ASSERT_TRUE(r.ok) << r.error.reason << " at line " << r.error.line;
  EXPECT_EQ(r.count, static_cast<std::int32_t>(at));
  EXPECT_EQ(r.bank, want);
}

// A lone CR ends a line as LF and CR LF do: a file with CR line ends loads
// every record rather than the first of one long line.
TEST(HexSource, CarriageReturnAloneEndsALine) {
  const std::vector<std::string> lines = {Record(0x10, 0, {1, 2, 3}), Record(0x40, 0, {9}),
                                          ":00000001FF"};
  for (const std::string& text :
       {Lines(lines, "\r"), Record(0x10, 0, {1, 2, 3}) + "\r" + Record(0x40, 0, {9}) + "\n\r\n"}) {
    const auto r = LoadText(text);
    ASSERT_TRUE(r.ok) << r.error.reason;
    EXPECT_EQ(r.count, 0x41);
    EXPECT_EQ(r.bank, Bank(0x41, {{0x10, {1, 2, 3}}, {0x40, {9}}}));
  }
  // "abc" and its CR are 4 characters: skipped; "abcd" and its CR are decoded.
  auto r = LoadText(Lines({Record(0, 0, {1}), "abc", Record(1, 0, {2})}, "\r"));
  ASSERT_TRUE(r.ok) << r.error.reason;
  EXPECT_EQ(r.bank, Bank(2, {{0, {1, 2}}}));
  r = LoadText(Lines({Record(0, 0, {1}), "abcd", Record(1, 0, {2})}, "\r"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.line, 2);
}

// Lines of any length: a record is read from the first characters of its line
// and the rest is skipped, also across the reader's chunks.
TEST(HexSource, LongLinesAreReadWithoutALimit) {
  const Bytes d255 = test::RandomBytes(255, 7);
  const std::string tail(200000, ' ');
  const std::string text = Record(0, 0, d255) + tail + "x\r\n" + Record(0x1000, 0, {0xAB}) +
                           "\r\n" + Record(0x2000, 0, d255) + "\r\n";
  auto r = LoadText(text);
  ASSERT_TRUE(r.ok) << r.error.reason << " at line " << r.error.line;
  EXPECT_EQ(r.count, 0x2000 + 255);
  EXPECT_EQ(r.bank, Bank(0x2000 + 255, {{0, d255}, {0x1000, {0xAB}}, {0x2000, d255}}));

  // A failure after a long line is reported at its own line number.
  r = LoadText(Record(0, 0, {1}) + tail + "\n" + Record(2, 0, {2}) + tail + "\n" +
               std::string(300000, 'x') + "\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.line, 3);
  EXPECT_EQ(r.error.reason, "byte count at column 2 holds 'x', expected a hexadecimal digit");
}

// A 64 KiB bank written as ~180 KB of 16-byte records crosses the reader's
// chunk boundaries at every possible place in a line.
TEST(HexSource, AFullBankOfRecords) {
  const Bytes data = test::RandomBytes(0xFFFF, 99);
  std::string text = Record(0, 4, {0, 0}) + "\r\n";
  for (std::ptrdiff_t at = 0; at < std::ssize(data); at += 16) {
    const auto n = std::min<std::ptrdiff_t>(16, std::ssize(data) - at);
    text += Record(static_cast<unsigned>(at), 0,
                   Bytes(data.begin() + at, data.begin() + static_cast<std::ptrdiff_t>(at + n))) +
            "\r\n";
  }
  text += Record(0, 5, {0, 0, 0, 0}) + "\r\n:00000001FF\r\n";
  const auto r = LoadText(text);
  ASSERT_TRUE(r.ok) << r.error.reason << " at line " << r.error.line;
  EXPECT_EQ(r.count, 0xFFFF);
  Bytes want = data;
  want.push_back(0xFF);
  EXPECT_EQ(r.bank, want);
}

// Every failing record stops the load as error 005, naming the line and what
// was found and expected.
TEST(HexSource, FailingRecordsAreReportedWithTheirLine) {
  const std::string good = Record(0, 0, {1, 2, 3, 4});
  struct Case {
    std::vector<std::string> lines;
    long line;
    std::string reason;
  };
  for (const Case& c : {
           Case{{":04000000010G0304F2"},
                1,
                "data at column 13 holds 'G', expected a hexadecimal digit"},
           Case{{good, ":0400 00001020304F2"},
                2,
                "address at column 6 holds a blank, expected a hexadecimal digit"},
           Case{{":0-00000001FF"},
                1,
                "byte count at column 3 holds '-', expected a hexadecimal digit"},
           Case{{":000000\x01"
                 "1FF"},
                1,
                "record type at column 8 holds byte 01, expected a hexadecimal digit"},
           Case{{":040000000102030\r4F2"},  // a CR ends the line
                1,
                "record is 16 characters long, expected 19 for 4 data bytes"},
           Case{{":0400000001020304FZ"},
                1,
                "checksum at column 19 holds 'Z', expected a hexadecimal digit"},
           Case{{":0400000001020304"},
                1,
                "record is 17 characters long, expected 19 for 4 data bytes"},
           Case{{":01000000"}, 1, "record is 9 characters long, expected at least 11"},
           Case{{"", good, "abc"}, 3, "record is 3 characters long, expected at least 11"},
           Case{{":00000006FA"}, 1, "record type 06 is unknown, expected 00 to 05"},
           Case{{":00000001FE"}, 1, "checksum FE does not match, expected FF"},
           Case{{":01000001AA54"}, 1, "end-of-file record has 1 data byte, expected 0"},
           Case{{Record(0, 2, {0x10})},
                1,
                "extended segment address record has 1 data byte, expected 2"},
           Case{{Record(0, 4, {0, 0, 0, 0})},
                1,
                "extended linear address record has 4 data bytes, expected 2"},
           Case{{Record(0, 3, {0, 0})},
                1,
                "start segment address record has 2 data bytes, expected 4"},
           Case{{Record(0, 5, {})}, 1, "start linear address record has 0 data bytes, expected 4"},
           Case{{good, Record(0, 4, {0, 1}), good},
                3,
                "data under upper address 00010000, expected 00000000 as for the first data "
                "record (line 1)"},
           Case{{Record(0, 2, {0x10, 0x00}), good, Record(0, 4, {0, 0}), Record(0x10, 0, {})},
                4,
                "data under upper address 00000000, expected 00010000 as for the first data "
                "record (line 2)"},
           Case{{Record(0xFF02, 0, test::RandomBytes(255, 1))},
                1,
                "data at FF02 of 255 bytes reaches 10000, expected at most FFFF"},
           Case{{Record(0xFFFF, 0, {1, 2})},
                1,
                "data at FFFF of 2 bytes reaches 10000, expected at most FFFF"},
       }) {
    SCOPED_TRACE(c.lines.back());
    const auto r = LoadText(Lines(c.lines));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.kind, SourceError::Kind::kBadRecord);
    EXPECT_EQ(r.error.line, c.line);
    EXPECT_EQ(r.error.reason, c.reason);
    EXPECT_EQ(r.bank, Bytes(kBankSize, 0xFF));
  }
}

// Where 02 and 04 records agree on the upper address, or only change it before
// any data, the data is placed by its 16-bit address.
TEST(HexSource, UpperAddressRecordsThatAgreeAreAccepted) {
  const auto r =
      LoadText(Lines({Record(0, 4, {0x12, 0x34}), Record(0, 4, {0, 1}), Record(0x10, 0, {7}),
                      Record(0, 2, {0x10, 0x00}), Record(0x20, 0, {8}), Record(0, 4, {0, 2}),
                      Record(0, 3, {0, 0, 0, 0}), ":00000001FF"}));
  ASSERT_TRUE(r.ok) << r.error.reason << " at line " << r.error.line;
  EXPECT_EQ(r.count, 0x21);
  EXPECT_EQ(r.bank, Bank(0x21, {{0x10, {7}}, {0x20, {8}}}));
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
