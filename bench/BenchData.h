// The inputs the benchmarks run on: whole 131,072-byte images of three kinds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Container.h"

namespace krm::bench {

using Bytes = std::vector<std::uint8_t>;

enum class ImageKind { kErased, kRandom, kFirmware };

inline constexpr std::string_view KindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::kErased:
      return "erased";
    case ImageKind::kRandom:
      return "random";
    default:
      return "firmware";
  }
}

// erased: all 0xFF, the cheapest image to encode that a run really sees.
// random: uniform bytes, the slowest.
// firmware: what a bank usually holds: 40 KiB of code-like bytes (small values,
// zeros and 0xFF frequent), 8 KiB of zero-padded tables, the rest erased; bank
// 1 half full the same way. The signature block is stamped as in a run.
inline Bytes MakeImage(ImageKind kind, std::uint32_t seed = 1) {
  Bytes image(kImageSize, kErased);
  std::mt19937 rng(seed);
  if (kind == ImageKind::kRandom) {
    for (auto& b : image) b = static_cast<std::uint8_t>(rng());
  } else if (kind == ImageKind::kFirmware) {
    auto fillBank = [&rng](std::uint8_t* bank, std::size_t code, std::size_t tables) {
      for (std::size_t i = 0; i < code; ++i) {
        const auto r = static_cast<std::uint32_t>(rng());
        switch (r % 8) {
          case 0:
          case 1:
            bank[i] = 0x00;
            break;
          case 2:
            bank[i] = 0xFF;
            break;
          case 3:
          case 4:
            bank[i] = static_cast<std::uint8_t>((r >> 8) & 0x0F);
            break;
          default:
            bank[i] = static_cast<std::uint8_t>(r >> 8);
        }
      }
      for (std::size_t i = code; i < code + tables; ++i) {
        bank[i] = (i % 4 == 3) ? 0x00 : static_cast<std::uint8_t>(rng() >> 24);
      }
    };
    fillBank(image.data(), 40 * 1024, 8 * 1024);
    fillBank(image.data() + kBank1Offset, 24 * 1024, 8 * 1024);
  }
  StampSignature(image.data());
  return image;
}

// Bytes from address 0 as Intel HEX the way objcopy writes it: 16 data bytes
// per record, CR LF line ends, an end-of-file record.
inline std::string ToIntelHex(const Bytes& bytes) {
  std::string text;
  char field[8];
  auto put = [&](unsigned value) {
    std::snprintf(field, sizeof field, "%02X", value & 0xFF);
    text += field;
  };
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    const std::size_t n = std::min<std::size_t>(16, bytes.size() - at);
    unsigned sum = static_cast<unsigned>(n + (at >> 8) + at);
    text += ':';
    put(static_cast<unsigned>(n));
    put(static_cast<unsigned>(at >> 8));
    put(static_cast<unsigned>(at));
    put(0);
    for (std::size_t i = 0; i < n; ++i) {
      put(bytes[at + i]);
      sum += bytes[at + i];
    }
    put(0x100 - (sum & 0xFF));
    text += "\r\n";
  }
  text += ":00000001FF\r\n";
  return text;
}

}  // namespace krm::bench
