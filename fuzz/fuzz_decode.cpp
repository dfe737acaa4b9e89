// The decoder on any bytes. The first two bytes give the count of bytes to
// decode, the rest is the code stream. Whatever the input: no crash, no read
// outside the stream; a fault is reported inside the stream with fewer bytes
// decoded than asked; a stream that is accepted is exactly the one that the
// encoder makes of the decoded bytes, so no malformed stream can pass; and
// the outcome, the place of a fault (a dead pattern's among them) and the
// bytes decoded are those of the tests' reference decoder, which reads one
// code at a time, bit by bit, from the codes written out as text, whatever
// shortcuts the decoder takes on long streams.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "tests/TestSupport.h"
#include "vlc/Vlcdecode.h"
#include "vlc/Vlcunit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = static_cast<std::size_t>(data[0]) << 8 | data[1];
  // The stream in a buffer of its own size, so that ASan sees any read past it.
  const std::vector<std::uint8_t> stream(data + 2, data + size);

  krm::TVLCCDecompress decoder;
  krm::DecodeError error;
  const bool ok = decoder.Decompress(stream.data(), stream.size(), count, error);

  std::vector<std::uint8_t> direct(count);
  krm::DecodeError directError;
  const bool directOk = krm::TVLCCDecompress::DecodeInto(stream.data(), stream.size(),
                                                         direct.data(), count, directError);
  KRM_FUZZ_CHECK(ok == directOk);
  KRM_FUZZ_CHECK(error.kind == directError.kind);

  if (ok) {
    KRM_FUZZ_CHECK(error.kind == krm::DecodeError::Kind::kNone);
    KRM_FUZZ_CHECK(decoder.Output().size() == count);
    KRM_FUZZ_CHECK(decoder.Output() == direct);
    krm::TVLCCCompress encoder;
    for (const std::uint8_t byte : decoder.Output()) encoder.AddByte(byte);
    encoder.Compress();
    KRM_FUZZ_CHECK(encoder.Output() == stream);
  }

  const krm::test::ReferenceResult want = krm::test::ReferenceDecode(stream, count);
  KRM_FUZZ_CHECK(static_cast<int>(error.kind) == want.kind);
  if (ok) {
    KRM_FUZZ_CHECK(decoder.Output() == want.bytes);
  } else {
    KRM_FUZZ_CHECK(error.byteOffset * 8 + static_cast<std::size_t>(error.bit) == want.bitPosition);
    KRM_FUZZ_CHECK(error.decoded == want.bytes.size());
    KRM_FUZZ_CHECK(decoder.Output() == want.bytes);
    KRM_FUZZ_CHECK(std::equal(want.bytes.begin(), want.bytes.end(), direct.begin()));
  }

  if (!ok) {
    KRM_FUZZ_CHECK(error.kind != krm::DecodeError::Kind::kNone);
    KRM_FUZZ_CHECK(error.byteOffset <= stream.size());
    KRM_FUZZ_CHECK(error.bit >= 0 && error.bit <= 7);
    KRM_FUZZ_CHECK(error.decoded < count || error.kind == krm::DecodeError::Kind::kFillBits ||
                   error.kind == krm::DecodeError::Kind::kLeftOver);
    KRM_FUZZ_CHECK(error.decoded == directError.decoded);
    KRM_FUZZ_CHECK(error.byteOffset == directError.byteOffset);
  }
  return 0;
}
