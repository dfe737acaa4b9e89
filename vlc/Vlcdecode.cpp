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
  // Where no byte starts, a length of 1: the decoder that owns the stream
  // never reads these (the pair table says "no byte" first), and the
  // speculative one, which reads them while it is still out of step with the
  // codes, then moves on by a bit instead of standing still.
  for (std::uint8_t& slot : table) {
    if (slot == 0) slot = 1;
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

// The reverse: eight bytes out, the most significant first.
inline void StoreBigEndian(std::uint8_t* p, std::uint64_t value) {
  std::array<std::uint8_t, 8> bytes;
  for (std::size_t i = bytes.size(); i-- > 0; value >>= 8)
    bytes[i] = static_cast<std::uint8_t>(value);
  std::memcpy(p, bytes.data(), bytes.size());
}

// The top n bits of the window, as a table index.
inline std::size_t Top(std::uint64_t window, unsigned n) {
  return static_cast<std::size_t>(window >> (64 - n));
}

// The length of each nibble's code, by nibble value.
constexpr std::array<std::uint8_t, 16> MakeCodeLengthOfNibble() {
  std::array<std::uint8_t, 16> table{};
  for (std::size_t entry = 0; entry < kNibbleValues.size(); ++entry) {
    table[kNibbleValues[entry]] = kCodeLengths[entry];
  }
  return table;
}

constexpr std::array<std::uint8_t, 16> kCodeLengthOfNibble = MakeCodeLengthOfNibble();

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

  // Tops the window up to 56..63 valid bits; needs 8 stream bytes from pos.
  void Refill(const std::uint8_t* stream) {
    window |= LoadBigEndian(stream + pos) >> avail;
    pos += (63 - avail) >> 3;
    avail |= 56;
  }

  // Stands at any bit; needs 8 stream bytes from bit / 8.
  void Seek(const std::uint8_t* stream, std::size_t bit) {
    const unsigned skip = static_cast<unsigned>(bit % 8);
    window = LoadBigEndian(stream + bit / 8) << skip;
    avail = 56 - skip;
    pos = bit / 8 + 7;
  }
};

// Splitting the work between two decoding chains. One byte costs a look-up,
// then a shift by the length it gives, then the next look-up: a chain of
// dependent steps whose latency, not the work, sets the speed. A second chain
// started in the middle of the stream runs beside the first, and the CPU
// overlaps the two.
//
// The second chain cannot know where a code starts there, nor whether a code
// is a high or a low nibble, so it starts at an arbitrary bit and decodes
// what it finds. A prefix code falls into step with the true code boundaries
// within a few codes. When the first chain arrives, it looks for a code
// boundary that the second chain also passed through: a byte start of both
// (in step), or a byte start of the second chain in the middle of one of the
// first chain's bytes (a nibble out of step, put right by joining the halves
// of neighbouring bytes). From that boundary on, both read the same codes, so
// the second chain's bytes are the stream's bytes. If it finds none, or the
// second chain met a dead pattern after that boundary, the second chain's
// work is dropped and the first goes on alone: only the first chain reports
// faults, from the same place as a decoder that never split.

// Rounds split only when this many bytes are left.
inline constexpr std::size_t kSplitMinBytes = 1024;
// The second chain's first byte starts, kept to be matched.
inline constexpr std::size_t kRecordedStarts = 32;

// One split: reader and done are the first chain's state, at a byte start.
// Returns whether the second chain's bytes were taken; either way reader and
// done stay a valid state for going on.
bool SplitRound(const std::uint8_t* stream, std::size_t size, std::uint8_t* out, std::size_t count,
                BitReader& reader, std::size_t& done, DecodeSplitCounts* counts) {
  BitReader a = reader;
  std::size_t doneA = done;
  // The second chain starts 2/5 of the way through the bits left, so that the
  // first usually reaches it before it has used up its half of the output.
  const std::size_t startBit = a.Bit();
  const std::size_t splitBit = startBit + (size * 8 - startBit) / 5 * 2;
  const std::size_t half = (count - done) / 2;
  // The first chain's bytes go to out[done...], at most up to base; the
  // second chain's to out[base...], base + half at most, until they are moved
  // to their place.
  const std::size_t base = done + half;
  std::uint8_t* const outB = out + base;
  BitReader b;
  b.Seek(stream, splitBit);
  std::size_t doneB = 0;
  constexpr std::size_t kNoDead = ~std::size_t{0};
  std::size_t lastDeadB = kNoDead;  // the second chain's last byte on a dead pattern
  auto giveUp = [&] {
    reader = a;
    done = doneA;
    if (counts != nullptr) ++counts->gaveUp;
    return false;
  };

  // The second chain's first bytes, alone, their starts recorded. On a dead
  // pattern it moves on regardless: the pattern may lie before the point
  // where it falls into step; whether it does is known only at the match.
  std::array<std::size_t, kRecordedStarts> startsB;
  auto stepB = [&] {
    const std::uint16_t pair = kPairTable[Top(b.window, kPairBits)];
    if (pair == 0) lastDeadB = doneB;
    outB[doneB++] = static_cast<std::uint8_t>(pair);
    const unsigned length = kLengthTable[Top(b.window, kLengthBits)];
    b.window <<= length;
    b.avail -= length;
  };
  if (half < kRecordedStarts + 3) return giveUp();
  for (std::size_t k = 0; k < kRecordedStarts; ++k) {
    // 16 bytes kept from the end, so that any reader this round leaves
    // behind can load 8 bytes.
    if (size - b.pos < 16) return giveUp();
    b.Refill(stream);
    startsB[k] = b.Bit();
    stepB();
  }

  // Both chains, three bytes each per refill, until the first is about to
  // reach the second's start. 48 bits of margin: three bytes at most.
  // The second chain is kRecordedStarts bytes ahead, so its bound on the
  // output also keeps the first below base.
  static_assert(kRecordedStarts >= 3);
  while (size - a.pos >= 8 && size - b.pos >= 16 && doneB + 3 <= half && a.Bit() + 48 < splitBit) {
    a.Refill(stream);
    b.Refill(stream);
    for (int k = 0; k < 3; ++k) {
      const std::uint16_t pair = kPairTable[Top(a.window, kPairBits)];
      if (pair == 0) return giveUp();  // at a byte start: the caller reports it
      out[doneA++] = static_cast<std::uint8_t>(pair);
      const unsigned length = kLengthTable[Top(a.window, kLengthBits)];
      a.window <<= length;
      a.avail -= length;
      stepB();
    }
  }

  // The first chain alone, a byte at a time, until one of its code
  // boundaries is one of the second chain's recorded byte starts.
  std::size_t k = 0;
  for (;;) {
    const std::size_t at = a.Bit();
    if (at > startsB[kRecordedStarts - 1] || doneA >= base || size - a.pos < 8) return giveUp();
    a.Refill(stream);
    const std::uint16_t pair = kPairTable[Top(a.window, kPairBits)];
    if (pair == 0) return giveUp();
    while (k < kRecordedStarts && startsB[k] < at) ++k;
    if (k < kRecordedStarts && startsB[k] == at) {
      // In step: the second chain's byte k is this byte.
      if (lastDeadB != kNoDead && lastDeadB >= k) return giveUp();
      std::memmove(out + doneA, outB + k, doneB - k);
      reader = b;
      done = doneA + (doneB - k);
      if (counts != nullptr) ++counts->inStep;
      return true;
    }
    const std::size_t middle = at + (kNibbleTable[Top(a.window, 8)] >> 4);
    while (k < kRecordedStarts && startsB[k] < middle) ++k;
    const bool outOfStep = k < kRecordedStarts && startsB[k] == middle;
    if (outOfStep && lastDeadB != kNoDead && lastDeadB >= k) return giveUp();
    out[doneA++] = static_cast<std::uint8_t>(pair);
    if (outOfStep) {
      // A nibble out of step: the second chain's byte k holds the low half
      // of the byte just decoded and the high half of the next, and so on.
      // The high half of the next byte after the last joined one is the low
      // half of the second chain's last byte; its code starts that many bits
      // before where the second chain stopped.
      const std::size_t next =
          b.Bit() - kCodeLengthOfNibble[static_cast<unsigned>(outB[doneB - 1] & 0x0F)];
      // Forwards, in place, eight bytes at a time: every byte is written at
      // or below the two it is made of, after they have been read.
      std::size_t j = k;
      for (; j + 9 <= doneB; j += 8) {
        StoreBigEndian(out + doneA, (LoadBigEndian(outB + j) << 4) | (outB[j + 8] >> 4));
        doneA += 8;
      }
      for (; j + 1 < doneB; ++j) {
        out[doneA++] = static_cast<std::uint8_t>((outB[j] << 4) | (outB[j + 1] >> 4));
      }
      reader.Seek(stream, next);
      done = doneA;
      if (counts != nullptr) ++counts->outOfStep;
      return true;
    }
    const unsigned length = kLengthTable[Top(a.window, kLengthBits)];
    a.window <<= length;
    a.avail -= length;
  }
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
  return DecodeInto(stream, size, out, count, error, nullptr);
}

bool TVLCCDecompress::DecodeInto(const std::uint8_t* stream, std::size_t size, std::uint8_t* out,
                                 std::size_t count, DecodeError& error, DecodeSplitCounts* splits) {
  error = DecodeError{};
  // The next stream bits sit at the top of window; the top `avail` of them are
  // valid. pos is the next stream byte not yet loaded, so the code boundary
  // lies at bit pos * 8 - avail of the stream.
  BitReader reader;
  std::size_t done = 0;

  // Long streams: two chains at once, as long as each round takes the second
  // chain's bytes; what is left, or everything after a round that did not,
  // goes through the single chain below.
  while (count - done >= kSplitMinBytes && size - reader.pos >= kSplitMinBytes / 4 &&
         SplitRound(stream, size, out, count, reader, done, splits)) {
  }
  std::uint64_t window = reader.window;
  unsigned avail = reader.avail;
  std::size_t pos = reader.pos;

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
