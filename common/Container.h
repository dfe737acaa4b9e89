// The container for the C++ units: the format's facts under C++ names, the
// container header and the signature block worked out from an image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reader/krm_format.h"

namespace krm {

// The format's facts as C++ names; the values are those of the one copy,
// reader/krm_format.h.
inline constexpr std::size_t kBankSize = KRMR_BANK_SIZE;
inline constexpr std::size_t kBank1Offset = KRMR_BANK1_OFFSET;
inline constexpr std::size_t kImageSize = KRMR_IMAGE_SIZE;
inline constexpr std::uint8_t kErased = KRMR_ERASED;
inline constexpr std::size_t kMaxLoad = KRMR_MAX_LOAD;

inline constexpr std::size_t kSignatureOffset = KRMR_SIGNATURE_OFFSET;
inline constexpr std::size_t kSignatureSamples = KRMR_SIGNATURE_SAMPLES;
inline constexpr std::size_t kSumOffset = KRMR_SUM_OFFSET;
inline constexpr std::size_t kXorOffset = KRMR_XOR_OFFSET;
inline constexpr std::uint8_t kSumSeed = KRMR_SUM_SEED;
inline constexpr std::uint8_t kXorSeed = KRMR_XOR_SEED;
constexpr std::size_t SampleOffset(std::size_t k) {
  return KRMR_SAMPLE_FIRST + KRMR_SAMPLE_STEP * k;
}

inline constexpr std::size_t kHeaderSize = KRMR_HEADER_SIZE;
inline constexpr std::string_view kMagic{KRMR_MAGIC, KRMR_MAGIC_SIZE};
// From this offset on, every header byte holds its own offset.
inline constexpr std::size_t kHeaderCountFrom = KRMR_HEADER_COUNT_FROM;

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

inline constexpr std::size_t kSignatureSize = KRMR_SIGNATURE_SIZE;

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
