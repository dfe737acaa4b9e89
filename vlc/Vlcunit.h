// TVLCCCompress: turns bytes into the code stream. Every byte becomes the codes
// of its high nibble, then its low nibble, packed most significant bit first;
// a last partial byte is filled with zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "vlc/NibbleCode.h"

namespace krm {

using ByteBuffer = std::vector<std::uint8_t>;

// The encoding loop of TVLCCCompress, run a block at a time: where it is in
// the input, and the bits that do not yet fill a byte. What Compress and
// WriteTo make the stream with.
class StreamEncoder {
 public:
  // The room with which Fill always gets on: a group of four bytes takes 8
  // bytes of it, the stream's end 16.
  static constexpr std::size_t kMinRoom = 16;

  StreamEncoder(const std::uint8_t* data, std::size_t n) : in_(data), left_(n) {}
  // Encodes what fits into out[0, room) and returns how many bytes it
  // completed there; Done() once the stream is whole, its last byte
  // included. Stores go no further than out + room. When it stops short of
  // the end, the caller hands the completed bytes on and calls again with
  // more room; with kMinRoom or more, every call gets on.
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
  // The block in which WriteTo builds a stream that Compress asked for.
  static constexpr std::size_t kWriteBlock = 32 * 1024;

  TVLCCCompress() = default;
  ~TVLCCCompress();
  TVLCCCompress(const TVLCCCompress&) = delete;
  TVLCCCompress& operator=(const TVLCCCompress&) = delete;

  // Keeps its own copy, so the caller may discard its data once fed.
  void AddByte(std::uint8_t byte) { InBuffer.push_back(byte); }
  // The same as AddByte for each byte that bytes holds, in order; they become
  // the compressor's own without a copy when nothing was fed before them.
  // Krmpack feeds its image so: one AddByte per byte costs ten times the
  // encoding.
  void AddBytes(ByteBuffer&& bytes);
  // Asks for one complete code stream of every byte fed so far, which starts
  // on a byte boundary, behind what the output holds. Table-driven, whole
  // words at a time; the tables come from LookupCode at compile time. The
  // stream is made when it is written: WriteTo builds it straight into its
  // stream a block at a time, so that it is never held whole. Only a second
  // Compress makes the stream asked for before it, into OutBuffer.
  void Compress();
  // Writes the whole output at the stream's current position: what OutBuffer
  // holds, then the stream that the last Compress asked for, built in a block
  // of kWriteBlock bytes and written each time the block is full. False as
  // soon as a write fails. Stream is anything with
  // bool Write(const void*, std::size_t).
  template <class Stream>
  bool WriteTo(Stream& stream) const {
    return WriteBlocks([](void* to, const std::uint8_t* data,
                          std::size_t n) { return static_cast<Stream*>(to)->Write(data, n); },
                       &stream);
  }
  // Empties the input and the output.
  void Clear();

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
  using BlockSink = bool (*)(void* to, const std::uint8_t* data, std::size_t n);
  bool WriteBlocks(BlockSink sink, void* to) const;
  // Appends the stream asked for and not yet made to OutBuffer.
  void MakePending();

  ByteBuffer InBuffer;
  ByteBuffer OutBuffer;
  // The stream that Compress asked for and that is not in OutBuffer yet: that
  // of InBuffer's first pending_ bytes.
  std::optional<std::size_t> pending_;
};

}  // namespace krm
