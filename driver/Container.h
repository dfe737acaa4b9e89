// The format's facts, in one place: the image and its banks, the signature
// block and the container header. Shared by the packer, the source loaders,
// Krmunpack and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace krm {

// The image: two banks of 64 KiB, bank 0 from offset 0, bank 1 after it; 0xFF
// wherever no source is loaded.
inline constexpr std::size_t kBankSize = 0x10000;
inline constexpr std::size_t kBank1Offset = kBankSize;
inline constexpr std::size_t kImageSize = 2 * kBankSize;
inline constexpr std::uint8_t kErased = 0xFF;
// The most bytes a source loads into its bank: no source ever reaches the
// bank's last byte.
inline constexpr std::size_t kMaxLoad = kBankSize - 1;

// The signature block sits in the last 16 bytes of bank 0: 14 samples of bank
// 0, a sum byte and an XOR byte.
inline constexpr std::size_t kSignatureOffset = 0xFFF0;
inline constexpr std::size_t kSignatureSamples = 14;
inline constexpr std::size_t kSumOffset = kSignatureOffset + kSignatureSamples;  // 0xFFFE
inline constexpr std::size_t kXorOffset = kSumOffset + 1;                        // 0xFFFF
inline constexpr std::uint8_t kSumSeed = 0x80;
inline constexpr std::uint8_t kXorSeed = 0xAA;
constexpr std::size_t SampleOffset(std::size_t k) {
  return 0xC0 + 0x100 * k;
}

inline constexpr std::size_t kHeaderSize = 256;
inline constexpr std::string_view kMagic = "ORN KRM V1.0";
// From this offset on, every header byte holds its own offset.
inline constexpr std::size_t kHeaderCountFrom = 32;

using ContainerHeader = std::array<std::uint8_t, kHeaderSize>;

// The 256 bytes that begin every container: the magic and its terminating
// zero, zeros up to offset 31, then 0x20, 0x21, ... 0xFF.
constexpr ContainerHeader MakeContainerHeader() {
  ContainerHeader header{};
  for (std::size_t i = 0; i < kMagic.size(); ++i) {
    header[i] = static_cast<std::uint8_t>(kMagic[i]);
  }
  for (std::size_t i = kHeaderCountFrom; i < kHeaderSize; ++i) {
    header[i] = static_cast<std::uint8_t>(i);
  }
  return header;
}

// The signature block that belongs to image (at least 64 KiB: bank 0).
struct Signature {
  std::array<std::uint8_t, kSignatureSamples> samples{};
  std::uint8_t sum = kSumSeed;
  std::uint8_t xorByte = kXorSeed;
};

constexpr Signature ComputeSignature(const std::uint8_t* bank0) {
  Signature s;
  for (std::size_t k = 0; k < kSignatureSamples; ++k) {
    const std::uint8_t sample = bank0[SampleOffset(k)];
    s.samples[k] = sample;
    s.sum = static_cast<std::uint8_t>(s.sum + sample);
    s.xorByte = static_cast<std::uint8_t>(s.xorByte ^ sample);
  }
  return s;
}

inline constexpr std::size_t kSignatureSize = kBankSize - kSignatureOffset;  // 16

// The 16 bytes of the block as they stand in bank 0 from kSignatureOffset.
using SignatureBlock = std::array<std::uint8_t, kSignatureSize>;

constexpr SignatureBlock BlockOf(const Signature& s) {
  SignatureBlock block{};
  for (std::size_t k = 0; k < kSignatureSamples; ++k) block[k] = s.samples[k];
  block[kSumOffset - kSignatureOffset] = s.sum;
  block[kXorOffset - kSignatureOffset] = s.xorByte;
  return block;
}

// Writes the signature block into the last 16 bytes of bank 0. The samples all
// lie below the block, so its own bytes never feed into it.
constexpr void StampSignature(std::uint8_t* bank0) {
  const SignatureBlock block = BlockOf(ComputeSignature(bank0));
  for (std::size_t k = 0; k < kSignatureSize; ++k) bank0[kSignatureOffset + k] = block[k];
}

}  // namespace krm
