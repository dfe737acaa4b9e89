// Motorola S-record sources through LoadSource, into a bank of one value. The
// words of each failing row: driver/Messages_test.cpp.
#include "hex/SRecordSource.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "hex/Hextobin.h"
#include "tests/Failures.h"
#include "tests/SRecordCases.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;

TEST(SRecordSource, NamedBySixExtensionsInAnyLetterCase) {
  for (const char* name :
       {"fw.srec", "FW.SREC", "a.s19", "a.S28", "a.s37", "fw.Mot", "d.x/a.s19"}) {
    EXPECT_EQ(SourceFormatOf(name), SourceFormat::kSRecord) << name;
  }
  for (const char* name : {"fw.s", "a.s20", "a.srec.bin", "fw.sre", "dir.s19/fw", "fw.s19~"}) {
    EXPECT_NE(SourceFormatOf(name), SourceFormat::kSRecord) << name;
  }
  // Every Intel HEX and raw name keeps its format.
  for (const char* name : {"a.hex", "a.H00", "a.h01"}) {
    EXPECT_EQ(SourceFormatOf(name), SourceFormat::kIntelHex) << name;
  }
  for (const char* name : {"a.h02", "a.ihx", "a.bin", "a", "a.txt", "a.hex.txt"}) {
    EXPECT_EQ(SourceFormatOf(name), SourceFormat::kRaw) << name;
  }
}

// Every row of the table (tests/SRecordCases.h), into an erased bank and into
// a bank of 0x5A but its last byte: bytes that no record wrote keep the
// bank's value, and a failure gives the bank back.
TEST(SRecordSource, CaseTable) {
  Bytes other(KRMR_BANK_SIZE, 0x5A);
  other.back() = 0x11;
  test::FailureLimit limit;
  for (const Bytes& before : {Bytes(KRMR_BANK_SIZE, 0xFF), other}) {
    for (const test::RecordCase& row : test::SRecordCases()) {
      if (limit.Reached()) return;
      SCOPED_TRACE(row.name);
      test::TempDir dir;
      test::WriteText(dir / "fw.srec", row.text);
      Bytes bank = before;
      const SourceLoad load = LoadSource((dir / "fw.srec").string(), bank.data());
      if (row.count < 0) {
        EXPECT_EQ(load.error.kind, SourceError::Kind::kBadRecord);
        EXPECT_EQ(load.error.line, row.badLine);
        EXPECT_EQ(load.error.format, SourceFormat::kSRecord);
        EXPECT_TRUE(test::SameBytes(bank, before));
        continue;
      }
      ASSERT_TRUE(load.Loaded()) << "failed at line " << load.error.line;
      EXPECT_EQ(load.loadedCount, row.count);
      Bytes want = before;
      for (const auto& [at, bytes] : row.placed) {
        std::copy(bytes.begin(), bytes.end(), want.begin() + at);
      }
      EXPECT_TRUE(test::SameBytes(bank, want));
      EXPECT_TRUE(test::SameNotes(load.notes, test::NotesOf(row)));
    }
  }
}

// A bank of records written line after line, read back as the bytes given:
// the reader's text of every size of record across its chunks.
TEST(SRecordSource, AFullBankOfRecordsOfEverySize) {
  const Bytes data = test::RandomBytes(0xFFFF, 21);
  std::string text = test::SRecord('0', 0, test::AsBytes("bank")) + "\r\n";
  std::uint32_t at = 0;
  std::uint32_t records = 0;
  for (std::uint32_t n = 1; at < data.size(); n = n % 250 + 1, ++records) {
    const std::uint32_t take =
        std::min<std::uint32_t>(n, static_cast<std::uint32_t>(data.size()) - at);
    const auto from = data.begin() + static_cast<std::ptrdiff_t>(at);
    text +=
        test::SRecord('3', 0x20000000 + at, Bytes(from, from + static_cast<std::ptrdiff_t>(take))) +
        "\r\n";
    at += take;
  }
  text += test::SRecord('6', records, {}) + "\r\n" + test::SRecord('7', 0x20000000, {}) + "\r\n";
  test::TempDir dir;
  test::WriteText(dir / "bank.s37", text);
  Bytes bank(KRMR_BANK_SIZE, 0xFF);
  const SourceLoad load = LoadSource((dir / "bank.s37").string(), bank.data());
  ASSERT_TRUE(load.Loaded()) << "failed at line " << load.error.line;
  EXPECT_EQ(load.loadedCount, 0xFFFF);
  EXPECT_TRUE(load.notes.empty());
  EXPECT_TRUE(test::SameBytes(Bytes(bank.begin(), bank.end() - 1), data));
}

// Data beyond the first window: the reader reads on to tell where all of the
// file's data lies, to its end or to the next record that fails.
TEST(SRecordSource, DataInAnotherWindowIsReadOnToTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    long line;  // the record refused
    PlacementFault::Span span;
  };
  const auto S = test::SRecord;
  for (const Case& c : {
           Case{"two windows",
                {S('3', 0x08000000, {1}), S('3', 0x0800FF00, {2}), S('3', 0x08010000, {3}),
                 S('3', 0x08010400, {4, 5}), S('7', 0, {})},
                3,
                {.windows = 2,
                .lowest = 0x08000000,
                .highest = 0x08010401,
                .firstTop = 0xFF00,
                .otherTop = 0x0401}},
           Case{"four windows, a record across two of them",
                {S('3', 0x08000000, {1}), S('3', 0x08010000, {2}), S('3', 0x0802FFFF, {3, 4}),
                 S('3', 0x08031FFF, {5})},
                2,
                {.windows = 4,
                .lowest = 0x08000000,
                .highest = 0x08031FFF,
                .firstTop = 0,
                .otherTop = 0}},
           Case{"a record that fails stops the reading on",
                {S('3', 0x08000000, {1}), S('3', 0x08010000, {2}), S('3', 0x08020000, {3}),
                 "S9030000FD", S('3', 0x08030000, {4})},
                2,
                {.windows = 3,
                .lowest = 0x08000000,
                .highest = 0x08020000,
                .firstTop = 0,
                .otherTop = 0,
                .stoppedAt = 4}},
       }) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteText(dir / "fw.srec", test::HexLines(c.lines, "\n"));
    Bytes bank(KRMR_BANK_SIZE, 0xFF);
    const SourceLoad load = LoadSource((dir / "fw.srec").string(), bank.data());
    ASSERT_EQ(load.error.kind, SourceError::Kind::kBadRecord);
    EXPECT_EQ(load.error.line, c.line);
    const auto* f = std::get_if<PlacementFault>(&load.error.record);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, PlacementFault::Kind::kOtherWindow);
    EXPECT_EQ(f->span.windows, c.span.windows);
    EXPECT_EQ(f->span.lowest, c.span.lowest);
    EXPECT_EQ(f->span.highest, c.span.highest);
    EXPECT_EQ(f->span.firstTop, c.span.firstTop);
    EXPECT_EQ(f->span.otherTop, c.span.otherTop);
    EXPECT_EQ(f->span.stoppedAt, c.span.stoppedAt);
    EXPECT_TRUE(test::SameBytes(bank, Bytes(KRMR_BANK_SIZE, 0xFF)));
  }
}

// A file whose first record fails is told what it looks like when that is
// something else; one whose records were good up to the failing one is not.
TEST(SRecordSource, AFileThatFailsAtOnceIsToldWhatItLooksLike) {
  using Kind = Content::Kind;
  struct Case {
    const char* name;
    Bytes bytes;
    Kind looksLike;
  };
  Bytes binary = test::RandomBytes(300, 5);
  binary[0] = 0x00;
  binary[7] = 0x01;
  for (const Case& c : {
           Case{"Intel HEX", test::AsBytes(":0400000001020304F2\r\n:00000001FF\r\n"),
                Kind::kIntelHex},
           Case{"an ELF file", test::ElfFile({.segments = {{.address = 0, .data = {1}}}}),
                Kind::kElf},
           Case{"a container", test::AsBytes(std::string("ORN KRM V1.0") + '\0' + "\n"),
                Kind::kContainer},
           Case{"binary", binary, Kind::kBinary},
           Case{"S-records with a bad checksum",
                test::AsBytes(test::SRecord('1', 0, {1}) + "\nS9030000FD\n"), Kind::kUnknown},
           Case{"S-records broken at once", test::AsBytes("S9030000FD\n"), Kind::kUnknown},
       }) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::WriteFile(dir / "fw.s19", c.bytes);
    Bytes bank(KRMR_BANK_SIZE, 0xFF);
    const SourceLoad load = LoadSource((dir / "fw.s19").string(), bank.data());
    ASSERT_EQ(load.error.kind, SourceError::Kind::kBadRecord);
    EXPECT_EQ(load.error.looksLike.kind, c.looksLike);
    if (c.looksLike == Kind::kBinary) {
      EXPECT_EQ(load.error.looksLike.offset, 0u);
      EXPECT_EQ(load.error.looksLike.byte, 0x00);
    }
  }
}

}  // namespace
}  // namespace krm
