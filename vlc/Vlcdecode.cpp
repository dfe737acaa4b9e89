#include "vlc/Vlcdecode.h"

#include <array>
#include <bit>
#include <cstring>

#include "vlc/NibbleCode.h"

namespace krm {

namespace {

// For the next 8 bits at a code boundary: the nibble in the low 4 bits and the
// length of its code in the high 4, or 0 when the 8 bits start no code. Built
// from the one code table, so it cannot drift from the encoder.
constexpr std::array<std::uint8_t, 256> MakeNibbleTable() {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t entry = 0; entry < kNibbleValues.size(); ++entry) {
    const unsigned length = kCodeLengths[entry];
    const unsigned first = static_cast<unsigned>(kCodeValues[entry]) << (8 - length);
    for (unsigned rest = 0; rest < (1u << (8 - length)); ++rest) {
      // A second code under the same 8 bits would mean the code is not
      // prefix-free; failing here stops the build.
      if (table[first | rest] != 0) throw "the nibble code is not prefix-free";
      table[first | rest] = static_cast<std::uint8_t>(kNibbleValues[entry] | (length << 4));
    }
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kNibbleTable = MakeNibbleTable();

constexpr int CountDeadPatterns() {
  int dead = 0;
  for (const std::uint8_t entry : kNibbleTable) dead += entry == 0 ? 1 : 0;
  return dead;
}
// 251/256 of the code space is used: the patterns 0x00 to 0x04 start no code.
static_assert(CountDeadPatterns() == 5 && kNibbleTable[0x04] == 0 && kNibbleTable[0x05] != 0);

// For the next 16 bits at a byte boundary: the whole byte in the low 8 bits
// and the total length of its two codes above them, or 0 when a dead pattern
// stands where the high or the low nibble's code should start. One look-up
// per byte; 128 KiB, built at compile time.
inline constexpr unsigned kPairBits = 16;

constexpr std::array<std::uint16_t, 1u << kPairBits> MakePairTable() {
  std::array<std::uint16_t, 1u << kPairBits> table{};
  constexpr unsigned kMask = (1u << kPairBits) - 1;
  for (unsigned bits = 0; bits <= kMask; ++bits) {
    const unsigned high = kNibbleTable[bits >> (kPairBits - 8)];
    if (high == 0) continue;
    const unsigned rest = (bits << (high >> 4)) & kMask;
    const unsigned low = kNibbleTable[rest >> (kPairBits - 8)];
    const unsigned length = (high >> 4) + (low >> 4);
    if (low == 0 || length > kPairBits) continue;
    table[bits] = static_cast<std::uint16_t>(((high & 0x0F) << 4) | (low & 0x0F) | (length << 8));
  }
  return table;
}

constexpr std::array<std::uint16_t, 1u << kPairBits> kPairTable = MakePairTable();

// The total length of a byte's two codes depends on its first 14 bits only:
// past the high nibble's code (at most 8 bits), 6 bits tell the low nibble's
// length. A table of lengths on 14 bits (16 KiB) stays in the first-level
// cache, where the 128 KiB pair table does not; decoding is a chain of
// look-up, shift, next look-up, so the length comes from here and the byte
// from the pair table, off that chain.
inline constexpr unsigned kLengthBits = 14;

constexpr std::array<std::uint8_t, 1u << kLengthBits> MakeLengthTable() {
  std::array<std::uint8_t, 1u << kLengthBits> table{};
  for (unsigned bits = 0; bits < (1u << kPairBits); ++bits) {
    const unsigned length = kPairTable[bits] >> 8;
    if (length == 0) continue;
    std::uint8_t& slot = table[bits >> (kPairBits - kLengthBits)];
    // Two lengths under the same 14 bits would break the claim above;
    // failing here stops the build.
    if (slot != 0 && slot != length) throw "a byte's length needs more than 14 bits";
    slot = static_cast<std::uint8_t>(length);
  }
  return table;
}

constexpr std::array<std::uint8_t, 1u << kLengthBits> kLengthTable = MakeLengthTable();

// Eight stream bytes, the first in the most significant position.
inline std::uint64_t LoadBigEndian(const std::uint8_t* p) {
  // Copied out first, so that the compiler sees one 8-byte load.
  std::array<std::uint8_t, 8> bytes;
  std::memcpy(bytes.data(), p, bytes.size());
  std::uint64_t value = 0;
  for (const std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

// The top n bits of the window, as a table index.
inline std::size_t Top(std::uint64_t window, unsigned n) {
  return static_cast<std::size_t>(window >> (64 - n));
}

bool Fail(DecodeError& error, DecodeError::Kind kind, std::size_t bitPosition,
          std::size_t decoded) {
  error.kind = kind;
  error.byteOffset = bitPosition / 8;
  error.bit = static_cast<int>(bitPosition % 8);
  error.decoded = decoded;
  return false;
}

bool Dead(DecodeError& error, std::size_t bitPosition, std::uint64_t window, std::size_t decoded) {
  error.pattern = static_cast<std::uint8_t>(window >> 56);
  return Fail(error, DecodeError::Kind::kDeadPattern, bitPosition, decoded);
}

}  // namespace

bool TVLCCDecompress::DecodeInto(const std::uint8_t* stream, std::size_t size, std::uint8_t* out,
                                 std::size_t count, DecodeError& error) {
  error = DecodeError{};
  // The next stream bits sit at the top of window; the top `avail` of them are
  // valid. pos is the next stream byte not yet loaded, so the code boundary
  // lies at bit pos * 8 - avail of the stream.
  std::uint64_t window = 0;
  unsigned avail = 0;
  std::size_t pos = 0;
  std::size_t done = 0;

  // Main part: one 8-byte load refills the window to 56..63 bits, enough for
  // three bytes of at most 16 bits each. Bits below the valid ones are the
  // stream's own next bits, so or-ing the next load over them is harmless.
  while (size - pos >= 8 && count - done >= 3) {
    window |= LoadBigEndian(stream + pos) >> avail;
    pos += (63 - avail) >> 3;
    avail |= 56;
    for (int k = 0; k < 3; ++k) {
      const std::uint16_t pair = kPairTable[Top(window, kPairBits)];
      if (pair != 0) {
        out[done++] = static_cast<std::uint8_t>(pair);
        const unsigned length = kLengthTable[Top(window, kLengthBits)];
        window <<= length;
        avail -= length;
        continue;
      }
      // No entry: a dead pattern stands where the high nibble's code or,
      // after it, the low nibble's code should start. At least 16 valid bits
      // are left here, so the pattern is made of real stream bits.
      const std::uint8_t high = kNibbleTable[Top(window, 8)];
      if (high != 0) {
        window <<= high >> 4;
        avail -= high >> 4;
      }
      return Dead(error, pos * 8 - avail, window, done);
    }
  }

  // The last stream bytes: loaded one at a time, so that the window holds
  // only stream bits and zeros below them, and decoded a nibble at a time.
  window = avail == 0 ? 0 : window & (~std::uint64_t{0} << (64 - avail));
  auto refill = [&] {
    while (avail <= 56 && pos < size) {
      window |= static_cast<std::uint64_t>(stream[pos++]) << (56 - avail);
      avail += 8;
    }
  };
  bool highHalf = true;
  std::uint8_t byte = 0;
  while (done < count) {
    refill();
    const std::size_t at = pos * 8 - avail;
    const std::uint8_t entry = kNibbleTable[Top(window, 8)];
    const unsigned length = entry >> 4u;
    if (entry == 0 || length > avail) {
      if (avail >= 8) return Dead(error, at, window, done);
      // Fewer than 8 bits are left. Zeros could be fill bits: the stream
      // stops short; anything else is the beginning of a code cut off.
      return Fail(
          error,
          window == 0 ? DecodeError::Kind::kEndBeforeCount : DecodeError::Kind::kEndInsideCode, at,
          done);
    }
    window <<= length;
    avail -= length;
    if (highHalf) {
      byte = static_cast<std::uint8_t>((entry & 0x0F) << 4);
    } else {
      out[done++] = static_cast<std::uint8_t>(byte | (entry & 0x0F));
    }
    highHalf = !highHalf;
  }

  // After the last code: the rest of its byte are fill bits of 0, and that
  // byte is the stream's last.
  refill();
  const std::size_t end = pos * 8 - avail;
  const std::size_t streamBytes = (end + 7) / 8;
  const unsigned fill = static_cast<unsigned>(streamBytes * 8 - end);
  if (fill != 0 && (window >> (64 - fill)) != 0) {
    return Fail(error, DecodeError::Kind::kFillBits,
                end + static_cast<unsigned>(std::countl_zero(window)), done);
  }
  if (size > streamBytes) {
    return Fail(error, DecodeError::Kind::kLeftOver, streamBytes * 8, done);
  }
  return true;
}

bool TVLCCDecompress::Decompress(const std::uint8_t* stream, std::size_t size, std::size_t count,
                                 DecodeError& error) {
  OutBuffer.assign(count, 0);
  const bool ok = DecodeInto(stream, size, OutBuffer.data(), count, error);
  if (!ok) OutBuffer.resize(error.decoded);
  return ok;
}

}  // namespace krm
