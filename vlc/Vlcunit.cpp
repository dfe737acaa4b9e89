#include "vlc/Vlcunit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace krm {

namespace {

// ---- The byte code table ---------------------------------------------------
// Every byte value turned into its two nibble codes run together, derived at
// compile time from the nibble code table through LookupCode, so the table
// cannot drift from it.

struct NibbleCodeEntry {
  std::uint32_t code = 0;
  std::uint32_t length = 0;  // 0: no entry
};

constexpr NibbleCodeEntry FindNibbleCode(std::uint32_t nibble) {
  std::uint8_t code = 0;
  std::int32_t length = 0;
  TVLCCCompress::LookupCode(static_cast<std::uint8_t>(nibble), code, length);
  return {code, static_cast<std::uint32_t>(length)};
}

// For every byte value: the code of its high nibble followed by the code of
// its low nibble, left-aligned in 64 bits (zeros below), and their total
// length, 2 to 16 bits. Left-aligned, the codes of a run of bytes join with
// one shift and one OR each.
struct ByteCodeTables {
  std::array<std::uint64_t, 256> code{};
  std::array<std::uint8_t, 256> length{};
};

constexpr ByteCodeTables MakeByteCodeTables() {
  ByteCodeTables tables;
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    const NibbleCodeEntry high = FindNibbleCode(byte >> 4);
    const NibbleCodeEntry low = FindNibbleCode(byte & 0x0F);
    const std::uint32_t length = high.length + low.length;
    const std::uint64_t code = (std::uint64_t{high.code} << low.length) | low.code;
    tables.code[byte] = length == 0 ? 0 : code << (64 - length);
    tables.length[byte] = static_cast<std::uint8_t>(length);
  }
  return tables;
}

constexpr ByteCodeTables kByteCodes = MakeByteCodeTables();

constexpr bool EveryNibbleHasACode() {
  for (std::uint32_t nibble = 0; nibble < 16; ++nibble) {
    if (FindNibbleCode(nibble).length == 0) return false;
  }
  return true;
}
static_assert(EveryNibbleHasACode());
constexpr std::uint32_t ShortestByteCode() {
  std::uint32_t shortest = 16;
  for (const std::uint8_t length : kByteCodes.length)
    shortest = std::min<std::uint32_t>(shortest, length);
  return shortest;
}
// Four bytes never need more than 64 bits, the unit of one whole-word store,
// and never fewer than 8, which PackGroups relies on for the bits it keeps.
static_assert(4 * 2 * kMaxCodeLength <= 64);
static_assert(4 * ShortestByteCode() >= 8);

// ---- The bit packer ----------------------------------------------------------

// The next 64 bits of the stream, most significant first, as 8 bytes at out.
inline void StoreWord(std::uint8_t* out, std::uint64_t word) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
  std::memcpy(out, bytes.data(), bytes.size());  // one 8-byte store once optimised
}

// The bits of a stream under construction that do not yet fill a byte: 0 to
// 7 of them, at the top of the word, zeros below.
struct PendingBits {
  std::uint64_t bits = 0;
  std::uint32_t count = 0;
};

// Packs the codes of groups of four bytes (4 * groups bytes from in) behind
// the pending bits, stores the completed bytes at out and returns how many
// there are. Each group's codes, at most 64 bits, are merged with the pending
// bits and stored as one whole word, which may reach up to 7 bytes past the
// completed ones; the next store overwrites those. out needs room for
// 8 * groups bytes.
// The state lives in locals for the whole loop: as members it would have to
// be reloaded after every store through a byte pointer.
std::size_t PackGroups(const std::uint8_t* in, std::size_t groups, std::uint8_t* out,
                       PendingBits& pending) {
  std::uint64_t bits = pending.bits;
  std::uint32_t count = pending.count;
  std::uint8_t* const begin = out;
#pragma GCC unroll 2
  for (; groups != 0; --groups, in += 4) {
    const std::uint32_t n0 = kByteCodes.length[in[0]];
    const std::uint32_t n2 = kByteCodes.length[in[2]];
    const std::uint32_t n01 = n0 + kByteCodes.length[in[1]];
    const std::uint32_t length = n01 + n2 + kByteCodes.length[in[3]];  // 8 to 64
    // Joined as a tree rather than a chain, so the halves are built side by
    // side.
    const std::uint64_t group = (kByteCodes.code[in[0]] | (kByteCodes.code[in[1]] >> n0)) |
                                ((kByteCodes.code[in[2]] | (kByteCodes.code[in[3]] >> n2)) >> n01);
    StoreWord(out, bits | (group >> count));
    const std::uint32_t total = count + length;
    out += total >> 3;
    count = total & 7;
    // The bits left over all come from this group, which holds at least 8:
    // its last count bits, moved to the top in two steps so that none of the
    // shifts reaches 64.
    bits = (group << (length - count - 1)) << 1;
  }
  pending.bits = bits;
  pending.count = count;
  return static_cast<std::size_t>(out - begin);
}

// The same for single bytes, at most 7 of them: with the pending bits they
// fit one word, so what stays pending is the stored word's tail.
std::size_t PackBytes(const std::uint8_t* in, std::size_t n, std::uint8_t* out,
                      PendingBits& pending) {
  std::uint8_t* const begin = out;
  for (; n != 0; --n, ++in) {
    const std::uint32_t length = kByteCodes.length[*in];
    const std::uint64_t word = pending.bits | (kByteCodes.code[*in] >> pending.count);
    StoreWord(out, word);
    const std::uint32_t total = pending.count + length;
    out += total >> 3;
    pending.count = total & 7;
    pending.bits = word << (total & ~7u);
  }
  return static_cast<std::size_t>(out - begin);
}

}  // namespace

std::size_t StreamEncoder::Fill(std::uint8_t* out, std::size_t room) {
  PendingBits pending{bits_, count_};
  std::size_t used = 0;
  // PackGroups stores at most 8 bytes a group, completed bytes included.
  while (left_ >= 4 && room - used >= 8) {
    const std::size_t groups = std::min(left_ / 4, (room - used) / 8);
    used += PackGroups(in_, groups, out + used, pending);
    in_ += 4 * groups;
    left_ -= 4 * groups;
  }
  // The last 0 to 3 bytes and the byte that takes the last pending bits
  // reach at most 12 bytes past the completed ones.
  if (left_ < 4 && room - used >= 16) {
    used += PackBytes(in_, left_, out + used, pending);
    in_ += left_;
    left_ = 0;
    // The last 1 to 7 bits at the top of one more byte, zeros below.
    if (pending.count != 0) out[used++] = static_cast<std::uint8_t>(pending.bits >> 56);
    pending = PendingBits{};
    done_ = true;
  }
  bits_ = pending.bits;
  count_ = pending.count;
  return used;
}

namespace {

// Encodes the n bytes at data as one whole stream in block, handing the block
// to sink each time it is full and once more at the end with what is left.
// False as soon as sink fails.
template <class Sink>
bool EncodeInBlocks(const std::uint8_t* data, std::size_t n, std::uint8_t* block, std::size_t size,
                    Sink&& sink) {
  StreamEncoder encoder(data, n);
  for (;;) {
    const std::size_t used = encoder.Fill(block, size);
    if (encoder.Done()) return used == 0 || sink(block, used);
    if (!sink(block, used)) return false;
  }
}

}  // namespace

TVLCCCompress::~TVLCCCompress() {
  Clear();
}

void TVLCCCompress::Clear() {
  InBuffer.clear();
  OutBuffer.clear();
  pending_.reset();
}

void TVLCCCompress::AddBytes(ByteBuffer&& bytes) {
  if (InBuffer.empty()) {
    InBuffer = std::move(bytes);
  } else {
    InBuffer.insert(InBuffer.end(), bytes.begin(), bytes.end());
  }
}

void TVLCCCompress::Compress() {
  MakePending();
  pending_ = InBuffer.size();
}

void TVLCCCompress::MakePending() {
  if (!pending_) return;
  const std::size_t n = *pending_;
  pending_.reset();
  // Room for the longest stream n bytes can make (16 bits a byte), so that
  // appending never moves the output; built a block at a time.
  OutBuffer.reserve(OutBuffer.size() + n * 2);
  std::array<std::uint8_t, 4096> block;
  EncodeInBlocks(InBuffer.data(), n, block.data(), block.size(),
                 [this](const std::uint8_t* data, std::size_t size) {
                   OutBuffer.insert(OutBuffer.end(), data, data + size);
                   return true;
                 });
}

bool TVLCCCompress::WriteBlocks(BlockSink sink, void* to) const {
  if (!OutBuffer.empty() && !sink(to, OutBuffer.data(), OutBuffer.size())) return false;
  if (!pending_) return true;
  // Allocated, not on the stack: large enough that each write is worth its
  // system call.
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kWriteBlock);
  return EncodeInBlocks(
      InBuffer.data(), *pending_, block.get(), kWriteBlock,
      [sink, to](const std::uint8_t* data, std::size_t size) { return sink(to, data, size); });
}

}  // namespace krm
