// Intel HEX sources through LoadSource, into a bank whose bytes are all 0xFF.
#include "hex/Hextobin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <variant>
#include <vector>

#include "hex/LineReader.h"
#include "tests/Failures.h"
#include "tests/HexCases.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::HexRecord;
using Kind = SyntaxFault::Kind;
using Field = SyntaxFault::Field;
using Placement = PlacementFault::Kind;

// Every value of a record fault, for a comparison that names the one that
// differs.
void ExpectFault(const RecordFault& got, const RecordFault& want) {
  ASSERT_EQ(got.index(), want.index()) << "a fault of the text against one of placement";
  if (const auto* w = std::get_if<SyntaxFault>(&want)) {
    const SyntaxFault& g = std::get<SyntaxFault>(got);
    EXPECT_EQ(g.kind, w->kind);
    EXPECT_EQ(g.field, w->field);
    EXPECT_EQ(g.column, w->column);
    EXPECT_EQ(g.found, w->found);
    EXPECT_EQ(g.expected, w->expected);
    EXPECT_EQ(g.expectedLast, w->expectedLast);
    EXPECT_EQ(g.dataBytes, w->dataBytes);
    EXPECT_EQ(g.record, w->record);
    return;
  }
  const auto& w = std::get<PlacementFault>(want);
  const auto& g = std::get<PlacementFault>(got);
  EXPECT_EQ(g.kind, w.kind);
  EXPECT_EQ(g.offset, w.offset);
  EXPECT_EQ(g.count, w.count);
  EXPECT_EQ(g.window, w.window);
  EXPECT_EQ(g.firstWindow, w.firstWindow);
  EXPECT_EQ(g.firstLine, w.firstLine);
  EXPECT_EQ(g.span.windows, w.span.windows);
  EXPECT_EQ(g.span.lowest, w.span.lowest);
  EXPECT_EQ(g.span.highest, w.span.highest);
  EXPECT_EQ(g.span.firstTop, w.span.firstTop);
  EXPECT_EQ(g.span.otherTop, w.span.otherTop);
  EXPECT_EQ(g.span.stoppedAt, w.span.stoppedAt);
}

// Record type 06, which Intel HEX does not have.
SyntaxFault UnknownType6() {
  return {.kind = Kind::kUnknownType,
          .field = Field::kRecordType,
          .found = 6,
          .expected = 0,
          .expectedLast = 5};
}

struct Loaded {
  bool ok = false;
  std::int32_t count = -1;
  Bytes bank;
  SourceError error;
  std::vector<SourceNote> notes;
};

Loaded Load(const fs::path& path, const Bytes& bank = Bytes(KRMR_BANK_SIZE, 0xFF)) {
  Loaded r;
  r.bank = bank;
  SourceLoad load = LoadSource(path.string(), r.bank.data());
  r.ok = load.Loaded();
  r.count = load.loadedCount;
  r.error = std::move(load.error);
  r.notes = std::move(load.notes);
  return r;
}

Loaded LoadText(const std::string& text, const std::string& name = "fw.h00",
                const Bytes& bank = Bytes(KRMR_BANK_SIZE, 0xFF)) {
  test::TempDir dir;
  test::WriteText(dir / name, text);
  return Load(dir / name, bank);
}

// The bank a good load must leave: 0x00 below count except where bytes were
// placed, the bank as it was (0xFF unless given) from count on.
Bytes Bank(std::int32_t count, const std::vector<std::pair<std::ptrdiff_t, Bytes>>& placed,
           Bytes bank = Bytes(KRMR_BANK_SIZE, 0xFF)) {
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

// The table of small files (tests/HexCases.h), each loaded into an erased
// bank and into a bank of another single value, a failure setting the bytes
// back. The words of each failing row: driver/Messages_test.cpp.
TEST(HexSource, CaseTable) {
  Bytes lastDiffers(KRMR_BANK_SIZE, 0x5A);
  lastDiffers.back() = 0x11;  // the last byte, which no source writes
  const std::vector<std::pair<const char*, Bytes>> banks = {
      {"erased bank", Bytes(KRMR_BANK_SIZE, 0xFF)},
      {"bank of 0x5A but its last byte", lastDiffers},
  };
  test::FailureLimit limit;
  for (const auto& [bankName, before] : banks) {
    SCOPED_TRACE(bankName);
    for (const test::RecordCase& row : test::HexCases()) {
      if (limit.Reached()) return;
      SCOPED_TRACE(row.name);
      const auto r = LoadText(row.text, "fw.h00", before);
      if (row.count < 0) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.kind, SourceError::Kind::kBadRecord);
        EXPECT_EQ(r.error.line, row.badLine);
        EXPECT_TRUE(test::SameBytes(r.bank, before));  // nothing reaches the bank
        continue;
      }
      ASSERT_TRUE(r.ok) << "failed at line " << r.error.line;
      EXPECT_EQ(r.count, row.count);
      EXPECT_TRUE(test::SameBytes(r.bank, Bank(row.count, row.placed, before)));
      // Each note once per source, in this order, with its values.
      EXPECT_TRUE(test::SameNotes(r.notes, test::NotesOf(row)));
    }
  }
}

TEST(HexSource, RecordsOfEverySizeAndTheLastWriteWins) {
  // Records of 1 to 255 bytes laid end to end, then one that overwrites.
  Bytes want(KRMR_BANK_SIZE, 0xFF);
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
  ASSERT_TRUE(r.ok) << "failed at line " << r.error.line;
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
  ASSERT_TRUE(r.ok) << "failed at line " << r.error.line;
  EXPECT_EQ(r.count, 0x2000 + 255);
  EXPECT_EQ(r.bank, Bank(0x2000 + 255, {{0, d255}, {0x1000, {0xAB}}, {0x2000, d255}}));

  // A failure after a long line is reported at its own line number.
  r = LoadText(HexRecord(0, 0, {1}) + tail + "\n" + HexRecord(2, 0, {2}) + tail + "\n" +
               std::string(300000, 'x') + "\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.line, 3);
  ExpectFault(
      r.error.record,
      SyntaxFault{
          .kind = Kind::kNotHexDigit, .field = Field::kByteCount, .column = 2, .found = 'x'});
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

// The line ends a file may use, one for all its lines or changing line by
// line.
const std::vector<std::pair<const char*, std::vector<std::string>>>& LineEnds() {
  static const std::vector<std::pair<const char*, std::vector<std::string>>> ends = {
      {"CR LF", {"\r\n"}},
      {"LF", {"\n"}},
      {"CR", {"\r"}},
      {"mixed", {"\r\n", "\n", "\r", "\n", "\r\n", "\r"}},
  };
  return ends;
}

// The lines, each followed by the next of ends in turn.
std::string Joined(const std::vector<std::string>& lines, const std::vector<std::string>& ends) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i % ends.size()];
  return text;
}

// A 64 KiB bank written as ~180 KB of 16-byte records crosses the reader's
// chunk boundaries at every possible place in a line, with each kind of line
// end.
TEST(HexSource, AFullBankOfRecords) {
  const Bytes data = test::RandomBytes(0xFFFF, 99);
  std::vector<std::string> lines = {HexRecord(0, 4, {0, 0})};
  for (std::ptrdiff_t at = 0; at < std::ssize(data); at += 16) {
    const auto n = std::min<std::ptrdiff_t>(16, std::ssize(data) - at);
    lines.push_back(
        HexRecord(static_cast<unsigned>(at), 0,
                  Bytes(data.begin() + at, data.begin() + static_cast<std::ptrdiff_t>(at + n))));
  }
  lines.push_back(HexRecord(0, 5, {0, 0, 0, 0}));
  lines.push_back(":00000001FF");
  Bytes want = data;
  want.push_back(0xFF);
  for (const auto& [name, ends] : LineEnds()) {
    SCOPED_TRACE(name);
    const auto r = LoadText(Joined(lines, ends));
    ASSERT_TRUE(r.ok) << "failed at line " << r.error.line;
    EXPECT_EQ(r.count, 0xFFFF);
    EXPECT_TRUE(test::SameBytes(r.bank, want));
  }
}

// A failing record after thousands of good ones, past the reader's first
// chunk: its line is counted right whatever the line ends, whether the
// record's digits are good (it fails on what it asks for) or not.
TEST(HexSource, AFailureAfterManyRecordsNamesItsLine) {
  std::vector<std::string> good;
  for (unsigned i = 0; i < 3000; ++i) good.push_back(HexRecord(i * 16 % 0xFFF0, 0, Bytes(16, 7)));
  struct Bad {
    const char* name;
    std::string line;
    RecordFault fault;
  };
  for (const Bad& bad : {
           Bad{"checksum", ":0400000001020304F3",
               SyntaxFault{.kind = Kind::kChecksum,
               .field = Field::kChecksum,
               .found = 0xF3,
               .expected = 0xF2}},
           Bad{"type", ":00000006FA", UnknownType6()},
           Bad{"count of its type", ":01000001AA54",
               SyntaxFault{.kind = Kind::kWrongCount,
               .field = Field::kByteCount,
               .found = 1,
               .expected = 0,
               .record = "end-of-file record"}},
           Bad{"past the bank", HexRecord(0xFFFE, 0, {1, 2, 3}),
               PlacementFault{.kind = Placement::kPastTheBank, .offset = 0xFFFE, .count = 3}},
           Bad{"another upper address", HexRecord(0, 4, {0, 1}) + "\r" + HexRecord(0, 0, {1}),
               // read on to the end: the first window's data and this record's byte
               PlacementFault{.kind = Placement::kOtherWindow,
               .offset = 0,
               .count = 1,
               .window = 0x10000,
               .firstWindow = 0,
               .firstLine = 1,
               .span = {.windows = 2, .lowest = 0, .highest = 0x10000, .firstTop = 3000 * 16 - 1}}},
           Bad{"cut short by a CR", ":0400000001\r020304F2",
               SyntaxFault{.kind = Kind::kCutShort, .found = 11, .expected = 19, .dataBytes = 4}},
           Bad{"shorter than any record", ":01000000",
               SyntaxFault{.kind = Kind::kTooShort, .found = 9, .expected = 11}},
       }) {
    SCOPED_TRACE(bad.name);
    // The record that sets another upper address comes first, on a line of
    // its own.
    const auto* placement = std::get_if<PlacementFault>(&bad.fault);
    const long badLine = 3001 + (placement && placement->kind == Placement::kOtherWindow ? 1 : 0);
    std::vector<std::string> lines = good;
    lines.push_back(bad.line);
    lines.push_back(":00000001FF");
    for (const auto& [name, ends] : LineEnds()) {
      SCOPED_TRACE(name);
      const auto r = LoadText(Joined(lines, ends));
      ASSERT_FALSE(r.ok);
      EXPECT_EQ(r.error.line, badLine);
      ExpectFault(r.error.record, bad.fault);
      EXPECT_TRUE(test::SameBytes(r.bank, Bytes(KRMR_BANK_SIZE, 0xFF)));
    }
  }
}

// A record whose line end is a CR at the very end of the reader's first
// chunk: whether a LF follows is known only once the next chunk is read. The
// lines after it keep their numbers either way.
TEST(HexSource, ARecordEndingWithTheFirstChunk) {
  const std::size_t chunk = LineReader::kChunk;
  // Records of 16 bytes (45 characters with CR LF) up to the last one, whose
  // byte count puts its CR on the chunk's last byte; as many as leave an even
  // room for it.
  std::string text;
  unsigned at = 0;
  while (chunk - text.size() > 300 || (chunk - text.size()) % 2 == 1) {
    text += HexRecord(at, 0, Bytes(16, 0x11)) + "\r\n";
    at += 16;
  }
  const std::size_t count = (chunk - text.size() - 12) / 2;
  ASSERT_EQ(11 + 2 * count + 1, chunk - text.size());
  text += HexRecord(at, 0, Bytes(count, 0x22)) + "\r";
  ASSERT_EQ(text.size(), chunk);
  const long lines = 1 + static_cast<long>(at / 16);
  for (const std::string& after : {std::string("\n"), std::string()}) {
    SCOPED_TRACE(after.empty() ? "a record next" : "LF next");
    const auto r = LoadText(text + after + ":00000006FA\r\n");
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error.line, lines + 1);
    ExpectFault(r.error.record, UnknownType6());
  }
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
    EXPECT_EQ(r.bank, Bytes(KRMR_BANK_SIZE, 0xFF));
  }
}

}  // namespace
}  // namespace krm
