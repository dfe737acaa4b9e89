// The decoder on any bytes. The first two bytes give the count of bytes to
// decode, the rest is the code stream. Whatever the input: no crash, no read
// outside the stream; a fault is reported inside the stream with fewer bytes
// decoded than asked; a stream that is accepted is exactly the one that the
// encoder makes of the decoded bytes, so no malformed stream can pass; and
// the bytes decoded, the place of a dead pattern and the count of bytes before
// a fault are those of a plain decoder that reads one code at a time, bit by
// bit, whatever shortcuts the decoder takes on long streams.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "vlc/NibbleCode.h"
#include "vlc/Vlcdecode.h"
#include "vlc/Vlcunit.h"

namespace {

struct Plain {
  std::vector<std::uint8_t> bytes;  // whole bytes decoded
  bool dead = false;                // stopped on a dead pattern ...
  std::size_t deadBit = 0;          // ... at this bit of the stream
  bool ended = false;               // stopped where the stream ran out
};

// One code at a time from the nibble code table, bit by bit. Not traced for
// coverage: it is the oracle, not the code under test.
__attribute__((no_sanitize("coverage"))) Plain PlainDecode(const std::vector<std::uint8_t>& s,
                                                           std::size_t count) {
  // nibble + 1 for each (length, value) that is a code; 0 for none.
  static const auto kCode = [] {
    std::array<std::array<std::uint8_t, 256>, 9> code{};
    for (std::size_t e = 0; e < krm::kNibbleValues.size(); ++e) {
      code[krm::kCodeLengths[e]][krm::kCodeValues[e]] =
          static_cast<std::uint8_t>(krm::kNibbleValues[e] + 1);
    }
    return code;
  }();
  const std::size_t total = s.size() * 8;
  auto bitAt = [&s](std::size_t b) { return (s[b / 8] >> (7 - b % 8)) & 1; };
  Plain p;
  std::size_t bit = 0;
  int high = -1;
  while (p.bytes.size() < count) {
    if (total - bit >= 8) {
      unsigned top = 0;
      for (std::size_t i = 0; i < 8; ++i) top = top << 1 | static_cast<unsigned>(bitAt(bit + i));
      if (top <= 0x04) {
        p.dead = true;
        p.deadBit = bit;
        return p;
      }
    }
    unsigned value = 0;
    int nibble = -1;
    for (std::size_t length = 1; length <= 8 && bit + length <= total; ++length) {
      value = value << 1 | static_cast<unsigned>(bitAt(bit + length - 1));
      if (kCode[length][value] != 0) {
        nibble = kCode[length][value] - 1;
        bit += length;
        break;
      }
    }
    if (nibble < 0) {
      p.ended = true;
      return p;
    }
    if (high < 0) {
      high = nibble;
    } else {
      p.bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  return p;
}

}  // namespace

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

  using Kind = krm::DecodeError::Kind;
  const Plain plain = PlainDecode(stream, count);
  if (plain.dead) {
    KRM_FUZZ_CHECK(error.kind == Kind::kDeadPattern);
    KRM_FUZZ_CHECK(error.byteOffset * 8 + static_cast<std::size_t>(error.bit) == plain.deadBit);
  } else if (plain.ended) {
    KRM_FUZZ_CHECK(error.kind == Kind::kEndInsideCode || error.kind == Kind::kEndBeforeCount);
  } else {
    KRM_FUZZ_CHECK(error.kind == Kind::kNone || error.kind == Kind::kFillBits ||
                   error.kind == Kind::kLeftOver);
  }
  if (ok) {
    KRM_FUZZ_CHECK(decoder.Output() == plain.bytes);
  } else {
    KRM_FUZZ_CHECK(error.decoded == plain.bytes.size() || !(plain.dead || plain.ended));
    KRM_FUZZ_CHECK(std::equal(plain.bytes.begin(), plain.bytes.end(), direct.begin()));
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
