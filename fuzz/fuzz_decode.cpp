// The reader library on any code stream, against the tests' reference
// decoder. The first two bytes give the count of image bytes the stream
// stands for, the rest is the stream, which ends a container: the reader
// takes it after the header and the code stream of the image's first bytes
// (test::ReadTail), whole and a byte at a time into a room of one byte.
// Whatever the input: no crash, no read outside the stream; the fault, field
// by field (its kind, its container offset and bit, the image bytes before
// it, the 8 bits of a dead pattern), and the bytes delivered before it are
// those of the reference decoder, which reads one code at a time, bit by bit,
// from the codes written out as text; and a stream that is accepted is
// exactly the one that the reference encoder makes of the bytes delivered,
// so no malformed stream can pass.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "krm_reader.h"
#include "test/ReaderCases.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = static_cast<std::size_t>(data[0]) << 8 | data[1];
  // The stream in a buffer of its own size, so that ASan sees any read past it.
  const std::vector<std::uint8_t> stream(data + 2, data + size);

  const krm::test::StreamPlace place = krm::test::TailPlace(count);
  const krm::test::ReferenceResult want = krm::test::ReferenceDecode(stream, count, place);
  for (const std::size_t bite : {SIZE_MAX, std::size_t{1}}) {
    const krm::test::TailReading got = krm::test::ReadTail(stream, count, bite, bite);
    KRM_FUZZ_CHECK(krm::test::SameFault(got.fault, want.fault));
    KRM_FUZZ_CHECK(got.bytes == want.bytes);
  }

  if (want.fault.kind == KRMR_FAULT_NONE) {
    KRM_FUZZ_CHECK(want.bytes.size() == count);
    KRM_FUZZ_CHECK(krm::test::ReferenceEncode(want.bytes) == stream);
  } else {
    // A fault of the stream, inside it; all bytes decoded only when the
    // fault comes after the last code.
    const krmr_fault& f = want.fault;
    KRM_FUZZ_CHECK(f.kind >= KRMR_FAULT_DEAD_PATTERN && f.kind <= KRMR_FAULT_LEFT_OVER);
    KRM_FUZZ_CHECK(f.offset >= place.offset && f.offset <= place.offset + stream.size());
    KRM_FUZZ_CHECK(f.bit <= 7);
    KRM_FUZZ_CHECK(f.image_offset == place.image + want.bytes.size());
    KRM_FUZZ_CHECK(want.bytes.size() < count || f.kind == KRMR_FAULT_FILL_BIT ||
                   f.kind == KRMR_FAULT_LEFT_OVER);
  }
  return 0;
}
