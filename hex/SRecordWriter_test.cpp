// S-records out: the records, and their text read back by the S-record
// reader.
#include "hex/SRecordWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "hex/Hextobin.h"
#include "tests/Failures.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;

TEST(SRecordWriter, RecordsCarryCountAddressAndChecksum) {
  const Bytes data = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0x07};
  std::string text;
  AppendSRecord(text, '0', 0, nullptr, 0);
  EXPECT_EQ(AppendSRecordData(text, '1', 0x0000, data.data(), 4, 16), 1u);
  // Records of 0xFF alone are left out; the one that holds a byte else is not.
  EXPECT_EQ(AppendSRecordData(text, '3', 0x08000004, data.data() + 4, 3, 2), 1u);
  AppendSRecord(text, '5', 2, nullptr, 0);
  AppendSRecord(text, '7', 0x08000000, nullptr, 0);
  AppendSRecord(text, '9', 0, nullptr, 0);
  EXPECT_EQ(text,
            "S0030000FC\r\n"
            "S107000001020304EE\r\n"
            "S3060800000607E4\r\n"
            "S5030002FA\r\n"
            "S70508000000F2\r\n"
            "S9030000FC\r\n");
}

// What the writer writes is a source that loads back as the bytes written,
// at their addresses in the window, for every record size and both address
// lengths; bytes of the records left out stay erased, as 0xFF.
TEST(SRecordWriter, ItsTextLoadsBackAsTheBytesWritten) {
  Bytes data = test::RandomBytes(3000, 12);
  std::fill_n(data.begin() + 512, 700, 0xFF);  // whole records of 0xFF
  test::FailureLimit limit;
  for (const char type : {'1', '3'}) {
    for (const std::size_t recordSize : {1u, 16u, 32u, 250u}) {
      if (limit.Reached()) return;
      SCOPED_TRACE(std::string(1, type) + " " + std::to_string(recordSize));
      const std::uint32_t base = type == '1' ? 0 : 0xFFFF0000;
      std::string text;
      const std::size_t records =
          AppendSRecordData(text, type, base + 0x100, data.data(), data.size(), recordSize);
      EXPECT_LT(records, (data.size() + recordSize - 1) / recordSize);
      AppendSRecord(text, '5', static_cast<std::uint32_t>(records), nullptr, 0);
      AppendSRecord(text, type == '1' ? '9' : '7', 0, nullptr, 0);
      test::TempDir dir;
      test::WriteText(dir / "bank.srec", text);
      Bytes bank(0x10000, 0xFF);
      const SourceLoad load = LoadSource((dir / "bank.srec").string(), bank.data());
      ASSERT_TRUE(load.Loaded()) << "line " << load.error.line;
      EXPECT_EQ(load.loadedCount, 0x100 + 3000);
      Bytes want(0x10000, 0xFF);
      std::copy(data.begin(), data.end(), want.begin() + 0x100);
      EXPECT_TRUE(test::SameBytes(bank, want));
    }
  }
}

}  // namespace
}  // namespace krm
