#include "vlc/Vlcunit.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "vlc/NibbleCode.h"

namespace krm {

namespace {

// ---- The byte code table ---------------------------------------------------
// Every byte value turned into its two nibble codes run together, derived at
// compile time from the nibble code table by the same search that LookupCode
// does, so the table cannot drift from it.

struct NibbleCodeEntry {
  std::uint32_t code = 0;
  std::uint32_t length = 0;  // 0: no entry
};

constexpr NibbleCodeEntry FindNibbleCode(std::uint32_t nibble) {
  for (std::size_t entry = 0; entry < kNibbleValues.size(); ++entry) {
    if (kNibbleValues[entry] == nibble) return {kCodeValues[entry], kCodeLengths[entry]};
  }
  return {};
}

// Entry layout: the high nibble's code followed by the low nibble's code,
// right-aligned, in bits 8 and up; their total length (2 to 16) in bits 0-7.
constexpr int kByteCodeShift = 8;
constexpr std::uint32_t kByteLengthMask = 0xFF;

constexpr std::array<std::uint32_t, 256> MakeByteCodes() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    const NibbleCodeEntry high = FindNibbleCode(byte >> 4);
    const NibbleCodeEntry low = FindNibbleCode(byte & 0x0F);
    const std::uint32_t code = (high.code << low.length) | low.code;
    table[byte] = (code << kByteCodeShift) | (high.length + low.length);
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kByteCodes = MakeByteCodes();

constexpr bool EveryNibbleHasACode() {
  for (std::uint32_t nibble = 0; nibble < 16; ++nibble) {
    if (FindNibbleCode(nibble).length == 0) return false;
  }
  return true;
}
static_assert(EveryNibbleHasACode());
// Four bytes never need more than 64 bits: the unit of one whole-word store.
static_assert(4 * 2 * kMaxCodeLength <= 64);

// ---- The bit packer ----------------------------------------------------------

// The next 64 bits of the stream, most significant first, as 8 bytes at out.
inline void StoreWord(std::uint8_t* out, std::uint64_t word) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
  std::memcpy(out, bytes.data(), bytes.size());  // one 8-byte store once optimised
}

// Packs the codes of whole groups of bytes into a small block that is then
// appended to the output in one piece. The pending bits (0 to 7) sit at the
// top of a 64-bit word, so a group of up to 64 code bits is merged in and the
// whole word stored at once; the store may run up to 7 bytes past the last
// completed byte, which the next store overwrites.
class BitPacker {
 public:
  explicit BitPacker(ByteBuffer& out) : out_(out) {}

  // Adds a run of length (8 to 64) code bits, right-aligned in bits.
  void Put(std::uint64_t bits, std::uint32_t length) {
    const std::uint32_t total = Store(bits, length);
    // At most 7 bits stay pending, all of them from bits since it holds at
    // least 8; the two-step shift makes a count of 0 leave nothing.
    pending_ = (bits << (63 - (total & 7))) << 1;
  }

  // Adds a run of length (1 to 56) code bits, right-aligned in bits.
  void PutShort(std::uint64_t bits, std::uint32_t length) {
    const std::uint64_t word = Word(bits, length);
    const std::uint32_t total = Store(bits, length);
    // Everything fitted in the stored word (total below 64): what stays
    // pending is its tail after the completed bytes.
    pending_ = word << (total & ~7u);
  }

  // Room for at least this many more Put calls before the block is full.
  std::size_t PutsLeft() const { return (kBlockSize - used_) / 8; }

  // Moves the completed bytes to the output.
  void Drain() {
    out_.insert(out_.end(), block_.data(), block_.data() + used_);
    used_ = 0;
  }

  // Drains, then closes the stream with the pending bits at the top of one
  // last byte, zeros below.
  void Finish() {
    Drain();
    if (pendingCount_ != 0) out_.push_back(static_cast<std::uint8_t>(pending_ >> 56));
  }

 private:
  std::uint64_t Word(std::uint64_t bits, std::uint32_t length) const {
    return pending_ | ((bits << (64 - length)) >> pendingCount_);
  }

  // Stores the pending bits and the new ones as one word and moves past the
  // completed bytes; returns how many bits there were in all.
  std::uint32_t Store(std::uint64_t bits, std::uint32_t length) {
    StoreWord(block_.data() + used_, Word(bits, length));
    const std::uint32_t total = pendingCount_ + length;
    used_ += total >> 3;
    pendingCount_ = total & 7;
    return total;
  }

  static constexpr std::size_t kBlockSize = 4096;
  ByteBuffer& out_;
  std::uint64_t pending_ = 0;
  std::uint32_t pendingCount_ = 0;
  std::size_t used_ = 0;
  // 8 bytes of slack: a store at the last full position may reach past it.
  std::array<std::uint8_t, kBlockSize + 8> block_;
};

}  // namespace

TVLCCCompress::~TVLCCCompress() {
  Clear();
}

void TVLCCCompress::Clear() {
  InBuffer.clear();
  OutBuffer.clear();
}

void TVLCCCompress::LookupCode(std::uint8_t nibble, std::uint8_t& code, std::int32_t& length) {
  for (std::size_t entry = 0; entry < kNibbleValues.size(); ++entry) {
    if (kNibbleValues[entry] == nibble) {
      code = kCodeValues[entry];
      length = kCodeLengths[entry];
      return;
    }
  }
}

void TVLCCCompress::EmitCode(std::int32_t& accumulator, std::uint8_t nibble,
                             std::int32_t& bitCount) {
  std::uint8_t code = 0;
  std::int32_t length = 0;
  LookupCode(nibble, code, length);
  bitCount += length;
  accumulator = (accumulator << length) | code;
  if (bitCount < 8) return;
  // A code is at most 8 bits, so at most one byte completes here.
  OutBuffer.push_back(static_cast<std::uint8_t>(accumulator >> (bitCount - 8)));
  bitCount -= 8;
  accumulator &= (1 << bitCount) - 1;
}

void TVLCCCompress::CompressLiteral() {
  std::int32_t accumulator = 0;
  std::int32_t bitCount = 0;
  for (const std::uint8_t byte : InBuffer) {
    EmitCode(accumulator, static_cast<std::uint8_t>(byte >> 4), bitCount);
    EmitCode(accumulator, static_cast<std::uint8_t>(byte & 0x0F), bitCount);
  }
  if (bitCount != 0) {
    OutBuffer.push_back(static_cast<std::uint8_t>((accumulator & 0xFF) << (8 - bitCount)));
  }
}

void TVLCCCompress::Compress() {
  // Reserving the longest possible stream only claims address space; the
  // pages are touched as the stream is appended.
  OutBuffer.reserve(OutBuffer.size() + InBuffer.size() * 2);
  BitPacker packer(OutBuffer);
  const std::uint8_t* in = InBuffer.data();
  std::size_t left = InBuffer.size();
  while (left >= 4) {
    // Whole groups of four bytes, as many as the block takes before a drain.
    std::size_t groups = std::min(left / 4, packer.PutsLeft());
    left -= groups * 4;
    for (; groups != 0; --groups, in += 4) {
      const std::uint32_t e0 = kByteCodes[in[0]];
      const std::uint32_t e1 = kByteCodes[in[1]];
      const std::uint32_t e2 = kByteCodes[in[2]];
      const std::uint32_t e3 = kByteCodes[in[3]];
      const std::uint32_t n1 = e1 & kByteLengthMask;
      const std::uint32_t n3 = e3 & kByteLengthMask;
      // Joined as a tree rather than a chain, so the halves are built side
      // by side.
      const std::uint64_t pair01 =
          (std::uint64_t{e0 >> kByteCodeShift} << n1) | (e1 >> kByteCodeShift);
      const std::uint64_t pair23 =
          (std::uint64_t{e2 >> kByteCodeShift} << n3) | (e3 >> kByteCodeShift);
      const std::uint32_t n23 = (e2 & kByteLengthMask) + n3;
      packer.Put((pair01 << n23) | pair23, (e0 & kByteLengthMask) + n1 + n23);
    }
    packer.Drain();
  }
  for (; left != 0; --left, ++in) {
    const std::uint32_t e = kByteCodes[*in];
    packer.PutShort(e >> kByteCodeShift, e & kByteLengthMask);
  }
  packer.Finish();
}

}  // namespace krm
