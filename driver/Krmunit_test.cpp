// BuildContainer in-process: the image, the signature block, the container.
#include "driver/Krmunit.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>

#include "common/Container.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;

// The cast keeps the low eight bits, so the bytes run from 0x00 to 0xFF and start again: in
// Ramp(65536) the byte at 0x1234 is 0x34. A byte picked out of such a bank therefore shows the low
// half of its own address.
Bytes Ramp(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i);
  return b;
}

// The 256 bytes that begin every container, eight a row, each row marked with
// the offset of its first byte: "ORN KRM V1.0" (0x4F ... 0x30), its
// terminating zero and zeros up to offset 31, then 0x20 at offset 32 counting
// up to 0xFF at 255.
const Bytes kHeaderBytes = {
    0x4F, 0x52, 0x4E, 0x20, 0x4B, 0x52, 0x4D, 0x20,  // 0
    0x56, 0x31, 0x2E, 0x30, 0x00, 0x00, 0x00, 0x00,  // 8
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 16
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 24
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,  // 32
    0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,  // 40
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,  // 48
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,  // 56
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,  // 64
    0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,  // 72
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,  // 80
    0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,  // 88
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67,  // 96
    0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,  // 104
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,  // 112
    0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,  // 120
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,  // 128
    0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,  // 136
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97,  // 144
    0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 152
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,  // 160
    0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,  // 168
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,  // 176
    0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,  // 184
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,  // 192
    0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,  // 200
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,  // 208
    0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,  // 216
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,  // 224
    0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,  // 232
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,  // 240
    0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,  // 248
};

// Compares the whole header with kHeaderBytes, then probes it against literals that do not come
// from the table, so a table edited to follow a changed header still fails at the probed places.
TEST(ContainerHeaderTest, IsTheKnown256Bytes) {
  const ContainerHeader h = MakeContainerHeader();
  EXPECT_EQ(Bytes(h.begin(), h.end()), kHeaderBytes);
  // A few places read off by hand, in case the table above is ever edited.
  EXPECT_EQ(std::string(h.begin(), h.begin() + 13), std::string("ORN KRM V1.0\0", 13));
  // Offset 31 is the last of the zeros and 32 the first byte equal to its own offset, so a run of
  // zeros that is one byte too long or too short fails here.
  EXPECT_EQ(h[31], 0x00);
  EXPECT_EQ(h[32], 0x20);
  EXPECT_EQ(h[127], 0x7F);
  EXPECT_EQ(h[255], 0xFF);
}

// One row of the table test below: the sources, and the block expected at 0xFFF0 to 0xFFFF of bank
// 0, which is sample0, thirteen times sampleRest, sum and xorByte, 16 bytes together. The test
// reads source1 without asking whether it is set, so each row has to give one; an empty file is
// Bytes{}, not nullopt.
struct BuildCase {
  const char* name;
  std::optional<Bytes> source1;  // nullopt: not given
  std::optional<Bytes> source2;  // nullopt: not given
  std::size_t containerSize;     // 0: not stated; the whole-container check covers it
  std::uint8_t sample0;          // samples 1..13 are sampleRest
  std::uint8_t sampleRest;
  std::uint8_t sum;
  std::uint8_t xorByte;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of BuildCase. It makes a failing row show its name instead of a dump of the struct's bytes.
void PrintTo(const BuildCase& c, std::ostream* os) {
  *os << c.name;
}

// Holds no state, since the test body makes a new folder for each row; the class gives the suite
// its name and its parameter type.
class BuildContainerTable : public ::testing::TestWithParam<BuildCase> {};

// Builds a container from the row's files, then lays out by hand the image it ought to hold and
// passes that to test::ReferenceContainer; the two results must agree byte for byte.
TEST_P(BuildContainerTable, WritesTheExactContainer) {
  const BuildCase& c = GetParam();
  test::TempDir dir;
  std::string p2;
  test::WriteFile(dir / "s1", *c.source1);
  // Without a second source p2 stays empty, which BuildContainer takes as no source2, and bank 1
  // is expected to be 0xFF throughout.
  if (c.source2) {
    test::WriteFile(dir / "s2", *c.source2);
    p2 = (dir / "s2").string();
  }
  BuildError error;
  ASSERT_TRUE(BuildContainer((dir / "out").string(), (dir / "s1").string(), p2, error))
      << error.Reason();
  const Bytes container = test::ReadFile(dir / "out");
  if (c.containerSize != 0) {
    EXPECT_EQ(container.size(), c.containerSize);
  }

  // The image as it must have been packed, signature bytes from the table.
  Bytes image(kImageSize, 0xFF);
  // At most 65535 of a bank's 65536 bytes come from its source, so 70000 zeros lose their last
  // 4465. The byte left over is the block's XOR byte in bank 0, while in bank 1 it stays 0xFF
  // however long the source is.
  std::copy_n(c.source1->begin(), std::min<std::size_t>(c.source1->size(), 65535), image.begin());
  if (c.source2) {
    std::copy_n(c.source2->begin(), std::min<std::size_t>(c.source2->size(), 65535),
                image.begin() + 0x10000);
  }
  // The block goes in after the copies, because a source that fills the bank has put its own bytes
  // at these addresses.
  image[0xFFF0] = c.sample0;
  for (std::size_t k = 1; k < 14; ++k) image[0xFFF0 + k] = c.sampleRest;
  image[0xFFFE] = c.sum;
  image[0xFFFF] = c.xorByte;
  EXPECT_EQ(container, test::ReferenceContainer(image));
  EXPECT_EQ(test::ListDir(dir.path()).size(), c.source2 ? 3u : 2u);  // no temporary left
}

// The sum is 0x80 plus the fourteen samples, low eight bits kept; the XOR byte is 0xAA XORed with
// each sample. ZerosReachingSampleZero has one 0x00 and thirteen 0xFF: 13 * 0xFF = 0xCF3, plus
// 0x80 is 0xD73, so 0x73; the XOR of the samples is 0xFF, and 0xFF ^ 0xAA = 0x55. Fourteen equal
// samples cancel out, hence 0xAA in the other rows. The sources of 192 and 256 bytes end on either
// side of the place that sample 0 is read from.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildContainerTable,
    ::testing::Values(
        BuildCase{"EmptySource", Bytes{}, std::nullopt, 98562, 0xFF, 0xFF, 0x72, 0xAA},
        BuildCase{"ZerosReachingSampleZero", Bytes(256, 0x00), std::nullopt, 98434, 0x00, 0xFF,
                  0x73, 0x55},
        BuildCase{"RampOfFullBank", Ramp(65536), std::nullopt, 146683, 0xC0, 0xC0, 0x00, 0xAA},
        BuildCase{"TwoBanksOfZeros", Bytes(65536, 0x00), Bytes(65536, 0x00), 33027, 0x00, 0x00,
                  0x80, 0xAA},
        BuildCase{"ShortSourceReachesNoSample", Bytes(192, 0x11), std::nullopt, 0, 0xFF, 0xFF, 0x72,
                  0xAA},
        BuildCase{"LongSourceLosesItsTail", Bytes(70000, 0x00), Bytes(3, 0x42), 0, 0x00, 0x00, 0x80,
                  0xAA}),
    [](const ::testing::TestParamInfo<BuildCase>& p) { return std::string(p.param.name); });

// In bits, 6D B6 DB is 011 eight times over, so the pattern starts afresh every three bytes; the
// test looks at two rounds of it behind the header.
TEST(BuildContainerTest, EmptySourceGivesTheHeaderThenTheErasedPeriod) {
  test::TempDir dir;
  test::WriteFile(dir / "s1", {});
  BuildError error;
  ASSERT_TRUE(BuildContainer((dir / "out").string(), (dir / "s1").string(), "", error));
  const Bytes c = test::ReadFile(dir / "out");
  // A shorter file has to end the test here, since the ranges taken below would reach past the end
  // of the vector.
  ASSERT_GE(c.size(), 256u + 6);
  EXPECT_EQ(Bytes(c.begin(), c.begin() + 256), kHeaderBytes);
  EXPECT_EQ(Bytes(c.begin() + 256, c.begin() + 262), (Bytes{0x6D, 0xB6, 0xDB, 0x6D, 0xB6, 0xDB}));
}

// The container built with an empty source2 path is the yardstick. A path that leads nowhere and
// one that leads to a directory must both give the same bytes: they leave bank 1 erased, and
// neither makes the build fail.
TEST(BuildContainerTest, MissingOrDirectorySource2EqualsNoSource2) {
  test::TempDir dir;
  test::WriteFile(dir / "s1", test::RandomBytes(5000, 7));
  std::filesystem::create_directory(dir / "adir");
  BuildError error;
  ASSERT_TRUE(BuildContainer((dir / "one").string(), (dir / "s1").string(), "", error));
  for (const char* second : {"missing", "adir"}) {
    ASSERT_TRUE(BuildContainer((dir / "two").string(), (dir / "s1").string(),
                               (dir / second).string(), error));
    EXPECT_EQ(test::ReadFile(dir / "two"), test::ReadFile(dir / "one")) << second;
  }
}

// The four builds share one error object. The two source failures come first, so the later checks
// that error.source is empty also prove that BuildContainer clears what an earlier call left
// there; Reason() would otherwise go on giving the source's reason.
TEST(BuildContainerTest, FailuresLeaveAnExistingContainerUntouched) {
  test::TempDir dir;
  const Bytes old = {'o', 'l', 'd'};
  test::WriteFile(dir / "out", old);
  BuildError error;
  // Source 1 missing (BuildContainer trusts its caller's existence test).
  EXPECT_FALSE(BuildContainer((dir / "out").string(), (dir / "nope").string(), "", error));
  // ASSERT rather than EXPECT, because the lines below look inside the optional, which is not
  // allowed while it is empty.
  ASSERT_TRUE(error.source);
  EXPECT_EQ(error.source->source, Source::kFirst);
  EXPECT_EQ(error.source->error.kind, SourceError::Kind::kUnreadable);
  EXPECT_EQ(error.source->error.reason, "No such file or directory");
  // A bad record in source 2.
  test::WriteFile(dir / "s1", {1, 2, 3});
  test::WriteText(dir / "s2.h01", ":0400000001020304F2\n:00000001FE\n");
  EXPECT_FALSE(BuildContainer((dir / "out").string(), (dir / "s1").string(),
                              (dir / "s2.h01").string(), error));
  ASSERT_TRUE(error.source);
  EXPECT_EQ(error.source->source, Source::kSecond);
  EXPECT_EQ(error.source->error.kind, SourceError::Kind::kBadRecord);
  EXPECT_EQ(error.source->error.line, 2);
  // Deleted so that the listing at the end names just what is meant to remain.
  std::filesystem::remove(dir / "s2.h01");
  // Container in a directory that does not exist.
  EXPECT_FALSE(BuildContainer((dir / "no/such/out").string(), (dir / "s1").string(), "", error));
  EXPECT_FALSE(error.source);
  EXPECT_EQ(error.containerReason, "No such file or directory");
  // Container naming an existing directory.
  std::filesystem::create_directory(dir / "adir");
  EXPECT_FALSE(BuildContainer((dir / "adir").string(), (dir / "s1").string(), "", error));
  EXPECT_FALSE(error.source);
  EXPECT_EQ(error.containerReason, "Is a directory");
  // A temporary file must not be left inside the directory that the path names either.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "adir"));

  // One check serves all the failures: the first two builds aimed at this very file, and the
  // listing below would also show a temporary file or a newly made "no" folder.
  EXPECT_EQ(test::ReadFile(dir / "out"), old);
  EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"adir", "out", "s1"}));
}

// One path is the container and both sources at once. The expected container comes from a copy
// under another name, where nothing overlaps. Were the container file opened for writing before
// the sources are read, the bytes of fw would be gone and the two containers would differ.
TEST(BuildContainerTest, ObjectEqualToSourceReplacesItAfterReadingIt) {
  test::TempDir dir;
  const Bytes src = test::RandomBytes(1000, 3);
  test::WriteFile(dir / "fw", src);
  test::WriteFile(dir / "copy", src);
  BuildError error;
  ASSERT_TRUE(
      BuildContainer((dir / "fw").string(), (dir / "fw").string(), (dir / "fw").string(), error));
  ASSERT_TRUE(BuildContainer((dir / "expected").string(), (dir / "copy").string(),
                             (dir / "copy").string(), error));
  EXPECT_EQ(test::ReadFile(dir / "fw"), test::ReadFile(dir / "expected"));
}

// The notes reach the caller once the image is built and before the
// container file is touched: the old container is still whole then, and no
// temporary file stands beside it. A caller that stops the build there (as
// --strict does), or throws (memory that runs out while it words them),
// leaves the old container as it was.
TEST(BuildContainerTest, HandsItsNotesOverBeforeTheContainerIsTouched) {
  test::TempDir dir;
  const Bytes old = {'o', 'l', 'd'};
  test::WriteFile(dir / "out", old);
  test::WriteFile(dir / "s1", test::RandomBytes(70000, 4));
  BuildError error;
  int calls = 0;
  const auto noted = [&](const std::vector<Note>& notes) {
    ++calls;
    EXPECT_EQ(notes.size(), 2u);
    if (notes.size() == 2) {
      EXPECT_EQ(notes[0].load.kind, SourceNote::Kind::kTailNotPacked);
      EXPECT_EQ(notes[1].kind, Note::Kind::kSignatureReplaces);
    }
    EXPECT_EQ(test::ReadFile(dir / "out"), old);
    EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"out", "s1"}));
    return true;
  };
  ASSERT_TRUE(BuildContainer((dir / "out").string(), (dir / "s1").string(), "", error, noted));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(test::ReadFile(dir / "out"), test::PackedContainer(test::RandomBytes(70000, 4)));

  test::WriteFile(dir / "out", old);
  const auto stops = [](const std::vector<Note>&) { return false; };
  EXPECT_FALSE(BuildContainer((dir / "out").string(), (dir / "s1").string(), "", error, stops));
  EXPECT_EQ(error.kind, BuildError::Kind::kStopped);
  EXPECT_EQ(test::ReadFile(dir / "out"), old);
  EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"out", "s1"}));

  const auto throws = [](const std::vector<Note>&) -> bool { throw std::bad_alloc(); };
  EXPECT_THROW(BuildContainer((dir / "out").string(), (dir / "s1").string(), "", error, throws),
               std::bad_alloc);
  EXPECT_EQ(test::ReadFile(dir / "out"), old);
  EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"out", "s1"}));
}

}  // namespace
}  // namespace krm
