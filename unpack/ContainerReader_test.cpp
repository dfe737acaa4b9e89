// What checking a container finds, as values: the first fault with its kind
// and every place (file offset and bit, image offset, the bytes found and
// expected), the CRC-32s of a decoded image, and the container's warnings.
// The texts made of them are the end-to-end tests' (tests/Krmunpack_e2e_test.cpp).
#include "unpack/ContainerReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "reader/test/ReaderCases.h"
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
