// TVLCCDecompress: turns a code stream back into bytes, the exact inverse of
// TVLCCCompress. The stream carries no count, so the caller says how many bytes
// to read; everything after the last code must be fill bits of 0 in the last
// byte, and nothing else may follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace krm {

// What was wrong with a code stream, and where. Offsets count from the first
// byte of the stream; bits count from the most significant bit of a byte (0)
// to the least (7).
struct DecodeError {
  enum class Kind {
    kNone,
    kDeadPattern,     // at a code boundary, 8 bits that start no code
    kEndInsideCode,   // the stream ends with the first bits of a code
    kEndBeforeCount,  // the stream ends at a code boundary before the count
    kFillBits,        // a bit after the last code is 1
    kLeftOver,        // whole bytes follow the byte that holds the last code
  };
  Kind kind = Kind::kNone;
  std::size_t byteOffset = 0;  // where the fault starts
  int bit = 0;
  std::uint8_t pattern = 0;  // kDeadPattern: the 8 bits found there
  std::size_t decoded = 0;   // whole bytes decoded before the fault
};

class TVLCCDecompress {
 public:
  TVLCCDecompress() = default;
  TVLCCDecompress(const TVLCCDecompress&) = delete;
  TVLCCDecompress& operator=(const TVLCCDecompress&) = delete;

  // Decodes exactly count bytes from the stream into the output, which is
  // replaced. On a fault returns false with error filled in; the output then
  // holds the bytes decoded before it.
  bool Decompress(const std::uint8_t* stream, std::size_t size, std::size_t count,
                  DecodeError& error);

  const std::vector<std::uint8_t>& Output() const { return OutBuffer; }
  std::vector<std::uint8_t>& Output() { return OutBuffer; }

  // The same job into a caller's buffer of count bytes: no allocation.
  static bool DecodeInto(const std::uint8_t* stream, std::size_t size, std::uint8_t* out,
                         std::size_t count, DecodeError& error);

 private:
  std::vector<std::uint8_t> OutBuffer;
};

}  // namespace krm
