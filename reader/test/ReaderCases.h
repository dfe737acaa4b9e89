// SPDX-License-Identifier: MIT
// What the reader library is checked against, shared by its host tests, the
// fuzz targets and make_cases, which writes the same for the cross tests:
// damaged copies of a container as a table of edits, and what an independent
// reading of a container gives (Oracle: the header checked byte for byte, the
// stream decoded by the C++ decoder of vlc/, the signature block checked
// after it, zlib's CRC-32s), in the library's terms. Krmunpack's own checking
// (ReadContainer) is the library fed the whole container; ExpectedFault is
// its verdict, the library's fault as Krmunpack carries it.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/Container.h"
#include "reader/krm_reader.h"
#include "tests/TestSupport.h"
#include "unpack/ContainerReader.h"
#include "vlc/Vlcdecode.h"
#include "vlc/Vlcunit.h"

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

// A code-stream fault's kind in the library's terms.
inline krmr_fault_kind FaultKindOf(DecodeError::Kind kind) {
  switch (kind) {
    case DecodeError::Kind::kDeadPattern:
      return KRMR_FAULT_DEAD_PATTERN;
    case DecodeError::Kind::kEndInsideCode:
      return KRMR_FAULT_END_INSIDE_CODE;
    case DecodeError::Kind::kEndBeforeCount:
      return KRMR_FAULT_END_BEFORE_IMAGE;
    case DecodeError::Kind::kFillBits:
      return KRMR_FAULT_FILL_BIT;
    case DecodeError::Kind::kLeftOver:
      return KRMR_FAULT_LEFT_OVER;
    case DecodeError::Kind::kNone:
      break;
  }
  return KRMR_FAULT_NONE;
}

inline std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}

// A reading of a container: the first fault in the container's order (kind
// NONE: valid), the image bytes delivered before the verdict, and the bytes
// the stream decodes to when read on past a signature block that differs (as
// Krmunpack reads it, to show them), whether the stream is whole and well
// formed, and the CRC-32s once the bytes are the whole image (else 0).
struct Reading {
  krmr_fault fault{};
  Bytes image;
  Bytes stream;
  bool streamWhole = false;
  std::uint32_t crcImage = 0, crcBank0 = 0, crcBank1 = 0;
};

// The container c read without the library: the header byte for byte (the
// first wrong byte, even in a short file, then a short file), the code stream
// by the C++ decoder, and the signature block against bank 0's samples once
// bank 0 is whole, which comes before any fault later in the stream.
inline Reading Oracle(const Bytes& c) {
  static constexpr ContainerHeader kHeader = MakeContainerHeader();
  Reading o;
  for (std::size_t i = 0; i < kHeaderSize && i < c.size(); ++i) {
    if (c[i] != kHeader[i]) {
      o.fault.kind = KRMR_FAULT_HEADER_BYTE;
      o.fault.offset = static_cast<std::uint32_t>(i);
      o.fault.found = c[i];
      o.fault.expected = kHeader[i];
      return o;
    }
  }
  if (c.size() < kHeaderSize) {
    o.fault.kind = KRMR_FAULT_SHORT_HEADER;
    o.fault.offset = static_cast<std::uint32_t>(c.size());
    return o;
  }
  TVLCCDecompress decoder;
  DecodeError error;
  o.streamWhole =
      decoder.Decompress(c.data() + kHeaderSize, c.size() - kHeaderSize, kImageSize, error);
  o.stream = decoder.Output();
  o.image = o.stream;
  if (o.stream.size() == kImageSize) {
    o.crcImage = Crc(o.stream.data(), kImageSize);
    o.crcBank0 = Crc(o.stream.data(), kBankSize);
    o.crcBank1 = Crc(o.stream.data() + kBankSize, kBankSize);
  }
  if (o.stream.size() >= kBankSize) {
    const SignatureBlock block = BlockOf(ComputeSignature(o.stream.data()));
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
  if (!o.streamWhole) {
    o.fault.kind = FaultKindOf(error.kind);
    o.fault.offset = static_cast<std::uint32_t>(kHeaderSize + error.byteOffset);
    o.fault.bit = static_cast<unsigned>(error.bit);
    o.fault.image_offset = static_cast<std::uint32_t>(error.decoded);
    if (error.kind == DecodeError::Kind::kDeadPattern) o.fault.found = error.pattern;
  }
  return o;
}

// Krmunpack's verdict on c: the library's fault, which Krmunpack carries as
// it is.
inline const krmr_fault& ExpectedFault(const ContainerContents& c) {
  return c.fault;
}

}  // namespace krm::test
