// SplitRound: splitting the work of a long stream between two decoding
// chains. One byte costs a look-up, then a shift by the length it gives, then
// the next look-up: a chain of dependent steps whose latency, not the work,
// sets the speed. A second chain started in the middle of the stream runs
// beside the first, and the CPU overlaps the two.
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
#include "vlc/SplitDecode.h"

#include <array>
#include <cstring>

#include "vlc/DecodeTables.h"

namespace krm::detail {

namespace {

// Eight bytes out, the most significant first: the reverse of LoadBigEndian.
inline void StoreBigEndian(std::uint8_t* p, std::uint64_t value) {
  std::array<std::uint8_t, 8> bytes;
  for (std::size_t i = bytes.size(); i-- > 0; value >>= 8)
    bytes[i] = static_cast<std::uint8_t>(value);
  std::memcpy(p, bytes.data(), bytes.size());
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

// The second chain's first byte starts, kept to be matched.
inline constexpr std::size_t kRecordedStarts = 32;

}  // namespace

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
    b.Skip(kLengthTable[Top(b.window, kLengthBits)]);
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
      a.Skip(kLengthTable[Top(a.window, kLengthBits)]);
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
    a.Skip(kLengthTable[Top(a.window, kLengthBits)]);
  }
}

}  // namespace krm::detail
