// Krmpack's texts that are built from data.
#include "driver/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/RecordFaultText.h"
#include "hex/Hextobin.h"
#include "tests/ElfCases.h"
#include "tests/Failures.h"
#include "tests/HexCases.h"
#include "tests/SRecordCases.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

// Bit k of the mask is bank 0's byte 0xFFF0 + k.
TEST(WarningText, ReplacedAddressesAsCompactRanges) {
  // replaced is the mask as a note carries it, text the whole list expected for it.
  struct Case {
    std::uint16_t replaced;
    const char* text;
  };
  for (const Case& c : {
           // The rows cover a single bit at either end, a pair, runs broken by gaps, and every
           // other bit. 0x6005 has bits 0, 2, 13 and 14, so two lone addresses come before a
           // range: 0xFFF0, 0xFFF2, 0xFFFD-0xFFFE.
           Case{0x0001, "0xFFF0"},
           Case{0x4000, "0xFFFE"},
           Case{0x0003, "0xFFF0-0xFFF1"},
           Case{0x010F, "0xFFF0-0xFFF3, 0xFFF8"},
           Case{0x7FFF, "0xFFF0-0xFFFE"},
           Case{0x6005, "0xFFF0, 0xFFF2, 0xFFFD-0xFFFE"},
           Case{0x5555, "0xFFF0, 0xFFF2, 0xFFF4, 0xFFF6, 0xFFF8, 0xFFFA, 0xFFFC, 0xFFFE"},
       }) {
    // The mask is printed on failure because the rows have no names; it appears in decimal, so
    // 0x010F shows as 271.
    EXPECT_EQ(packmsg::AddressRanges(c.replaced), c.text) << c.replaced;
  }
}

// Every failing file of the Intel HEX table (tests/HexCases.h), loaded, is
// worded as its row says: the words that Krmpack's error 005 and Krmunpack
// --verify show.
TEST(RecordFaultWords, EveryFailingRowOfTheHexTable) {
  test::TempDir dir;
  // Counts the rows that were really checked, for the test at the end.
  int failing = 0;
  test::FailureLimit limit;
  for (const test::RecordCase& row : test::HexCases()) {
    // A count of 0 or more marks a row that loads, and such rows have no fault to word.
    if (row.count >= 0) continue;
    // Leaves the whole test, not just the loop, so the check on the number of rows is skipped as
    // well once the limit is reached.
    if (limit.Reached()) return;
    SCOPED_TRACE(row.name);
    ++failing;
    // Every row reuses the same file name, whose .h00 ending makes the loader read it as Intel HEX
    // and which the expected line repeats.
    test::WriteText(dir / "fw.h00", row.text);
    // LoadSource is given a bare pointer without a size, so the buffer has to be a full bank. It
    // is made anew for each row, so nothing of an earlier row is left in it.
    test::Bytes bank(KRMR_BANK_SIZE, 0xFF);
    const SourceLoad load = LoadSource((dir / "fw.h00").string(), bank.data());
    // An ASSERT, because the lines below read the fault of a record: with any other kind of error
    // they would compare texts that mean nothing.
    ASSERT_EQ(load.error.kind, SourceError::Kind::kBadRecord);
    // The bare reason is compared first, so a failure shows whether the wording of the fault or
    // the line built around it is wrong.
    EXPECT_EQ(RecordFaultText(load.error.record), row.reason);
    // Krmpack's line.
    const std::string line = "fw.h00 line " + std::to_string(row.badLine) + ": " + row.reason;
    // Data beyond a window also says where the file's data lies, when it lies
    // in more than one.
    const auto* placement = std::get_if<PlacementFault>(&load.error.record);
    // Follows the conditions under which BadRecord adds the window text. With windows at 1 the
    // failing record brought no data of its own to another window, and the plain line is expected.
    if (placement != nullptr && placement->kind == PlacementFault::Kind::kOtherWindow &&
        placement->span.windows > 1) {
      // Only the beginning is compared, as the rest depends on where each row's data lies;
      // DataBeyondTheWindowSaysWhetherTwoBanksHoldIt checks the full wording. A row that spans
      // three windows would fail here.
      EXPECT_TRUE(packmsg::BadRecord("fw.h00", load.error)
                      .starts_with(line + "; the file's data spans 2 windows of 64 KiB"));
    } else {
      // Compared in full, so a hint added to a row that should have none is caught too.
      EXPECT_EQ(packmsg::BadRecord("fw.h00", load.error), line + ".\n");
    }
  }
  // Guards against a table that is empty or has lost its failing rows, with which the loop would
  // pass without checking anything.
  EXPECT_GT(failing, 20);
}

// Every failing file of the S-record and ELF tables (tests/SRecordCases.h,
// tests/ElfCases.h), loaded, is worded as its row says in Krmpack's error
// 005: the S-record's line, the ELF file's segment or headers.
TEST(RecordFaultWords, EveryFailingRowOfTheSRecordAndElfTables) {
  test::TempDir dir;
  test::FailureLimit limit;
  // Writes the bytes under the given name and loads them back. The name matters, since its
  // extension decides which format the loader takes. The bank is dropped on return, because only
  // the error is looked at.
  const auto load = [&dir](const std::string& name, const test::Bytes& bytes) {
    test::WriteFile(dir / name, bytes);
    test::Bytes bank(KRMR_BANK_SIZE, 0xFF);
    return LoadSource((dir / name).string(), bank.data());
  };
  for (const test::RecordCase& row : test::SRecordCases()) {
    if (row.count >= 0) continue;
    if (limit.Reached()) return;
    SCOPED_TRACE(row.name);
    const SourceLoad l = load("fw.s19", test::AsBytes(row.text));
    ASSERT_EQ(l.error.kind, SourceError::Kind::kBadRecord);
    EXPECT_EQ(RecordFaultText(l.error.record), row.reason);
    // A prefix is enough for S-records, because a row may go on with a hint or with the window
    // text after its reason.
    EXPECT_TRUE(packmsg::BadRecord("fw.s19", l.error)
                    .starts_with("fw.s19 line " + std::to_string(row.badLine) + ": " + row.reason));
  }
  for (const test::ElfCase& row : test::ElfCases()) {
    if (row.count >= 0) continue;
    if (limit.Reached()) return;
    SCOPED_TRACE(row.name);
    const SourceLoad l = load("app.elf", row.bytes);
    // Wider than the kBadRecord asked for above: an ELF file can also fail in its headers, where
    // there is no record to name.
    ASSERT_TRUE(l.error.OfContents());
    // Nothing is put between name and reason, so each ELF row brings its own beginning: a
    // segment's place after a space, or a colon for a fault in the headers.
    EXPECT_EQ(packmsg::BadRecord("app.elf", l.error), "app.elf" + row.reason + ".\n");
  }
}

// A source whose name says one format and whose first record fails is told
// what it looks like instead, and what to do.
TEST(RecordFaultWords, ASourceThatIsNotWhatItsNameSays) {
  test::TempDir dir;
  // name only labels the trace. file is the misleading name, bytes what is really in it, and line
  // the complete message with its line break.
  struct Case {
    const char* name;
    std::string file;
    test::Bytes bytes;
    std::string line;
  };
  test::Bytes binary = test::RandomBytes(200, 3);
  // Fixes the byte that the hint quotes, "byte 00 at offset 0x0". The next byte is left as
  // RandomBytes made it, and the expected line names it as 98, so other arguments to RandomBytes
  // can change that text.
  binary[0] = 0x00;
  // The null is appended as a character, since one written inside the literal would end the
  // conversion to std::string and be lost. The resize then pads the magic to 300 bytes with zeros.
  test::Bytes container = test::AsBytes(std::string("ORN KRM V1.0") + '\0');
  container.resize(300, 0x00);
  // The Intel HEX faults follow from reading foreign bytes by position, starting after column 1.
  // S00F0000686... is taken as count 00, address F000, type 06 and checksum 86; the sum F6 calls
  // for 0A. An ELF file passes column 2, as E is a hexadecimal digit, and fails on the L in column
  // 3. The last row has a good first record, so its name is believed and no hint follows.
  for (const Case& c : {
           Case{"S-records named .hex", "app.hex",
                test::AsBytes("S00F000068656C6C6F202020202000003C\nS9030000FC\n"),
                "app.hex line 1: checksum 86 does not match, expected 0A; the file looks like "
                "Motorola S-record text, not Intel HEX: name it .srec, .s19, .s28, .s37 or .mot "
                "to have it read as S-records.\n"},
           Case{"an ELF file named .hex", "app.hex",
                test::ElfFile({.segments = {{.address = 0, .data = {1}}}}),
                "app.hex line 1: byte count at column 3 holds 'L', expected a hexadecimal digit; "
                "the file looks like an ELF file, not Intel HEX: name it .elf or .axf to have it "
                "read as ELF.\n"},
           Case{"a container named .h00", "old.h00", container,
                "old.h00 line 1: byte count at column 2 holds 'R', expected a hexadecimal digit; "
                "the file looks like a container (it begins with ORN KRM V1.0), not a source: "
                "write its banks back out with Krmunpack old.h00 and pack those.\n"},
           Case{"binary named .hex", "fw.hex", binary,
                "fw.hex line 1: byte count at column 2 holds byte 98, expected a hexadecimal "
                "digit; the file holds byte 00 at offset 0x0, which no text holds: it looks like "
                "binary, not Intel HEX: to pack it byte for byte, give it a name that no record "
                "format has (e.g. .bin).\n"},
           Case{"Intel HEX named .srec", "fw.srec", test::AsBytes(":0400000001020304F2\r\n"),
                "fw.srec line 1: record mark at column 1 holds ':', expected 'S'; the file looks "
                "like Intel HEX text, not S-records: name it .hex, .h00 or .h01 to have it read as "
                "Intel HEX.\n"},
           Case{"S-records named .elf", "app.elf", test::AsBytes("S9030000FC\n"),
                "app.elf: the file does not begin as an ELF file does (7F 45 4C 46, 0x7F \"ELF\"); "
                "the file looks like Motorola S-record text, not ELF: name it .srec, .s19, .s28, "
                ".s37 or .mot to have it read as S-records.\n"},
           Case{"Intel HEX broken after a good record: no hint", "fw.hex",
                test::AsBytes(":0400000001020304F2\nS9030000FC\n"),
                "fw.hex line 2: record is 10 characters long, expected at least 11.\n"},
       }) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir / c.file, c.bytes);
    test::Bytes bank(KRMR_BANK_SIZE, 0xFF);
    const SourceLoad l = LoadSource((dir / c.file).string(), bank.data());
    // The row named .elf fails in its header and the others in a record, so the check has to admit
    // both.
    ASSERT_TRUE(l.error.OfContents());
    // BadRecord gets the bare file name, not the path that was loaded, so the folder made for the
    // test does not show up in the text.
    EXPECT_EQ(packmsg::BadRecord(c.file, l.error), c.line);
  }
}

// Data beyond the first data record's 64 KiB window: the line tells where the
// file's data lies, then either how to give each window its own source (an
// srec_cat command for each, the first data record's window for bank 0 and
// the failing record's for bank 1, named after the file, as S-records) or
// why one container cannot hold it.
TEST(RecordFaultWords, DataBeyondTheWindowSaysWhetherTwoBanksHoldIt) {
  using Span = PlacementFault::Span;
  // Shared by the cases whose failing window is 0x08010000. It ends with the "; " that opens the
  // window text, so the texts below start after it.
  const std::string head =
      "fw/stm70k.hex line 2051: data under upper address 08010000, expected 08000000 as for the "
      "first data record (line 2); ";
  // Each window gives one command: cropped from its start to its start plus 0x10000, then moved
  // down by its start. The folder stays in the output names, because only the extension is
  // replaced.
  const std::string split =
      "and a bank holds one: give each window its own source, e.g. srec_cat fw/stm70k.hex -intel "
      "-crop 0x08000000 0x08010000 -offset -0x08000000 -o fw/stm70k.bank0.srec for bank 0 and "
      "srec_cat fw/stm70k.hex -intel -crop 0x08010000 0x08020000 -offset -0x08010000 -o "
      "fw/stm70k.bank1.srec for bank 1 (S-records keep the gaps erased), and pack the two.\n";
  // The defaults fit most rows. Only the S-record row sets another format, and only the row with
  // overlapping windows sets another window.
  struct Case {
    const char* name;
    Span span;
    std::string text;  // after head
    SourceFormat format = SourceFormat::kIntelHex;
    std::uint32_t window = 0x08010000;
  };
  test::FailureLimit limit;
  // The tops sit on both sides of each limit: 0xFFEF is accepted in the first window and 0xFFF0
  // refused, 0xFFFE accepted in the second and 0xFFFF refused. Four windows with both tops at
  // 0xFFFF show that the count is judged first. The row with stoppedAt repeats the numbers of the
  // first row, so the later failing line alone changes the answer.
  for (const Case& c : {
           Case{"two windows that banks hold",
                {.windows = 2,
                .lowest = 0x08000000,
                .highest = 0x080117FF,
                .firstTop = 0xFFEF,
                .otherTop = 0x17FF},
                "the file's data spans 2 windows of 64 KiB, 0x08000000-0x080117FF, " + split},
           Case{"the second window up to 0xFFFE",
                {.windows = 2,
                .lowest = 0x08000100,
                .highest = 0x0801FFFE,
                .firstTop = 0x0FFF,
                .otherTop = 0xFFFE},
                "the file's data spans 2 windows of 64 KiB, 0x08000100-0x0801FFFE, " + split},
           Case{"four windows",
                {.windows = 4,
                .lowest = 0x08000000,
                .highest = 0x08031FFF,
                .firstTop = 0xFFFF,
                .otherTop = 0xFFFF},
                "the file's data spans 4 windows of 64 KiB, 0x08000000-0x08031FFF, and a container "
                "holds two, one in each bank: the firmware does not fit in one container.\n"},
           Case{"the first window into the signature block",
                {.windows = 2,
                .lowest = 0x08000000,
                .highest = 0x08018FFF,
                .firstTop = 0xFFF0,
                .otherTop = 0x8FFF},
                "the file's data spans 2 windows of 64 KiB, 0x08000000-0x08018FFF, and the first "
                "one's data reaches 0x0800FFF0, into its last 16 bytes (0xFFF0-0xFFFF), which bank "
                "0 gives the signature block: the firmware does not fit in one container unless "
                "its first window's part is linked below 0x0800FFF0.\n"},
           Case{"the second window up to 0xFFFF",
                {.windows = 2,
                .lowest = 0x08000000,
                .highest = 0x0801FFFF,
                .firstTop = 0x0FFF,
                .otherTop = 0xFFFF},
                "the file's data spans 2 windows of 64 KiB, 0x08000000-0x0801FFFF, and the second "
                "one's data reaches 0x0801FFFF, its last address, whose byte no bank takes: the "
                "firmware does not fit in one container unless that window's part ends below "
                "it.\n"},
           Case{"segment windows that overlap",
                {.windows = 2,
                .lowest = 0x08000000,
                .highest = 0x08001FFF,
                .firstTop = 0x0FFF,
                .otherTop = 0x0FFF},
                "the file's data spans 2 windows of 64 KiB, 0x08000000-0x08001FFF, but the two "
                "overlap, so no source can hold one without the other: the firmware does not fit "
                "in one container as it is.\n",
                SourceFormat::kIntelHex,
                0x08001000},
           Case{"a later record that fails too",
                {.windows = 2,
                .lowest = 0x08000000,
                .highest = 0x080117FF,
                .firstTop = 0xFFEF,
                .otherTop = 0x17FF,
                .stoppedAt = 4000},
                "the data up to line 4000, whose record fails too, spans 2 windows of 64 KiB, "
                "0x08000000-0x080117FF: mend that record, and this message tells whether two banks "
                "can hold the data.\n"},
           Case{
               "S-records: srec_cat reads them as they are",
               {.windows = 2,
               .lowest = 0x08000000,
               .highest = 0x080117FF,
               .firstTop = 0xFFEF,
               .otherTop = 0x17FF},
               "the file's data spans 2 windows of 64 KiB, 0x08000000-0x080117FF, and a bank holds "
               "one: give each window its own source, e.g. srec_cat fw/stm70k.hex -crop "
               "0x08000000 0x08010000 -offset -0x08000000 -o fw/stm70k.bank0.srec for bank 0 and "
               "srec_cat fw/stm70k.hex -crop 0x08010000 0x08020000 -offset -0x08010000 -o "
               "fw/stm70k.bank1.srec for bank 1 (S-records keep the gaps erased), and pack the "
               "two.\n",
               SourceFormat::kSRecord},
       }) {
    if (limit.Reached()) return;
    SCOPED_TRACE(c.name);
    // The error is built by hand, not by loading a file, so the spans can be set to the exact
    // limits without files that would produce them.
    SourceError error;
    error.kind = SourceError::Kind::kBadRecord;
    error.format = c.format;
    error.line = 2051;
    error.record = PlacementFault{.kind = PlacementFault::Kind::kOtherWindow,
                                  .window = c.window,
                                  .firstWindow = 0x08000000,
                                  .firstLine = 2,
                                  .span = c.span};
    const std::string text = packmsg::BadRecord("fw/stm70k.hex", error);
    // The head names the upper address 08010000, so it fits only the default window. For the
    // overlapping windows at 0x08001000 the end of the line is compared instead, and the whole
    // text is shown on failure.
    if (c.window == 0x08010000) {
      EXPECT_EQ(text, head + c.text);
    } else {
      EXPECT_TRUE(text.ends_with(c.text)) << text;
    }
  }
}

// An ELF file's segment in another window: the segment named with its
// addresses, and the hint makes S-records of the file first.
TEST(RecordFaultWords, AnElfSegmentInAnotherWindow) {
  SourceError error;
  error.kind = SourceError::Kind::kBadRecord;
  error.format = SourceFormat::kElf;
  error.unit = RecordUnit::kSegment;
  // For a segment the field holds the segment's number, not a line in a file, and the text reads
  // "segment 2".
  error.line = 2;
  error.segment = ElfSegment{.index = 2, .address = 0x08010000, .fileSize = 4096};
  // The numbers agree with each other: 4096 bytes at 0x08010000 end at 0x08010FFF, which is
  // highest, and at offset 0x0FFF, which is otherTop. firstLine is 0 because the first data came
  // from segment 0. The windows lie exactly one bank apart and both tops are below their limits,
  // so the commands are offered.
  error.record = PlacementFault{.kind = PlacementFault::Kind::kOtherWindow,
                                .offset = 0,
                                .count = 4096,
                                .window = 0x08010000,
                                .firstWindow = 0x08000000,
                                .firstLine = 0,
                                .span = {.windows = 2,
                                         .lowest = 0x08000000,
                                         .highest = 0x08010FFF,
                                         .firstTop = 0x3FFF,
                                         .otherTop = 0x0FFF}};
  // Both srec_cat commands read app.srec, the output of objcopy, and carry no -intel. The size
  // appears with its thousands grouped, 4,096, while addresses keep eight digits.
  EXPECT_EQ(packmsg::BadRecord("app.elf", error),
            "app.elf segment 2 (load address 0x08010000, 4,096 bytes): data under upper address "
            "08010000, expected 08000000 as for the first segment (segment 0); the file's data "
            "spans 2 windows of 64 KiB, 0x08000000-0x08010FFF, and a bank holds one: give each "
            "window its own source, e.g. objcopy -O srec app.elf app.srec, then srec_cat app.srec "
            "-crop 0x08000000 0x08010000 -offset -0x08000000 -o app.bank0.srec for bank 0 and "
            "srec_cat app.srec -crop 0x08010000 0x08020000 -offset -0x08010000 -o app.bank1.srec "
            "for bank 1 (S-records keep the gaps erased), and pack the two.\n");
}

}  // namespace
}  // namespace krm
