// BuildImage in-process: what it notes of the sources it lays into the image.
#include "common/ImageBuild.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/Container.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;

// The notes BuildImage gives as data, for a caller that words them itself
// (Krmpack) or not at all.
std::string Describe(const Note& n) {
  std::string text =
      std::to_string(static_cast<int>(n.kind)) + " source " + std::to_string(BankOf(n.source));
  if (n.kind == Note::Kind::kLoad) {
    text += " load " + std::to_string(static_cast<int>(n.load.kind));
    if (n.load.kind == SourceNote::Kind::kTailNotPacked) {
      text += " size " + std::to_string(n.load.size) + " packed " + std::to_string(n.load.packed);
    }
    if (n.load.line != 0) text += " line " + std::to_string(n.load.line);
    if (n.load.lastByte) text += " last " + std::to_string(*n.load.lastByte);
    if (n.load.raw) text += " raw";
  }
  if (n.kind == Note::Kind::kSignatureReplaces) text += " replaced " + std::to_string(n.replaced);
  return text;
}

Note Loaded(Source source, SourceNote note) {
  return Note{.kind = Note::Kind::kLoad, .source = source, .load = note};
}

TEST(BuildImageTest, NotesWhatItDropsAsData) {
  using K = Note::Kind;
  using L = SourceNote::Kind;
  const auto tail = [](Source s, std::int64_t size) {
    return Describe(Loaded(s, {.kind = L::kTailNotPacked, .size = size, .packed = 65535}));
  };
  // Zeros give samples of 0: a block of 14 zeros, the sum 0x80, the XOR 0xAA.
  Bytes wholeBank(65536, 0x00);
  wholeBank[0xFFFE] = 0x80;
  wholeBank[0xFFFF] = 0xAA;
  Bytes wrongLast = wholeBank;
  wrongLast[0xFFFF] = 0xAB;
  const std::string ihx = ":00000001FF\n";
  const auto lastAddress = [](Source s, long line, std::uint8_t byte) {
    return Describe(Loaded(s, {.kind = L::kLastAddressNotPacked, .line = line, .lastByte = byte}));
  };
  // Intel HEX with its last data byte at 0xFFFF, the bytes below it loaded
  // as the gap's 0x00: samples of 0, so bank 0's XOR byte is 0xAA, and the
  // block replaces the gap's 0x00 at 0xFFFE with the sum 0x80.
  const auto reaching = [](std::uint8_t byte, const std::string& before = "") {
    return test::AsBytes(before + test::HexRecord(0xFFFF, 0, {byte}) + "\n");
  };
  const std::string sumReplaced = Describe(Note{.kind = K::kSignatureReplaces, .replaced = 0x4000});
  const auto zeroFilled = [](Source s) { return Describe(Loaded(s, {.kind = L::kZeroFilled})); };
  // S-records and ELF leave unwritten bytes as they were: only the bytes a
  // record wrote in the block's place count. Records at 0xFFF0 and 0xFFF4,
  // each a byte the block does not hold there (0xFF samples: 0xFF, then the
  // sum 0x72 and the XOR 0xAA at 0xFFFE and 0xFFFF).
  const std::string srecBlock = "S104FFF0000C\nS104FFF411F7\nS9030000FC\n";
  // Sample 0 (0xC0) is 0x11, and a record reaches 0xFFFD with the 0xFF that
  // the block holds there: the bytes between, which the block changes, are
  // no record's.
  const std::string srecBelow = "S10400C0112A\nS104FFFDFF00\nS9030000FC\n";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> files;  // written to the folder
    std::string source2;
    std::vector<std::string> notes;
    std::string source1 = "s1";
  };
  for (const Case& c : {
           Case{"nothing dropped", {{"s1", Bytes(5000, 1)}}, "", {}},
           Case{"70,000 zeros, source2 missing",
                {{"s1", Bytes(70000, 0x00)}},
                "missing",
                {tail(Source::kFirst, 70000),
                 Describe(Note{.kind = K::kSignatureReplaces, .replaced = 0x4000}),
                 Describe(Note{.kind = K::kNotAFile, .source = Source::kSecond})}},
           Case{"a whole bank with its block, twice",
                {{"s1", wholeBank}, {"s2", Bytes(65536, 0xFF)}},
                "s2",
                {}},
           Case{
               "a whole bank whose last byte is lost",
               {{"s1", wrongLast}, {"s2", wrongLast}},
               "s2",
               {Describe(Loaded(
                    Source::kFirst,
                    {.kind = L::kTailNotPacked, .size = 65536, .packed = 65535, .lastByte = 0xAB})),
                Describe(Loaded(Source::kSecond, {.kind = L::kTailNotPacked,
                                                 .size = 65536,
                                                 .packed = 65535,
                                                 .lastByte = 0xAB}))}},
           Case{"Intel HEX text in bank 1, nothing in bank 0",
                {{"s1", {}}, {"s2.ihx", test::AsBytes(ihx)}},
                "s2.ihx",
                {Describe(Loaded(Source::kFirst, {.kind = L::kNothingLoaded, .raw = true})),
                 Describe(Loaded(Source::kSecond, {.kind = L::kIntelHexText}))}},
           Case{"Intel HEX text, one file as both sources: told once",
                {{"s.ihx", test::AsBytes(ihx)}},
                "s.ihx",
                {Describe(Loaded(Source::kFirst, {.kind = L::kIntelHexText}))},
                "s.ihx"},
           Case{"the same under another name of it",
                {{"s.ihx", test::AsBytes(ihx)}},
                "./s.ihx",
                {Describe(Loaded(Source::kFirst, {.kind = L::kIntelHexText}))},
                "s.ihx"},
           Case{"one file too long for both banks: told for each bank",
                {{"s1", Bytes(70000, 0x00)}},
                "s1",
                {tail(Source::kFirst, 70000), sumReplaced, tail(Source::kSecond, 70000)}},
           Case{"Intel HEX data for 0xFFFF: the first record's line, the last record's byte",
                {{"s1.h00", reaching(0xAB, test::HexRecord(0xFFFF, 0, {0xAA}) + "\nab\n")},
                 {"s2.h01", reaching(0x00)}},
                "s2.h01",
                {lastAddress(Source::kFirst, 1, 0xAB), zeroFilled(Source::kFirst), sumReplaced,
                 lastAddress(Source::kSecond, 1, 0x00), zeroFilled(Source::kSecond)},
                "s1.h00"},
           Case{"Intel HEX data for 0xFFFF that the image holds there anyway",
                {{"s1.h00", reaching(0xAA)}, {"s2.h01", reaching(0xFF)}},
                "s2.h01",
                {zeroFilled(Source::kFirst), sumReplaced, zeroFilled(Source::kSecond)},
                "s1.h00"},
           Case{"S-records in the block's place: the bytes written, not the gaps",
                {{"s1.srec", test::AsBytes(srecBlock)}},
                "",
                {Describe(Note{.kind = K::kSignatureReplaces, .replaced = 0x0011})},
                "s1.srec"},
           Case{"S-records around the block's place: its bytes are not theirs",
                {{"s1.srec", test::AsBytes(srecBelow)}},
                "",
                {},
                "s1.srec"},
       }) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    for (const auto& [name, bytes] : c.files) test::WriteFile(dir / name, bytes);
    const std::string s1 = (dir / c.source1).string();
    const std::string s2 = c.source2.empty() ? "" : (dir / c.source2).string();
    const ImageBuild build = BuildImage(s1, s2);
    ASSERT_TRUE(build.Built()) << build.failure->error.reason;
    EXPECT_EQ(build.image.size(), kImageSize);
    std::vector<std::string> got;
    for (const Note& n : build.notes) got.push_back(Describe(n));
    EXPECT_EQ(got, c.notes);
  }
}

}  // namespace
}  // namespace krm
