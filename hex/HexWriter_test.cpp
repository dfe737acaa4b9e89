// Intel HEX out: the records, and their text read back by the Intel HEX
// reader.
#include "hex/HexWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "hex/Hextobin.h"
#include "tests/Failures.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;

TEST(HexWriter, RecordsCarryAddressLengthAndChecksum) {
  const Bytes data = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  std::string text;
  AppendHexRecords(text, 0x0000, data.data(), 4, 16);
  AppendHexRecords(text, 0x0004, data.data() + 4, 4, 2);
  AppendHexRecords(text, 0xFFFE, data.data(), 2, 16);  // ends at the space's last byte
  AppendHexRecords(text, 0x1234, data.data(), 0, 16);  // nothing: no record
  EXPECT_EQ(text,
            ":0400000001020304F2\r\n"
            ":020004000506EF\r\n"
            ":020006000708E9\r\n"
            ":02FFFE000102FE\r\n");
}

// An extended linear address record puts the records after it under an
// upper address, which the Intel HEX reader drops: they load into the bank
// as without it.
TEST(HexWriter, AnUpperAddressRecordBeforeTheData) {
  const Bytes data = {0x01, 0x02, 0x03, 0x04};
  std::string text;
  AppendHexUpperAddress(text, 0x0800);
  AppendHexUpperAddress(text, 0xFFFF);
  AppendHexRecords(text, 0x0000, data.data(), data.size(), 16);
  EXPECT_EQ(text, ":020000040800F2\r\n:02000004FFFFFC\r\n:0400000001020304F2\r\n");
  test::TempDir dir;
  test::WriteText(dir / "bank.h00", text + std::string(kHexEndOfFile));
  Bytes bank(0x10000, 0xFF);
  const SourceLoad load = LoadSource((dir / "bank.h00").string(), bank.data());
  ASSERT_TRUE(load.Loaded());
  EXPECT_EQ(load.loadedCount, 4);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), bank.begin()));
}

// What the writer writes, ended by kHexEndOfFile, is a source that loads
// back as the bytes written, at their addresses, for every record size; the
// reading ends at the end-of-file record, whatever follows it.
TEST(HexWriter, ItsTextLoadsBackAsTheBytesWritten) {
  const Bytes data = test::RandomBytes(3000, 11);
  constexpr std::uint16_t kAt = 0x0100;
  for (const std::size_t recordSize : {1u, 16u, 32u, 255u}) {
    SCOPED_TRACE(recordSize);
    std::string text;
    AppendHexRecords(text, kAt, data.data(), data.size(), recordSize);
    text += kHexEndOfFile;
    text += "not a record\r\n";
    test::TempDir dir;
    test::WriteText(dir / "bank.h00", text);
    Bytes bank(0x10000, 0xFF);
    const SourceLoad load = LoadSource((dir / "bank.h00").string(), bank.data());
    ASSERT_TRUE(load.Loaded());
    EXPECT_EQ(load.loadedCount, kAt + 3000);
    Bytes want(0x10000, 0xFF);
    std::fill_n(want.begin(), kAt, 0x00);  // below the first record: a gap, 00
    std::copy(data.begin(), data.end(), want.begin() + kAt);
    EXPECT_TRUE(test::SameBytes(bank, want));
  }
}

}  // namespace
}  // namespace krm
