// Krmpack's texts that are built from data.
#include "driver/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/RecordFaultText.h"
#include "tests/HexCases.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

// Bit k of the mask is bank 0's byte 0xFFF0 + k.
TEST(WarningText, ReplacedAddressesAsCompactRanges) {
  struct Case {
    std::uint16_t replaced;
    const char* text;
  };
  for (const Case& c : {
           Case{0x0001, "0xFFF0"},
           Case{0x4000, "0xFFFE"},
           Case{0x0003, "0xFFF0-0xFFF1"},
           Case{0x010F, "0xFFF0-0xFFF3, 0xFFF8"},
           Case{0x7FFF, "0xFFF0-0xFFFE"},
           Case{0x6005, "0xFFF0, 0xFFF2, 0xFFFD-0xFFFE"},
           Case{0x5555, "0xFFF0, 0xFFF2, 0xFFF4, 0xFFF6, 0xFFF8, 0xFFFA, 0xFFFC, 0xFFFE"},
       }) {
    EXPECT_EQ(packmsg::AddressRanges(c.replaced), c.text) << c.replaced;
  }
}

// Every failing file of the Intel HEX table (tests/HexCases.h), loaded, is
// worded as its row says: the words that Krmpack's error 005 and Krmunpack
// --verify show.
TEST(RecordFaultWords, EveryFailingRowOfTheHexTable) {
  test::TempDir dir;
  int failing = 0;
  for (const test::HexCase& row : test::HexCases()) {
    if (row.count >= 0) continue;
    SCOPED_TRACE(row.name);
    ++failing;
    test::WriteText(dir / "fw.h00", row.text);
    std::vector<std::uint8_t> bank(KRMR_BANK_SIZE, 0xFF);
    const SourceLoad load = LoadSource((dir / "fw.h00").string(), bank.data());
    ASSERT_EQ(load.error.kind, SourceError::Kind::kBadRecord);
    EXPECT_EQ(RecordFaultText(load.error.record), row.reason);
    EXPECT_EQ(packmsg::BadRecord("fw.h00", load.error),
              "fw.h00 line " + std::to_string(row.badLine) + ": " + row.reason + ".\n");
  }
  EXPECT_GT(failing, 20);
}

}  // namespace
}  // namespace krm
