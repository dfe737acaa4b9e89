// ELF sources through LoadSource, into a bank of one value. The words of each
// failing row: driver/Messages_test.cpp.
#include "hex/ElfSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex/Hextobin.h"
#include "tests/ElfCases.h"
#include "tests/Failures.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;

TEST(ElfSource, NamedElfOrAxfInAnyLetterCase) {
  for (const char* name : {"app.elf", "APP.ELF", "app.axf", "b/app.Axf"}) {
    EXPECT_EQ(SourceFormatOf(name), SourceFormat::kElf) << name;
  }
  for (const char* name : {"app.el", "app.elf.bin", "app.o", "app", "dir.elf/app"}) {
    EXPECT_NE(SourceFormatOf(name), SourceFormat::kElf) << name;
  }
}

// Every row of the table (tests/ElfCases.h), into an erased bank and into a
// bank of 0x5A but its last byte: bytes that no segment wrote keep the bank's
// value, and a failure gives the bank back.
TEST(ElfSource, CaseTable) {
  Bytes other(KRMR_BANK_SIZE, 0x5A);
  other.back() = 0x11;
  test::FailureLimit limit;
  for (const Bytes& before : {Bytes(KRMR_BANK_SIZE, 0xFF), other}) {
    for (const test::ElfCase& row : test::ElfCases()) {
      if (limit.Reached()) return;
      SCOPED_TRACE(row.name);
      test::TempDir dir;
      test::WriteFile(dir / "app.elf", row.bytes);
      Bytes bank = before;
      const SourceLoad load = LoadSource((dir / "app.elf").string(), bank.data());
      if (row.count < 0) {
        EXPECT_TRUE(load.error.OfContents());
        EXPECT_EQ(load.error.format, SourceFormat::kElf);
        EXPECT_TRUE(test::SameBytes(bank, before));
        continue;
      }
      ASSERT_TRUE(load.Loaded()) << static_cast<int>(load.error.kind) << " " << load.error.reason;
      EXPECT_EQ(load.loadedCount, row.count);
      Bytes want = before;
      for (const auto& [at, bytes] : row.placed) {
        std::copy(bytes.begin(), bytes.end(), want.begin() + at);
      }
      EXPECT_TRUE(test::SameBytes(bank, want));
      std::vector<SourceNote> notes;
      if (row.lastSegment >= 0) {
        notes.push_back({.kind = SourceNote::Kind::kLastAddressNotPacked,
                         .line = row.lastSegment,
                         .unit = RecordUnit::kSegment,
                         .lastByte = row.lastByte});
      }
      if (row.count == 0) notes.push_back({.kind = SourceNote::Kind::kNothingLoaded});
      EXPECT_TRUE(test::SameNotes(load.notes, notes));
    }
  }
}

// A file that is no ELF file, named as one, is told what it looks like.
TEST(ElfSource, AFileThatIsNoElfFileIsToldWhatItLooksLike) {
  using Kind = Content::Kind;
  for (const auto& [text, kind] : std::vector<std::pair<std::string, Kind>>{
           {":0400000001020304F2\r\n", Kind::kIntelHex},
           {test::SRecord('1', 0, {1}) + "\n", Kind::kSRecord},
           {std::string("ORN KRM V1.0") + '\0', Kind::kContainer},
           // Binary is likelier a damaged ELF file than firmware named so.
           {std::string("\x20\x00\x10\x00\xC1\x00", 6), Kind::kUnknown},
           {"text\n", Kind::kUnknown},
           {"", Kind::kUnknown},
       }) {
    SCOPED_TRACE(text);
    test::TempDir dir;
    test::WriteText(dir / "app.elf", text);
    Bytes bank(KRMR_BANK_SIZE, 0xFF);
    const SourceLoad load = LoadSource((dir / "app.elf").string(), bank.data());
    ASSERT_EQ(load.error.kind, SourceError::Kind::kBadElf);
    EXPECT_EQ(load.error.elf.kind, ElfFault::Kind::kNotElf);
    EXPECT_EQ(load.error.looksLike.kind, kind);
  }
}

// Segments far into a large file: only their bytes are read, past whatever
// lies before them, and the bytes after them are not read at all.
TEST(ElfSource, SegmentsFarIntoALargeFile) {
  const Bytes code = test::RandomBytes(4000, 41);
  const Bytes data = test::RandomBytes(100, 42);
  Bytes file =
      test::ElfFile({.segments = {{.address = 0x08000000, .data = code, .fileOffset = 3'000'000},
                                  {.address = 0x08000FA0, .data = data, .fileOffset = 40'000}}});
  file.resize(5'000'000, 0xEE);
  test::TempDir dir;
  test::WriteFile(dir / "big.elf", file);
  Bytes bank(KRMR_BANK_SIZE, 0xFF);
  const SourceLoad load = LoadSource((dir / "big.elf").string(), bank.data());
  ASSERT_TRUE(load.Loaded()) << load.error.reason;
  EXPECT_EQ(load.loadedCount, 4100);
  Bytes want(KRMR_BANK_SIZE, 0xFF);
  std::copy(code.begin(), code.end(), want.begin());
  std::copy(data.begin(), data.end(), want.begin() + 4000);
  EXPECT_TRUE(test::SameBytes(bank, want));
}

}  // namespace
}  // namespace krm
