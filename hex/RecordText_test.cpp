// The record-text check of raw sources.
#include "hex/RecordText.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/Failures.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;

// What the first line of a raw source holds: only a whole, well-formed
// record with a checksum that holds counts, so that firmware never does.
TEST(RecordTextOf, OnlyAWholeRecordOnTheFirstLineCounts) {
  using enum RecordText;
  struct Case {
    const char* name;
    std::string head;
    bool whole;
    RecordText want;
  };
  const std::string longest = test::HexRecord(0, 0, Bytes(255, 0xAB));  // 521 characters
  for (const Case& c : {
           Case{"Intel HEX, CR LF", ":0400000001020304F2\r\n:00000001FF\r\n", false, kIntelHex},
           Case{"Intel HEX, lower case, LF", ":0400000001020304f2\nrest", false, kIntelHex},
           Case{"Intel HEX, CR", ":00000001FF\r", false, kIntelHex},
           Case{"the whole file, no line end", ":00000001FF", true, kIntelHex},
           Case{"no line end, more to come", ":00000001FF", false, kNone},
           Case{"the longest record", longest + "\n", false, kIntelHex},
           Case{"longer than any record", longest + "00\n", false, kNone},
           Case{"checksum off by one", ":0400000001020304F3\n", false, kNone},
           Case{"shorter than its count", ":04000000010203F6\n", false, kNone},
           Case{"characters after the checksum", ":00000001FF x\n", false, kNone},
           Case{"record type 06", ":00000006FA\n", false, kNone},
           Case{"a mark alone", ":\n", false, kNone},
           Case{"a byte-order mark first", "\xEF\xBB\xBF:00000001FF\n", false, kNone},
           Case{"a record on the second line only", "\x01\x02\n:00000001FF\n", false, kNone},
           Case{"S0 header", "S00F000068656C6C6F202020202000003C\n", false, kSRecord},
           Case{"S1 data", "S107000001020304EE\r\n", false, kSRecord},
           Case{"S2 data", "S2080000000102030AE7\n", false, kSRecord},
           Case{"S3 data", "S3150000000000000000000000000000000000000000EA\n", false, kSRecord},
           Case{"S5 count", "S5030003F9\n", false, kSRecord},
           Case{"S7 start", "S70500000000FA", true, kSRecord},
           Case{"S8 start", "S804000000FB\n", false, kSRecord},
           Case{"S9 start", "S9030000FC\n", false, kSRecord},
           Case{"S4, reserved", "S4030000FC\n", false, kNone},
           Case{"S-record checksum off by one", "S9030000FD\n", false, kNone},
           Case{"count too small for the address", "S10200FD\n", false, kNone},
           Case{"lower-case s", "s9030000FC\n", false, kNone},
           Case{"empty", "", true, kNone},
       }) {
    EXPECT_EQ(RecordTextOf(c.head, c.whole), c.want) << c.name;
  }
  // Firmware that begins with a mark or an S: random bytes after it.
  test::FailureLimit limit;
  for (const char first : {':', 'S'}) {
    for (std::uint32_t seed = 1; seed <= 200 && !limit.Reached(); ++seed) {
      Bytes b = test::RandomBytes(600, seed);
      b[0] = static_cast<std::uint8_t>(first);
      EXPECT_EQ(RecordTextOf(std::string(b.begin(), b.end()), true), kNone) << first << seed;
    }
  }
}

}  // namespace
}  // namespace krm
