// Krmpack's texts that are built from data.
#include "driver/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/RecordFaultText.h"
#include "hex/Hextobin.h"
#include "tests/Failures.h"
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
  test::FailureLimit limit;
  for (const test::HexCase& row : test::HexCases()) {
    if (row.count >= 0) continue;
    if (limit.Reached()) return;
    SCOPED_TRACE(row.name);
    ++failing;
    test::WriteText(dir / "fw.h00", row.text);
    test::Bytes bank(KRMR_BANK_SIZE, 0xFF);
    const SourceLoad load = LoadSource((dir / "fw.h00").string(), bank.data());
    ASSERT_EQ(load.error.kind, SourceError::Kind::kBadRecord);
    EXPECT_EQ(RecordFaultText(load.error.record), row.reason);
    // Krmpack's line; data beyond a window also says how to split the file.
    const std::string line = "fw.h00 line " + std::to_string(row.badLine) + ": " + row.reason;
    if (std::holds_alternative<PlacementFault>(load.error.record) &&
        std::get<PlacementFault>(load.error.record).kind == PlacementFault::Kind::kOtherWindow) {
      EXPECT_TRUE(packmsg::BadRecord("fw.h00", load.error).starts_with(line + "; a bank holds"));
    } else {
      EXPECT_EQ(packmsg::BadRecord("fw.h00", load.error), line + ".\n");
    }
  }
  EXPECT_GT(failing, 20);
}

// Data beyond the first data record's 64 KiB window: the line ends with one
// srec_cat command for each window, the first data record's for bank 0 and
// the failing record's for bank 1, named after the file.
TEST(RecordFaultWords, DataBeyondTheWindowSaysHowToSplitTheFile) {
  SourceError error;
  error.kind = SourceError::Kind::kBadRecord;
  error.line = 2051;
  PlacementFault window{.kind = PlacementFault::Kind::kOtherWindow,
                        .window = 0x08010000,
                        .firstWindow = 0x08000000,
                        .firstLine = 2};
  error.record = window;
  EXPECT_EQ(packmsg::BadRecord("fw/stm70k.hex", error),
            "fw/stm70k.hex line 2051: data under upper address 08010000, expected 08000000 as for "
            "the first data record (line 2); a bank holds one 64 KiB window: give each its own "
            "source, e.g. srec_cat fw/stm70k.hex -intel -crop 0x08000000 0x08010000 -offset "
            "-0x08000000 -o fw/stm70k.h00 -intel for bank 0 and srec_cat fw/stm70k.hex -intel "
            "-crop 0x08010000 0x08020000 -offset -0x08010000 -o fw/stm70k.h01 -intel for bank "
            "1.\n");
  // The highest window: its end still written whole.
  window.window = 0xFFFF0000;
  error.record = window;
  EXPECT_TRUE(packmsg::BadRecord("a.hex", error)
                  .ends_with("srec_cat a.hex -intel -crop 0xFFFF0000 0x100000000 -offset "
                             "-0xFFFF0000 -o a.h01 -intel for bank 1.\n"));
}

}  // namespace
}  // namespace krm
