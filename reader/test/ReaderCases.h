// SPDX-License-Identifier: MIT
// What the reader library is checked against, shared by its host tests, the
// fuzz targets and make_cases, which writes the same for the cross tests:
// damaged copies of a container as a table of edits, and what an independent
// reading of a container gives (Oracle: the header checked byte for byte, the
// stream decoded bit by bit by the reference decoder, the signature block
// checked after it, zlib's CRC-32s), in the library's terms. For the code
// stream on its own: containers that end with a stream of the caller's
// (WithStreamAtEnd), and the reader taken to where that stream starts
// (ReadTail). On the oracle (oracle.h) alone.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "krm_reader.h"
#include "oracle.h"

namespace krm::test {

// One edit of a container.
struct Damage {
  enum class Op { kNone, kFlipBit, kCut, kAppend, kSet };
  std::string name;
  Op op = Op::kNone;
  std::size_t at = 0;     // kFlipBit: the bit (file offset * 8 + bit, 0 the top bit);
                          // kCut: the bytes kept; kSet: the offset
  std::uint8_t byte = 0;  // kAppend, kSet: the byte
};

inline Bytes Apply(Bytes c, const Damage& d) {
  switch (d.op) {
    case Damage::Op::kFlipBit:
      c[d.at / 8] = static_cast<std::uint8_t>(c[d.at / 8] ^ (0x80u >> (d.at % 8)));
      break;
    case Damage::Op::kCut:
      c.resize(d.at);
      break;
    case Damage::Op::kAppend:
      c.push_back(d.byte);
      break;
    case Damage::Op::kSet:
      c[d.at] = d.byte;
      break;
    case Damage::Op::kNone:
      break;
  }
  return c;
}

// The edits tried on a container of size bytes: the header's three parts and
// its ends, cuts everywhere that matters, bytes after the last, every bit of
// the first and the last stream byte, and single-bit flips across the stream,
// one every flipStep bits.
inline std::vector<Damage> DamagesOf(std::size_t size, std::size_t flipStep) {
  using Op = Damage::Op;
  std::vector<Damage> d = {
      {"as packed", Op::kNone, 0, 0},
      {"magic", Op::kSet, 0, 'X'},
      {"magic's last", Op::kSet, 11, '1'},
      {"magic's zero", Op::kSet, 12, 0x01},
      {"last zero", Op::kSet, 31, 0x20},
      {"run's first", Op::kSet, 32, 0x00},
      {"run's last", Op::kSet, 255, 0x00},
      {"empty", Op::kCut, 0, 0},
      {"one byte", Op::kCut, 1, 0},
      {"cut in header", Op::kCut, 100, 0},
      {"header less one", Op::kCut, 255, 0},
      {"header alone", Op::kCut, 256, 0},
      {"one stream byte", Op::kCut, 257, 0},
      {"half", Op::kCut, size / 2, 0},
      {"last byte missing", Op::kCut, size - 1, 0},
      {"two bytes missing", Op::kCut, size - 2, 0},
      {"zero appended", Op::kAppend, 0, 0x00},
      {"80 appended", Op::kAppend, 0, 0x80},
      {"FF appended", Op::kAppend, 0, 0xFF},
  };
  for (std::size_t bit = 0; bit < 8; ++bit) {
    d.push_back(
        {"first stream byte bit " + std::to_string(bit), Op::kFlipBit, kHeaderSize * 8 + bit, 0});
    d.push_back({"last byte bit " + std::to_string(bit), Op::kFlipBit, (size - 1) * 8 + bit, 0});
  }
  for (std::size_t bit = kHeaderSize * 8 + 8 + 5; bit < (size - 1) * 8; bit += flipStep) {
    d.push_back({"flip " + std::to_string(bit), Op::kFlipBit, bit, 0});
  }
  return d;
}

// Every field of a fault, to compare and to show.
inline std::string Describe(const krmr_fault& f) {
  return std::string(krmr_fault_name(f.kind)) + ", offset " + std::to_string(f.offset) + " bit " +
         std::to_string(f.bit) + ", image offset " + std::to_string(f.image_offset) + ", found " +
         std::to_string(f.found) + ", expected " + std::to_string(f.expected) + ", block " +
         std::to_string(f.block);
}

// A reading of a container: the first fault in the container's order (kind
// NONE: valid), the image bytes delivered before the verdict, and what the
// stream gives when read on past a signature block that differs (as a tool
// that shows such a container reads it): its bytes, its own fault (kind
// NONE: the stream is whole and well formed), and the CRC-32s once the bytes
// are the whole image (else 0).
struct Reading {
  krmr_fault fault{};
  Bytes image;
  Bytes stream;
  krmr_fault streamFault{};
  bool streamWhole = false;
  std::uint32_t crcImage = 0, crcBank0 = 0, crcBank1 = 0;
};

// The container c read without the library: the header byte for byte (the
// first wrong byte, even in a short file, then a short file), the code stream
// by the reference decoder, and the signature block against bank 0's samples
// once bank 0 is whole, which comes before any fault later in the stream.
inline Reading Oracle(const Bytes& c) {
  const ContainerHeader& header = Header();
  Reading o;
  for (std::size_t i = 0; i < kHeaderSize && i < c.size(); ++i) {
    if (c[i] != header[i]) {
      o.fault.kind = KRMR_FAULT_HEADER_BYTE;
      o.fault.offset = static_cast<std::uint32_t>(i);
      o.fault.found = c[i];
      o.fault.expected = header[i];
      return o;
    }
  }
  if (c.size() < kHeaderSize) {
    o.fault.kind = KRMR_FAULT_SHORT_HEADER;
    o.fault.offset = static_cast<std::uint32_t>(c.size());
    return o;
  }
  ReferenceResult decoded =
      ReferenceDecode(Bytes(c.begin() + kHeaderSize, c.end()), kImageSize, {kHeaderSize, 0});
  o.streamFault = decoded.fault;
  o.streamWhole = decoded.fault.kind == KRMR_FAULT_NONE;
  o.stream = std::move(decoded.bytes);
  o.image = o.stream;
  if (o.stream.size() == kImageSize) {
    o.crcImage = Crc(o.stream.data(), kImageSize);
    o.crcBank0 = Crc(o.stream.data(), kBankSize);
    o.crcBank1 = Crc(o.stream.data() + kBankSize, kBankSize);
  }
  if (o.stream.size() >= kBankSize) {
    const auto block = SignatureBlockOf(o.stream.data());
    for (std::size_t k = 0; k < kSignatureSize; ++k) {
      if (o.stream[kSignatureOffset + k] != block[k]) {
        o.fault.kind = KRMR_FAULT_SIGNATURE;
        o.fault.block = static_cast<std::uint8_t>(k);
        o.fault.image_offset = static_cast<std::uint32_t>(kSignatureOffset + k);
        o.fault.found = o.stream[kSignatureOffset + k];
        o.fault.expected = block[k];
        o.image.resize(kBankSize);
        return o;
      }
    }
  }
  o.fault = decoded.fault;
  return o;
}

// The same fault in the same place, field by field.
inline bool SameFault(const krmr_fault& a, const krmr_fault& b) {
  return a.kind == b.kind && a.offset == b.offset && a.bit == b.bit &&
         a.image_offset == b.image_offset && a.found == b.found && a.expected == b.expected &&
         a.block == b.block;
}

// The bits the codes of bytes take.
inline std::size_t CodeBits(const Bytes& bytes) {
  static const std::array<std::size_t, 256> kByteBits = [] {
    constexpr std::array<std::uint8_t, 16> kNibbles = {KRMR_NIBBLE_CODE(KRMR_NIBBLE_OF)};
    constexpr std::array<std::uint8_t, 16> kLengths = {KRMR_NIBBLE_CODE(KRMR_LENGTH_OF)};
    std::array<std::size_t, 16> nibbleBits{};
    for (std::size_t e = 0; e < kNibbles.size(); ++e) nibbleBits[kNibbles[e]] = kLengths[e];
    std::array<std::size_t, 256> byteBits{};
    for (std::size_t b = 0; b < 256; ++b) byteBits[b] = nibbleBits[b >> 4] + nibbleBits[b & 0x0F];
    return byteBits;
  }();
  std::size_t bits = 0;
  for (const std::uint8_t b : bytes) bits += kByteBits[b];
  return bits;
}

// The image bytes before a code stream of the caller's that stands for the
// image's last count bytes (at most a bank, so that the signature block lies
// before them): the lead. Bank 0 begins with up to three 0x0F bytes (four
// bits each), maybe a 0x80 (five bits), then 0x00 bytes (two bits), and is
// stamped; the rest is 0x00. Of these eight mixes, the first whose codes end
// on a byte boundary at the lead's end, so that the caller's stream starts
// on one. For each mix, the container of its longest lead (count 0): a
// shorter lead's container is the first bytes of it. And the reader's states
// at the ends of the leads read so far, each the start of the next.
struct LeadMix {
  Bytes container;            // the header, then the code stream of the longest lead
  std::size_t bank0Bits = 0;  // the bits of bank 0's codes
  std::map<std::size_t, krmr_reader> states;  // by the lead's image bytes
};

inline std::array<LeadMix, 8>& LeadMixes() {
  static std::array<LeadMix, 8> mixes = [] {
    std::array<LeadMix, 8> made;
    for (std::size_t mix = 0; mix < made.size(); ++mix) {
      Bytes lead(kImageSize, 0x00);
      std::fill_n(lead.begin(), mix % 4, 0x0F);
      if (mix >= 4) lead[mix % 4] = 0x80;
      StampSignature(lead.data());
      made[mix].bank0Bits = CodeBits(Bytes(lead.begin(), lead.begin() + kBankSize));
      made[mix].container = ReferenceContainer(lead);
    }
    return made;
  }();
  return mixes;
}

// The lead for count: its mix, and the bytes of that mix's container it takes
// (the header and the lead's code stream); mix null when count is more than
// a bank.
struct Lead {
  LeadMix* mix = nullptr;
  std::size_t bytes = 0;
};

inline Lead LeadOf(std::size_t count) {
  if (count > kBankSize) return {};
  const std::size_t bank1Bits = (kBankSize - count) * CodeBits({0x00});
  for (LeadMix& mix : LeadMixes()) {
    const std::size_t bits = mix.bank0Bits + bank1Bits;
    if (bits % 8 == 0) return {&mix, kHeaderSize + bits / 8};
  }
  return {};
}

// A container whose code stream ends with stream, which stands for the
// image's last count bytes: the header, the lead's code stream, then stream
// unchanged. Empty when count is more than a bank.
inline Bytes WithStreamAtEnd(const Bytes& stream, std::size_t count) {
  const Lead lead = LeadOf(count);
  if (lead.mix == nullptr) return {};
  Bytes c(lead.mix->container.begin(),
          lead.mix->container.begin() + static_cast<std::ptrdiff_t>(lead.bytes));
  c.insert(c.end(), stream.begin(), stream.end());
  return c;
}

// What the reader made of a stream that stands for the image's last count
// bytes: its fault once finished (kind KRMR_FAULT_NONE: the container is
// valid) and the bytes delivered from that stream.
struct TailReading {
  krmr_fault fault{};
  Bytes bytes;
};

// The reader once it has taken the header and the lead of
// WithStreamAtEnd(stream, count), with where the stream after the lead stands
// (for the reference decoder). The reader goes on, its image bytes
// discarded, from the state it had at the end of the longest lead of the same
// mix read before (resumed as a state saved after a page is), and the state
// it ends in is kept in turn.
struct TailStart {
  krmr_reader reader{};
  StreamPlace place;
};

inline TailStart TailStartOf(std::size_t count) {
  const Lead lead = LeadOf(count);
  TailStart start;
  if (lead.mix == nullptr) return start;
  const std::size_t image = kImageSize - count;
  start.place = {lead.bytes, image};
  const auto after = lead.mix->states.upper_bound(image);
  if (after == lead.mix->states.begin()) {
    krmr_init(&start.reader);
  } else {
    start.reader = std::prev(after)->second;
    if (std::prev(after)->first == image) return start;
  }
  const std::size_t from = krmr_container_bytes(&start.reader);
  std::size_t used = 0, made = 0;
  krmr_feed(&start.reader, lead.mix->container.data() + from, lead.bytes - from, &used, nullptr,
            SIZE_MAX, &made);
  lead.mix->states.emplace(image, start.reader);
  return start;
}

inline StreamPlace TailPlace(std::size_t count) {
  return TailStartOf(count).place;
}

// The reader fed stream as the end of WithStreamAtEnd(stream, count), in
// bites of at most `bite` bytes with room for `room` image bytes at a time
// (both at least 1), then finished.
inline TailReading ReadTail(const Bytes& stream, std::size_t count, std::size_t bite = SIZE_MAX,
                            std::size_t room = SIZE_MAX) {
  krmr_reader r = TailStartOf(count).reader;
  TailReading t;
  Bytes out(std::min(room, count) + 1);
  room = std::min(room, out.size());
  std::size_t at = 0;
  for (;;) {
    std::size_t used = 0, made = 0;
    krmr_status s;
    if (at < stream.size()) {
      s = krmr_feed(&r, stream.data() + at, std::min(bite, stream.size() - at), &used, out.data(),
                    room, &made);
    } else {
      s = krmr_finish(&r);
      if (s != KRMR_NEED_ROOM) break;
      s = krmr_feed(&r, nullptr, 0, &used, out.data(), room, &made);
    }
    at += used;
    t.bytes.insert(t.bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(made));
    if (s == KRMR_FAULT) break;
  }
  krmr_finish(&r);
  t.fault = krmr_fault_of(&r);
  return t;
}

}  // namespace krm::test
