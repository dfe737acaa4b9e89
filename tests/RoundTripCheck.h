// The round trip for one container: it decodes to its image, and the banks
// Krmunpack extracts from it, raw and as Intel HEX, pack into it again.
#pragma once

#include <gtest/gtest.h>

#include "driver/Krmunit.h"
#include "tests/TestSupport.h"
#include "unpack/Banks.h"
#include "unpack/ContainerReader.h"

namespace krm::test {

inline void ExpectRoundTrip(const Bytes& container, const Bytes& image) {
  const ContainerContents c = ReadContainer(container.data(), container.size(), container.size());
  ASSERT_TRUE(c.Valid());
  ASSERT_TRUE(c.image == image);
  TempDir dir;
  const std::string again = (dir / "again.krm").string();
  for (const BankFormat format : {BankFormat::kRaw, BankFormat::kIntelHex16}) {
    const bool raw = format == BankFormat::kRaw;
    const std::string bank0 = (dir / (raw ? "fw.bank0.bin" : "fw.h00")).string();
    const std::string bank1 = (dir / (raw ? "fw.bank1.bin" : "fw.h01")).string();
    WriteText(bank0, BankFile(c.image.data(), 0, format));
    WriteText(bank1, BankFile(c.image.data(), 1, format));
    BuildError error;
    ASSERT_TRUE(BuildContainer(again, bank0, bank1, error)) << error.Reason();
    EXPECT_TRUE(ReadFile(again) == container) << (raw ? "raw banks" : "Intel HEX banks");
  }
}

}  // namespace krm::test
