// Round trip of the code stream: any bytes, compressed, give a stream of the
// length that the code table predicts, which the reader library reads back
// to them as the end of a container (test::ReadTail: the image's last
// bytes, up to a bank of them). Inputs up to kReferenceMax bytes are also
// compared with the independent reference encoder of the tests, which is
// slow: bit by bit, in text.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/Container.h"
#include "fuzz/FuzzCheck.h"
#include "reader/krm_reader.h"
#include "reader/test/ReaderCases.h"
#include "tests/TestSupport.h"
#include "vlc/NibbleCode.h"

constexpr std::size_t kReferenceMax = 256;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const krm::test::Bytes stream = krm::test::Encode(krm::test::Bytes(data, data + size));

  static const std::array<std::size_t, 16> kLength = [] {
    std::array<std::size_t, 16> length{};
    for (std::size_t e = 0; e < krm::kNibbleValues.size(); ++e) {
      length[krm::kNibbleValues[e]] = krm::kCodeLengths[e];
    }
    return length;
  }();
  std::size_t bits = 0;
  for (std::size_t i = 0; i < size; ++i) bits += kLength[data[i] >> 4] + kLength[data[i] & 0x0F];
  KRM_FUZZ_CHECK(stream.size() == (bits + 7) / 8);
  if (size <= kReferenceMax) {
    KRM_FUZZ_CHECK(stream == krm::test::ReferenceEncode(krm::test::Bytes(data, data + size)));
  }

  if (size <= krm::kBankSize) {
    const krm::test::TailReading back = krm::test::ReadTail(stream, size);
    KRM_FUZZ_CHECK(back.fault.kind == KRMR_FAULT_NONE);
    KRM_FUZZ_CHECK(back.bytes == krm::test::Bytes(data, data + size));
  }
  return 0;
}
