#include "unpack/Difference.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/Container.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;

// Runs stop at the end of a bank: the last byte of bank 0 and the first of
// bank 1 are two runs, with addresses from 0 within each bank.
TEST(Difference, RunsAreMaximalAndStayInTheirBank) {
  Bytes a(kImageSize, 0xFF);
  Bytes b = a;
  b[kBankSize - 2] = 0;
  b[kBankSize - 1] = 0;
  b[kBank1Offset] = 0;
  std::fill(b.begin() + kBank1Offset + 0x400, b.begin() + kBank1Offset + 0x800, 0x12);
  const ImageDifference d = CompareImages(a.data(), b.data());
  ASSERT_EQ(d.runs.size(), 3u);
  EXPECT_EQ(d.total, 3u + 0x400);
  EXPECT_EQ(d.runs[0].bank, 0);
  EXPECT_EQ(d.runs[0].first, 0xFFFEu);
  EXPECT_EQ(d.runs[0].last, 0xFFFFu);
  EXPECT_EQ(d.runs[1].bank, 1);
  EXPECT_EQ(d.runs[1].first, 0u);
  EXPECT_EQ(d.runs[1].last, 0u);
  EXPECT_EQ(d.runs[2].Bytes(), 0x400u);
  EXPECT_EQ(d.BankTotal(0), 2u);
  EXPECT_EQ(d.BankTotal(1), 1u + 0x400);
  EXPECT_EQ(DifferenceMap(a.data(), b.data()), std::string(63, '.') + "+");
  EXPECT_EQ(DifferenceMap(a.data() + kBank1Offset, b.data() + kBank1Offset),
            "+#" + std::string(62, '.'));
  EXPECT_TRUE(CompareImages(a.data(), a.data()).Same());
}

}  // namespace
}  // namespace krm
