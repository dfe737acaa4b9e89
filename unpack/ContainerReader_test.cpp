// What checking a container finds, as values: the first fault with its kind
// and every place (file offset and bit, image offset, the bytes found and
// expected), the CRC-32s of a decoded image, and the container's warnings.
// The texts made of them are the end-to-end tests' (tests/Krmunpack_e2e_test.cpp).
#include "unpack/ContainerReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/ImageBuild.h"
#include "reader/test/ReaderCases.h"
#include "reader/test/StreamCases.h"
#include "tests/FaultSeam.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;
struct FaultCase {
  const char* name;
  Bytes container;
  krmr_fault fault;
};

Bytes Changed(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

krmr_fault Fault(krmr_fault_kind kind, std::size_t offset, unsigned bit, std::size_t imageOffset,
                 std::uint8_t found = 0, std::uint8_t expected = 0, std::uint8_t block = 0) {
  krmr_fault f{};
  f.kind = kind;
  f.offset = static_cast<std::uint32_t>(offset);
  f.bit = bit;
  f.image_offset = static_cast<std::uint32_t>(imageOffset);
  f.found = found;
  f.expected = expected;
  f.block = block;
  return f;
}

TEST(ReadContainer, GivesTheFirstFaultWithItsPlaces) {
  // The empty image's container: 98,562 bytes, the stream 6D B6 DB repeated
  // (0xFF in 6 bits), ending in 5 code bits and 3 fill bits.
  const Bytes& good = test::EmptyContainer();
  const std::size_t end = good.size();
  Bytes sum = test::PackedImage({});
  sum[kSumOffset] = 0x73;
  Bytes sample = test::PackedImage({});
  sample[0x0DC0] = 0x12;  // bank 0 changed after the block was stamped
  const std::vector<FaultCase> cases = {
      {"valid", good, krmr_fault{}},
      {"the file ends in the header", Bytes(good.begin(), good.begin() + 100),
       Fault(KRMR_FAULT_SHORT_HEADER, 100, 0, 0)},
      {"a magic byte", Changed(good, 4, 'X'), Fault(KRMR_FAULT_HEADER_BYTE, 4, 0, 0, 'X', 'K')},
      // Stream byte 300 starts at bit 2,400: a code boundary after 400 bytes.
      {"no code starts with 02", Changed(good, 256 + 300, 0x02),
       Fault(KRMR_FAULT_DEAD_PATTERN, 256 + 300, 0, 400, 0x02)},
      {"cut inside a code", Bytes(good.begin(), good.end() - 11),
       Fault(KRMR_FAULT_END_INSIDE_CODE, 0x180F6, 6, 131057)},
      {"cut at a code's end", Bytes(good.begin(), good.end() - 10),
       Fault(KRMR_FAULT_END_BEFORE_IMAGE, 0x180F7, 7, 131059)},
      {"a fill bit of 1", Changed(good, end - 1, static_cast<std::uint8_t>(good.back() | 1)),
       Fault(KRMR_FAULT_FILL_BIT, end - 1, 7, kImageSize)},
      {"a byte after the last code",
       [&good] {
         Bytes c = good;
         c.push_back(0x00);
         return c;
       }(),
       Fault(KRMR_FAULT_LEFT_OVER, end, 0, kImageSize)},
      {"the sum byte", test::ReferenceContainer(sum),
       Fault(KRMR_FAULT_SIGNATURE, 0, 0, kSumOffset, 0x73, 0x72, 14)},
      {"sample 13", test::ReferenceContainer(sample),
       Fault(KRMR_FAULT_SIGNATURE, 0, 0, kSignatureOffset + 13, 0xFF, 0x12, 13)},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ContainerContents contents = test::ReadContainer(c.container);
    EXPECT_EQ(test::Describe(contents.fault), test::Describe(c.fault));
    const krmr_fault_kind kind = c.fault.kind;
    EXPECT_EQ(contents.Valid(), kind == KRMR_FAULT_NONE);
    // The image is whole for the faults after its last code and of its block.
    const bool whole = kind == KRMR_FAULT_NONE || kind == KRMR_FAULT_FILL_BIT ||
                       kind == KRMR_FAULT_LEFT_OVER || kind == KRMR_FAULT_SIGNATURE;
    EXPECT_EQ(contents.decoded, kind == KRMR_FAULT_NONE || kind == KRMR_FAULT_SIGNATURE);
    EXPECT_EQ(contents.image.size() == kImageSize, whole);
    // A decoded image comes with its CRC-32s, also when its block differs
    // (--info shows them then too); they are zlib's.
    if (contents.decoded) {
      const std::uint8_t* image = contents.image.data();
      EXPECT_EQ(contents.crc.image, test::Crc(image, kImageSize));
      EXPECT_EQ(contents.crc.bank0, test::Crc(image, kBankSize));
      EXPECT_EQ(contents.crc.bank1, test::Crc(image + kBank1Offset, kBankSize));
      // Bank 1 is erased in all of them: python3 -c "import zlib;
      // print(hex(zlib.crc32(b'\xff' * 65536)))"
      EXPECT_EQ(contents.crc.bank1, 0xDEAB7E4Eu);
    }
  }
}

// Krmunpack's reading of a whole container (the reader library fed the file
// at once, its image kept past a signature block that differs) against the
// independent reading of the same bytes (test::Oracle: the reference decoder
// and zlib): the verdict and its place, all the stream decodes to, whether it
// is whole, and a decoded image's CRC-32s.
::testing::AssertionResult AsTheOracle(const Bytes& container) {
  const test::Reading want = test::Oracle(container);
  const ContainerContents got = test::ReadContainer(container);
  if (test::Describe(got.fault) != test::Describe(want.fault) ||
      got.Valid() != (want.fault.kind == KRMR_FAULT_NONE)) {
    return ::testing::AssertionFailure()
           << "fault " << test::Describe(got.fault) << ", not " << test::Describe(want.fault);
  }
  if (got.image != want.stream || got.decoded != want.streamWhole) {
    return ::testing::AssertionFailure()
           << got.image.size() << " image bytes, not " << want.stream.size() << " (decoded "
           << got.decoded << ")";
  }
  if (got.decoded && (got.crc.image != want.crcImage || got.crc.bank0 != want.crcBank0 ||
                      got.crc.bank1 != want.crcBank1)) {
    return ::testing::AssertionFailure() << "CRC-32s differ";
  }
  return ::testing::AssertionSuccess();
}

TEST(ReadContainer, AgreesWithTheIndependentReading) {
  // Valid containers of six kinds of image and the reader's table of damaged
  // copies of each (header bytes, cuts, bytes after the last, flipped bits
  // across the stream); each block byte wrong in turn, with a fault of the
  // stream after it; the code stream tables placed at a container's end.
  const std::string dir = KRM_EXAMPLES_DIR;
  const ImageBuild example = BuildImage(dir + "/example.h00", dir + "/example.h01");
  ASSERT_FALSE(example.failure);
  std::vector<Bytes> images = {example.image};
  for (const test::ImageKind kind :
       {test::ImageKind::kErased, test::ImageKind::kZeros, test::ImageKind::kLongest,
        test::ImageKind::kRandom, test::ImageKind::kFirmware}) {
    images.push_back(test::MakeImage(kind, 7));
  }
  std::size_t failures = 0;
  const auto expect = [&failures](const Bytes& container, const std::string& name) {
    const ::testing::AssertionResult same = AsTheOracle(container);
    EXPECT_TRUE(same) << name;
    return same || ++failures < 3;
  };
  for (std::size_t i = 0; i < images.size(); ++i) {
    const Bytes container = test::ReferenceContainer(images[i]);
    for (const test::Damage& d : test::DamagesOf(container.size(), container.size() * 8 / 60)) {
      if (!expect(test::Apply(container, d), "image " + std::to_string(i) + ", " + d.name)) return;
    }
  }
  for (std::size_t k = 0; k < kSignatureSize; ++k) {
    Bytes bad = example.image;
    bad[kSignatureOffset + k] ^= 0x5A;
    const Bytes c = test::ReferenceContainer(bad);
    Bytes dead = c;
    std::fill(dead.end() - 300, dead.end() - 296, 0x00);
    for (const auto& [name, later] :
         {std::pair{"whole", c}, std::pair{"cut", Bytes(c.begin(), c.end() - 1)},
          std::pair{"dead pattern in bank 1", dead},
          std::pair{"byte after", test::Apply(c, {"", test::Damage::Op::kAppend, 0, 0x00})}}) {
      if (!expect(later, "block byte " + std::to_string(k) + ", " + name)) return;
    }
  }
  for (const test::StreamCase& row : test::StreamCases()) {
    if (!expect(test::WithStreamAtEnd(row.stream, row.in.size()), row.name)) return;
  }
  for (const test::FaultCase& row : test::FaultCases()) {
    if (row.count > kImageSize) continue;
    if (!expect(test::WithStreamAtEnd(row.stream, row.count), row.name)) return;
  }
}

// A signature block that differs is the verdict as soon as bank 0 ends, even
// when the stream breaks later: the fault named is the block's, and the image
// holds bank 0 whole but stops where the stream broke.
TEST(ReadContainer, NamesTheSignatureBlockBeforeALaterStreamFault) {
  Bytes sum = test::PackedImage({});
  sum[kSumOffset] = 0x73;
  const Bytes whole = test::ReferenceContainer(sum);
  const Bytes cut(whole.begin(), whole.end() - 11);
  const ContainerContents c = test::ReadContainer(cut);
  EXPECT_EQ(test::Describe(c.fault),
            test::Describe(Fault(KRMR_FAULT_SIGNATURE, 0, 0, kSumOffset, 0x73, 0x72, 14)));
  EXPECT_FALSE(c.Valid());
  EXPECT_FALSE(c.decoded);
  EXPECT_FALSE(c.signatureOk);
  EXPECT_GE(c.image.size(), kBankSize);
  EXPECT_LT(c.image.size(), kImageSize);
  EXPECT_TRUE(std::equal(c.image.begin(), c.image.end(), sum.begin()));
}

TEST(CheckContainer, ReadsTheFileAndFindsItsWarnings) {
  test::TempDir dir;
  Bytes image = test::PackedImage({1, 2, 3});
  image[kImageSize - 1] = 0x42;  // no source sets bank 1's last byte
  test::WriteFile(dir / "odd.krm", test::ReferenceContainer(image));
  test::WriteFile(dir / "good.krm", test::EmptyContainer());

  const CheckedContainer odd = CheckContainer((dir / "odd.krm").string());
  ASSERT_TRUE(odd.Valid());
  ASSERT_EQ(odd.warnings.size(), 1u);
  EXPECT_EQ(odd.warnings[0].kind, ContainerWarning::Kind::kLastByteSet);
  EXPECT_EQ(odd.warnings[0].value, 0x42);
  EXPECT_EQ(odd.contents.image, image);

  const CheckedContainer good = CheckContainer((dir / "good.krm").string());
  EXPECT_TRUE(good.Valid());
  EXPECT_TRUE(good.warnings.empty());
  EXPECT_EQ(good.contents.stored, good.contents.computed);

  const CheckedContainer missing = CheckContainer((dir / "nope.krm").string());
  EXPECT_FALSE(missing.read);
  EXPECT_FALSE(missing.Valid());
  EXPECT_EQ(missing.reason, "No such file or directory");
  EXPECT_EQ(missing.path, (dir / "nope.krm").string());
}

// The file is read in pieces as the library takes them: a container of many
// pieces reads whole, and the first fault ends the reading, however long the
// file goes on.
TEST(CheckContainer, ReadsInPiecesAndStopsAtTheFirstFault) {
  test::TempDir dir;
  const std::string path = (dir / "c.krm").string();
  // Checks the file of these bytes; how many reads it took.
  const auto check = [&path](const Bytes& bytes, CheckedContainer& result) {
    test::WriteFile(path, bytes);
    test::fault::Reset();
    result = CheckContainer(path);
    const long reads = test::fault::Calls(test::fault::Op::kRead);
    test::fault::Reset();
    EXPECT_TRUE(result.read) << result.reason;
    EXPECT_EQ(result.contents.fileSize, bytes.size());
    return reads;
  };
  const Bytes good =
      test::PackedContainer(test::RandomBytes(65535, 1), test::RandomBytes(65535, 2));
  CheckedContainer checked;
  const long whole = check(good, checked);
  EXPECT_TRUE(checked.Valid());
  EXPECT_EQ(checked.contents.image, test::ReadContainer(good).image);
  EXPECT_GT(whole, 1) << "a container of " << good.size() << " bytes is read in pieces";

  Bytes trailing = good;
  trailing.resize(good.size() + 8'000'000, 0x5A);
  EXPECT_LE(check(trailing, checked), whole + 1);
  EXPECT_EQ(checked.contents.fault.kind, KRMR_FAULT_LEFT_OVER);
  EXPECT_EQ(checked.contents.fault.offset, good.size());

  trailing[3] = 'x';
  EXPECT_EQ(check(trailing, checked), 1);
  EXPECT_EQ(checked.contents.fault.kind, KRMR_FAULT_HEADER_BYTE);
}

}  // namespace
}  // namespace krm
