// SPDX-License-Identifier: MIT
// What the reader library's tests hold it to, worked out without it and
// without the tools: the library krm_reader_oracle, which takes the format's
// facts from krm_format.h and nothing else of Krmpack. The tools' tests reach
// it through their own support (tests/TestSupport.h), under the same names.
//   bytes and files  Bytes, ReadFile, WriteFile
//   code streams     ReferenceEncode, FromBits, ReferenceDecode (bit by bit,
//                    from the codes written out as strings of 0 and 1)
//   containers       ContainerHeader, SignatureBlockOf, StampSignature,
//                    ReferenceContainer
//   images           RandomBytes, ImageKind, KindName, MakeImage
//   CRC-32           Crc (zlib's)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "krm_reader.h"

namespace krm::test {

// The byte buffer of every test, benchmark and fuzz helper.
using Bytes = std::vector<std::uint8_t>;

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

// The format's sizes and places as the tests name them.
inline constexpr std::size_t kHeaderSize = KRMR_HEADER_SIZE;
inline constexpr std::size_t kBankSize = KRMR_BANK_SIZE;
inline constexpr std::size_t kImageSize = KRMR_IMAGE_SIZE;
inline constexpr std::size_t kSignatureOffset = KRMR_SIGNATURE_OFFSET;
inline constexpr std::size_t kSignatureSize = KRMR_SIGNATURE_SIZE;
inline constexpr std::size_t kSumOffset = KRMR_SUM_OFFSET;

// The code stream for bytes, built one bit at a time from the codes written
// out as strings of 0 and 1: slow on purpose and independent of the encoder.
Bytes ReferenceEncode(const Bytes& bytes);

// "0100 0100" -> {0x44}; blanks are ignored, the last byte is padded with 0.
Bytes FromBits(const std::string& text);

// Where a code stream sits in a container: the offset of its first byte, and
// the image bytes that come before its first code.
struct StreamPlace {
  std::size_t offset = 0;
  std::size_t image = 0;
};

// The outcome of reading count image bytes back from a code stream that
// stands at place and ends with the stream's last byte, found one bit at a
// time from the same written-out codes: the reader library's oracle. The
// fault is the reader's krmr_fault, field by field: the kind
// (KRMR_FAULT_NONE when the stream holds exactly count bytes), the container
// offset and bit where it starts, the image bytes before it, and for a dead
// pattern the 8 bits found; the other fields 0.
struct ReferenceResult {
  krmr_fault fault{};
  Bytes bytes;  // whole bytes decoded before the fault
};
ReferenceResult ReferenceDecode(const Bytes& stream, std::size_t count, StreamPlace place = {});

// The 256 bytes that begin every container: the magic and its terminating
// zero, zeros up to offset 31, then each byte its own offset.
using ContainerHeader = std::array<std::uint8_t, kHeaderSize>;
const ContainerHeader& Header();

// The signature block that bank 0 (the first 64 KiB of bank0) calls for: its
// 14 samples, their sum plus 0x80, 0xAA XOR-ed with each of them.
std::array<std::uint8_t, kSignatureSize> SignatureBlockOf(const std::uint8_t* bank0);
// That block, written into the last 16 bytes of bank 0.
void StampSignature(std::uint8_t* bank0);

// The container the packer must write for image: the header, then the
// reference encoder's stream.
Bytes ReferenceContainer(const Bytes& image);

// n bytes of a Mersenne Twister (std::mt19937) seeded with seed, the same
// bytes for the same seed on every host.
Bytes RandomBytes(std::size_t n, std::uint32_t seed);

// Whole 131,072-byte images of these kinds, each with its signature block
// stamped as a run stamps it; the seed draws the bytes of the kinds that have
// any to draw.
enum class ImageKind {
  kErased,        // all 0xFF: the cheapest image to encode that a run really sees
  kZeros,         // all 0x00: the shortest stream
  kLongest,       // all 0x33: the longest stream, eight bits a nibble
  kRandom,        // uniform bytes: the slowest to encode
  kFirmware,      // what a bank usually holds: 40 KiB of code-like bytes (small
                  // values, zeros and 0xFF frequent), 8 KiB of zero-padded
                  // tables, the rest erased; bank 1 half full the same way
  kNearlyErased,  // erased but for up to three bytes anywhere
  kSparse,        // erased but for a few runs of code-like bytes in either bank
  kSourceEnds,    // the last byte a source sets in each bank, a 0x00 below
  kRuns,          // long runs of one value, 0x00 among them
};
// "erased", "zeros", "longest", "random", "firmware", "nearly-erased",
// "sparse", "source-ends", "runs".
std::string_view KindName(ImageKind kind);
Bytes MakeImage(ImageKind kind, std::uint32_t seed = 1);

// zlib's CRC-32 (as in zip, PNG and Python's zlib.crc32) of n bytes at p.
std::uint32_t Crc(const std::uint8_t* p, std::size_t n);

}  // namespace krm::test
