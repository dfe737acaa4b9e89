// TVLCCCompress: turns bytes into the code stream. Every byte becomes the codes
// of its high nibble, then its low nibble, packed most significant bit first;
// a last partial byte is filled with zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vlc/NibbleCode.h"

namespace krm {

using ByteBuffer = std::vector<std::uint8_t>;

// The encoding loop of TVLCCCompress, run a block at a time: where it is in
// the input, and the bits that do not yet fill a byte. Internal to
// TVLCCCompress; in the header only for its template CompressTo.
class StreamEncoder {
 public:
  StreamEncoder(const std::uint8_t* data, std::size_t n) : in_(data), left_(n) {}
  // Encodes what fits into out[0, room) and returns how many bytes it
  // completed there; Done() once the stream is whole, its last byte
  // included. Takes no input while room is below 16 bytes, so the caller
  // hands the completed bytes on and calls again with more room.
  std::size_t Fill(std::uint8_t* out, std::size_t room);
  bool Done() const { return done_; }

 private:
  const std::uint8_t* in_;
  std::size_t left_;
  std::uint64_t bits_ = 0;  // 0 to 7 pending bits at the top, zeros below
  std::uint32_t count_ = 0;
  bool done_ = false;
};

class TVLCCCompress {
 public:
  // The least room CompressTo's block must have.
  static constexpr std::size_t kMinBlock = 16;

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
  // Encodes the n bytes at data as one whole code stream, the same bytes
  // that feeding them and calling Compress would give, with no copy of the
  // input and no buffer for the whole stream: the stream is built in block
  // (at least kMinBlock bytes), after the first `used` bytes that block holds
  // already (a header, say), and the block goes to stream.Write each time it
  // is full, and once more at the end with what is left. False as soon as a
  // write fails. Stream is anything with bool Write(const void*, std::size_t).
  template <class Stream>
  static bool CompressTo(const std::uint8_t* data, std::size_t n, std::span<std::uint8_t> block,
                         std::size_t used, Stream& stream) {
    StreamEncoder encoder(data, n);
    for (;;) {
      used += encoder.Fill(block.data() + used, block.size() - used);
      if (encoder.Done()) return used == 0 || stream.Write(block.data(), used);
      if (!stream.Write(block.data(), used)) return false;
      used = 0;
    }
  }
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
