#include "vlc/Vlcdecode.h"

#include <bit>

#include "vlc/DecodeTables.h"
#include "vlc/SplitDecode.h"

namespace krm {

namespace {

using detail::BitReader;
using detail::kLengthBits;
using detail::kLengthTable;
using detail::kNibbleTable;
using detail::kPairBits;
using detail::kPairTable;
using detail::kSplitMinBytes;
using detail::SplitRound;
using detail::Top;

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
  return detail::DecodeIntoCounting(stream, size, out, count, error, nullptr);
}

bool detail::DecodeIntoCounting(const std::uint8_t* stream, std::size_t size, std::uint8_t* out,
                                std::size_t count, DecodeError& error, DecodeSplitCounts* splits) {
  error = DecodeError{};
  BitReader splitReader;
  std::size_t splitDone = 0;

  // Long streams: two chains at once, as long as each round takes the second
  // chain's bytes; what is left, or everything after a round that did not,
  // goes through the single chain below.
  while (count - splitDone >= kSplitMinBytes && size - splitReader.pos >= kSplitMinBytes / 4 &&
         SplitRound(stream, size, out, count, splitReader, splitDone, splits)) {
  }
  // The single chain goes on in copies whose address is never taken. The
  // rounds were handed the addresses of splitReader and splitDone, and a
  // byte store through out may alias anything whose address escaped, so a
  // compiler may keep those two in memory through the loops below (clang
  // stores them back as it goes).
  BitReader reader = splitReader;
  std::size_t done = splitDone;

  // Main part: three bytes of at most 16 bits each per 8-byte refill.
  while (size - reader.pos >= 8 && count - done >= 3) {
    reader.Refill(stream);
    for (int k = 0; k < 3; ++k) {
      const std::uint16_t pair = kPairTable[Top(reader.window, kPairBits)];
      if (pair != 0) {
        out[done++] = static_cast<std::uint8_t>(pair);
        reader.Skip(kLengthTable[Top(reader.window, kLengthBits)]);
        continue;
      }
      // No entry: a dead pattern stands where the high nibble's code or,
      // after it, the low nibble's code should start. At least 16 valid bits
      // are left here, so the pattern is made of real stream bits.
      const std::uint8_t high = kNibbleTable[Top(reader.window, 8)];
      if (high != 0) reader.Skip(high >> 4);
      return Dead(error, reader.Bit(), reader.window, done);
    }
  }

  // The last stream bytes: loaded one at a time, so that the window holds
  // only stream bits and zeros below them, and decoded a nibble at a time.
  reader.KeepValidOnly();
  bool highHalf = true;
  std::uint8_t byte = 0;
  while (done < count) {
    reader.RefillByBytes(stream, size);
    const std::size_t at = reader.Bit();
    const std::uint8_t entry = kNibbleTable[Top(reader.window, 8)];
    const unsigned length = entry >> 4u;
    if (entry == 0 || length > reader.avail) {
      if (reader.avail >= 8) return Dead(error, at, reader.window, done);
      // Fewer than 8 bits are left. Zeros could be fill bits: the stream
      // stops short; anything else is the beginning of a code cut off.
      return Fail(error,
                  reader.window == 0 ? DecodeError::Kind::kEndBeforeCount
                                     : DecodeError::Kind::kEndInsideCode,
                  at, done);
    }
    reader.Skip(length);
    if (highHalf) {
      byte = static_cast<std::uint8_t>((entry & 0x0F) << 4);
    } else {
      out[done++] = static_cast<std::uint8_t>(byte | (entry & 0x0F));
    }
    highHalf = !highHalf;
  }

  // After the last code: the rest of its byte are fill bits of 0, and that
  // byte is the stream's last.
  reader.RefillByBytes(stream, size);
  const std::size_t end = reader.Bit();
  const std::size_t streamBytes = (end + 7) / 8;
  const unsigned fill = static_cast<unsigned>(streamBytes * 8 - end);
  if (fill != 0 && (reader.window >> (64 - fill)) != 0) {
    return Fail(error, DecodeError::Kind::kFillBits,
                end + static_cast<unsigned>(std::countl_zero(reader.window)), done);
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
