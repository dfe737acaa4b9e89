// The container reader on any bytes, as a whole container file. No crash and
// no read outside the data; a rejected container names its first fault; an
// accepted one has a good header, a full image and a signature block that
// matches bank 0, and is exactly the container that the packer must make of
// that image (the tests' reference container, worked out independently), so
// no malformed container can pass.
#include <cstddef>
#include <cstdint>

#include "common/Container.h"
#include "fuzz/FuzzCheck.h"
#include "reader/test/ReaderCases.h"
#include "tests/TestSupport.h"
#include "unpack/ContainerReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const krm::test::Bytes file(data, data + size);
  const krm::ContainerContents c = krm::test::ReadContainer(file);

  if (!c.Valid()) {
    const krmr_fault& f = c.fault;
    KRM_FUZZ_CHECK(f.kind != KRMR_FAULT_NONE);
    KRM_FUZZ_CHECK(f.offset <= size);
    // A fault of the code stream lies in it, and stops the image short but
    // for fill bits and bytes after the last code, which follow a whole image.
    const bool afterImage = f.kind == KRMR_FAULT_FILL_BIT || f.kind == KRMR_FAULT_LEFT_OVER;
    KRM_FUZZ_CHECK(!krm::InStream(f) || (c.headerOk && f.offset >= krm::kHeaderSize && f.bit < 8 &&
                                         afterImage == (f.image_offset == krm::kImageSize)));
    // A signature block that differs is the verdict as soon as bank 0 ends,
    // whatever the stream after it holds: the image may stop short.
    KRM_FUZZ_CHECK(f.kind != KRMR_FAULT_SIGNATURE ||
                   (!c.signatureOk && c.image.size() >= krm::kBankSize &&
                    f.image_offset == krm::kSignatureOffset + f.block &&
                    f.block < krm::kSignatureSize && f.found != f.expected));
    return 0;
  }
  KRM_FUZZ_CHECK(c.headerOk && c.decoded && c.signatureOk);
  KRM_FUZZ_CHECK(c.image.size() == krm::kImageSize);
  KRM_FUZZ_CHECK(krm::BlockOf(krm::ComputeSignature(c.image.data())) == c.stored);

  KRM_FUZZ_CHECK(krm::test::ReferenceContainer(c.image) == file);
  return 0;
}
