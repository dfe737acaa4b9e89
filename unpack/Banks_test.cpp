#include "unpack/Banks.h"

#include <gtest/gtest.h>

#include "hex/HexWriter.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;

TEST(Banks, SourceLengthStopsAtTheLastByteASourceMustSet) {
  Bytes bank(kBankSize, 0xFF);
  EXPECT_EQ(SourceLength(bank.data(), SourceLimit(0)), 0u);
  bank[0xFFF0] = 0x72;  // inside the signature block: not a source's
  bank[0xFFFF] = 0xAA;
  EXPECT_EQ(SourceLength(bank.data(), SourceLimit(0)), 0u);
  EXPECT_EQ(SourceLength(bank.data(), SourceLimit(1)), 0x10000u);
  bank[0xFFEF] = 0x00;
  EXPECT_EQ(SourceLength(bank.data(), SourceLimit(0)), 0xFFF0u);
  bank[0x10] = 0x00;
  EXPECT_EQ(SourceLength(bank.data(), 0x100), 0x11u);
}

TEST(Banks, RangesMergeShortErasedGaps) {
  Bytes bank(kBankSize, 0xFF);
  for (std::size_t i = 0x100; i < 0x110; ++i) bank[i] = 0x00;
  bank[0x11F] = 0x01;  // 15 erased bytes after 0x10F: same range
  bank[0x130] = 0x02;  // 16 erased bytes after 0x11F: a new range
  bank[0xFFFF] = 0x03;
  const auto ranges = UsedRanges(bank.data(), kBankSize, 16);
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[0].first, 0x100u);
  EXPECT_EQ(ranges[0].end, 0x120u);
  EXPECT_EQ(ranges[1].first, 0x130u);
  EXPECT_EQ(ranges[1].end, 0x131u);
  EXPECT_EQ(ranges[2].first, 0xFFFFu);
  EXPECT_EQ(ranges[2].end, 0x10000u);
  EXPECT_TRUE(UsedRanges(bank.data(), 0x100, 16).empty());
}

TEST(Banks, MapHasOneCellPerKiB) {
  Bytes bank(kBankSize, 0xFF);
  std::fill(bank.begin() + 0x400, bank.begin() + 0x800, 0x00);
  bank[0x1000] = 0x00;
  std::fill(bank.begin() + 0xFC00, bank.begin() + 0xFFF0, 0x00);
  const std::string map = BankMap(bank.data(), kSignatureOffset);
  ASSERT_EQ(map.size(), 64u);
  EXPECT_EQ(map.substr(0, 5), ".#..+");
  // The last cell is cut by the signature block and counts only its bytes
  // below it.
  EXPECT_EQ(map.back(), '#');
  EXPECT_EQ(BankMap(bank.data(), kBankSize).back(), '+');
}

TEST(Banks, HexBankCoversEveryByteUpToTheLength) {
  Bytes image(kImageSize, 0xFF);
  image[0] = 0x00;
  image[2] = 0x02;                 // 0xFF at 1 stays in the records: a gap would load as 0x00
  image[kSignatureOffset] = 0x11;  // the signature block is left out
  EXPECT_EQ(BankFile(image.data(), 0, BankFormat::kIntelHex16),
            ":0300000000FF02FC\r\n" + std::string(kHexEndOfFile));
  EXPECT_EQ(BankFile(image.data(), 0, BankFormat::kRaw), std::string("\x00\xFF\x02", 3));
  EXPECT_EQ(BankFile(image.data(), 1, BankFormat::kIntelHex32), kHexEndOfFile);
  EXPECT_EQ(BankFile(image.data(), 1, BankFormat::kRaw), "");
}

}  // namespace
}  // namespace krm
