// Round trip of the code stream: any bytes, compressed, give exactly the stream
// that the independent reference encoder builds, of the length the code table
// predicts.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "tests/TestSupport.h"
#include "vlc/NibbleCode.h"
#include "vlc/Vlcunit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  krm::TVLCCCompress compressor;
  for (std::size_t i = 0; i < size; ++i) compressor.AddByte(data[i]);
  compressor.Compress();
  const krm::ByteBuffer& stream = compressor.Output();

  std::size_t bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    for (const int nibble : {data[i] >> 4, data[i] & 0x0F}) {
      for (std::size_t e = 0; e < krm::kNibbleValues.size(); ++e) {
        if (krm::kNibbleValues[e] == nibble) bits += krm::kCodeLengths[e];
      }
    }
  }
  KRM_FUZZ_CHECK(stream.size() == (bits + 7) / 8);
  KRM_FUZZ_CHECK(stream == krm::test::ReferenceEncode(krm::test::Bytes(data, data + size)));
  return 0;
}
