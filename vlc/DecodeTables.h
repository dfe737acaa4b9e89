// Inside the decoder: the look-up tables built at compile time from the one
// code table, and the bit reader that both decoding loops move along the
// stream. Included only by the decoder's own sources (Vlcdecode.cpp and
// SplitDecode.cpp), never by its users.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vlc/NibbleCode.h"

namespace krm::detail {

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

inline constexpr std::array<std::uint8_t, 256> kNibbleTable = MakeNibbleTable();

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

inline constexpr std::array<std::uint16_t, 1u << kPairBits> kPairTable = MakePairTable();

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
  // Where no byte starts, a length of 1: the decoder that owns the stream
  // never reads these (the pair table says "no byte" first), and the
  // speculative one, which reads them while it is still out of step with the
  // codes, then moves on by a bit instead of standing still.
  for (std::uint8_t& slot : table) {
    if (slot == 0) slot = 1;
  }
  return table;
}

inline constexpr std::array<std::uint8_t, 1u << kLengthBits> kLengthTable = MakeLengthTable();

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

// A bit reader: the next stream bits sit at the top of window, the top
// `avail` of them valid; pos is the next stream byte not yet loaded, so the
// reader stands at bit pos * 8 - avail of the stream. Bits below the valid
// ones are the stream's own next bits or zeros, so or-ing the next load over
// them is harmless.
struct BitReader {
  std::uint64_t window = 0;
  unsigned avail = 0;
  std::size_t pos = 0;

  std::size_t Bit() const { return pos * 8 - avail; }

  // Tops the window up to 56..63 valid bits, enough for three bytes of at
  // most 16 bits each, with one 8-byte load; needs 8 stream bytes from pos.
  void Refill(const std::uint8_t* stream) {
    window |= LoadBigEndian(stream + pos) >> avail;
    pos += (63 - avail) >> 3;
    avail |= 56;
  }

  // Moves on by n valid bits.
  void Skip(unsigned n) {
    window <<= n;
    avail -= n;
  }

  // Zeros below the valid bits, from where RefillByBytes takes over.
  void KeepValidOnly() { window = avail == 0 ? 0 : window & (~std::uint64_t{0} << (64 - avail)); }

  // For the last bytes of a stream of size bytes: whole bytes loaded one at
  // a time, as many as fit and the stream has, so that the window holds only
  // stream bits and zeros below them.
  void RefillByBytes(const std::uint8_t* stream, std::size_t size) {
    while (avail <= 56 && pos < size) {
      window |= static_cast<std::uint64_t>(stream[pos++]) << (56 - avail);
      avail += 8;
    }
  }

  // Stands at any bit; needs 8 stream bytes from bit / 8.
  void Seek(const std::uint8_t* stream, std::size_t bit) {
    const unsigned skip = static_cast<unsigned>(bit % 8);
    window = LoadBigEndian(stream + bit / 8) << skip;
    avail = 56 - skip;
    pos = bit / 8 + 7;
  }
};

}  // namespace krm::detail
