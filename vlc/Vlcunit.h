// TVLCCCompress: turns bytes into the code stream. Every byte becomes the codes
// of its high nibble, then its low nibble, packed most significant bit first;
// a last partial byte is filled with zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vlc/NibbleCode.h"

namespace krm {

using ByteBuffer = std::vector<std::uint8_t>;

class TVLCCCompress {
 public:
  TVLCCCompress() = default;
  ~TVLCCCompress();
  TVLCCCompress(const TVLCCCompress&) = delete;
  TVLCCCompress& operator=(const TVLCCCompress&) = delete;

  // Keeps its own copy, so the caller may discard its data once fed.
  void AddByte(std::uint8_t byte) { InBuffer.push_back(byte); }
  // The same as AddByte for each of the n bytes at data, in order, in one
  // copy: byte by byte, every append has to reload the buffer's end, since a
  // byte store may alias it.
  void AddBytes(const std::uint8_t* data, std::size_t n) {
    InBuffer.insert(InBuffer.end(), data, data + n);
  }
  // Encodes every byte fed so far and appends one complete code stream, which
  // starts on a byte boundary, to the output. Table-driven, whole words at a
  // time; the tables come from LookupCode at compile time.
  void Compress();
  // Writes the whole output in one block at the stream's current position.
  // Stream is anything with bool Write(const void*, std::size_t).
  template <class Stream>
  bool WriteTo(Stream& stream) const {
    return OutBuffer.empty() || stream.Write(OutBuffer.data(), OutBuffer.size());
  }
  void Clear();

  const ByteBuffer& Input() const { return InBuffer; }
  const ByteBuffer& Output() const { return OutBuffer; }

  // Code value and length of a nibble, searched for in the table's stored
  // order; both untouched for a value above 15.
  static constexpr void LookupCode(std::uint8_t nibble, std::uint8_t& code, std::int32_t& length) {
    for (std::size_t entry = 0; entry < kNibbleValues.size(); ++entry) {
      if (kNibbleValues[entry] == nibble) {
        code = kCodeValues[entry];
        length = kCodeLengths[entry];
        return;
      }
    }
  }

 private:
  ByteBuffer InBuffer;
  ByteBuffer OutBuffer;
};

}  // namespace krm
