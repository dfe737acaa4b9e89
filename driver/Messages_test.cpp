// Krmpack's texts that are built from data.
#include "driver/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
}  // namespace krm
