// The reader library on any bytes, fed in pieces and given room of sizes
// drawn from the input, against an independent reading (test::Oracle: the
// reference decoder and zlib): the same image bytes, the same verdict, the
// same fault in the same place, and the same CRC-32s as far as the image is
// whole (bank 0, then all); every state a call leaves is one that resumes.
// The first input byte steers: bit 0 set puts the 256-byte header before the
// rest, so that the fuzzer works on the code stream; bit 6 set gives a NULL
// room (the bytes discarded, only counted); the other bits seed the sizes.
// Built against the fast build (fuzz_reader) and the small one
// (fuzz_reader_small).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>

#include "fuzz/FuzzCheck.h"
#include "krm_reader.h"
#include "test/ReaderCases.h"

using krm::test::SameFault;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const krm::test::ContainerHeader& header = krm::test::Header();
  krm::test::Bytes file;
  if ((data[0] & 1) != 0) file.assign(header.begin(), header.end());
  file.insert(file.end(), data + 1, data + size);
  const krm::test::Reading want = krm::test::Oracle(file);
  const bool valid = want.fault.kind == KRMR_FAULT_NONE;

  // Sizes up to 16, 256, 4,096 or 65,536, by the seed (the unit tests go
  // byte by byte).
  std::minstd_rand rng(data[0] | static_cast<unsigned>(size) << 8);
  const std::size_t most = std::size_t{16} << (4 * ((data[0] >> 1) % 4));
  auto draw = [&] { return static_cast<std::size_t>(rng() % most) + ((data[0] & 0x80) ? 0 : 1); };
  const bool discard = (data[0] & 0x40) != 0;
  krmr_reader r;
  krmr_init(&r);
  krm::test::Bytes image;
  std::size_t delivered = 0;
  krm::test::Bytes room(most + 1);
  std::size_t at = 0;
  krmr_status s = KRMR_NEED_INPUT;
  for (int idle = 0; idle < 10000;) {
    std::size_t bite = std::min(draw(), file.size() - at);
    if (at == file.size()) {
      s = krmr_finish(&r);
      if (s != KRMR_NEED_ROOM) break;
      bite = 0;
    }
    const std::size_t roomSize = draw();
    std::size_t used = 0, made = 0;
    s = krmr_feed(&r, file.data() + at, bite, &used, discard ? nullptr : room.data(), roomSize,
                  &made);
    KRM_FUZZ_CHECK(used <= bite && made <= roomSize);
    KRM_FUZZ_CHECK(s != KRMR_NEED_INPUT || used == bite);
    KRM_FUZZ_CHECK(krmr_resumable(&r) == 1);
    at += used;
    delivered += made;
    if (!discard) {
      image.insert(image.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(made));
    }
    if (s == KRMR_FAULT) break;
    idle = used == 0 && made == 0 ? idle + 1 : 0;
  }
  // Sizes of 0 again and again (bit 7 set) may stop the reading short:
  // nothing to compare then.
  if (at < file.size() && s != KRMR_FAULT) return 0;
  if (s == KRMR_FAULT) s = krmr_finish(&r);

  KRM_FUZZ_CHECK(SameFault(krmr_fault_of(&r), want.fault));
  KRM_FUZZ_CHECK((s == KRMR_VALID) == valid);
  KRM_FUZZ_CHECK(delivered == want.image.size() && krmr_image_bytes(&r) == delivered);
  KRM_FUZZ_CHECK(discard || image == want.image);
  if (delivered >= krm::test::kBankSize) {
    KRM_FUZZ_CHECK(krmr_crc32(&r, KRMR_CRC_BANK0) ==
                   krm::test::Crc(want.image.data(), krm::test::kBankSize));
  }
  if (delivered == krm::test::kImageSize) {
    KRM_FUZZ_CHECK(krmr_crc32(&r, KRMR_CRC_IMAGE) == want.crcImage);
    KRM_FUZZ_CHECK(krmr_crc32(&r, KRMR_CRC_BANK0) == want.crcBank0);
    KRM_FUZZ_CHECK(krmr_crc32(&r, KRMR_CRC_BANK1) == want.crcBank1);
  }
  return 0;
}
