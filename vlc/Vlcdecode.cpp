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
using detail::LoadBigEndian;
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
