// SPDX-License-Identifier: MIT
// The reader library's oracle (oracle.h): every fact from krm_format.h, the
// code table spelled out as strings of 0 and 1, zlib's CRC-32.
#include "oracle.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace krm::test {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // In one read: the round trip reads thousands of containers.
  Bytes bytes(static_cast<std::size_t>(fs::file_size(path)));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return bytes;
}

// The reference encoder and decoder are oracles of the fuzz targets, not what
// the fuzzer explores: they give it no coverage feedback.
#if defined(__clang__)
#define KRM_ORACLE __attribute__((no_sanitize("coverage")))
#else
#define KRM_ORACLE
#endif

namespace {

// The code of each nibble value 0..F, first bit first.
constexpr std::array<std::string_view, 16> kCodes = {
    "1",    "010",     "0010",     "00001000", "0000110", "00001011", "00000101", "00011",
    "0011", "0000111", "00001010", "00001001", "00010",   "00000111", "00000110", "011"};

// The same codes as a binary tree, grown from their written-out bits: from
// the root, each bit leads to a child; a code's last bit leads to a leaf that
// holds its nibble.
struct CodeTree {
  struct Node {
    std::array<int, 2> child = {-1, -1};
    int nibble = -1;
  };
  std::vector<Node> nodes = std::vector<Node>(1);

  CodeTree() {
    for (std::size_t n = 0; n < kCodes.size(); ++n) {
      std::size_t node = 0;
      for (const char bit : kCodes[n]) {
        const std::size_t way = bit == '1' ? 1 : 0;
        if (nodes[node].child[way] < 0) {
          nodes[node].child[way] = static_cast<int>(nodes.size());
          nodes.emplace_back();
        }
        node = static_cast<std::size_t>(nodes[node].child[way]);
      }
      nodes[node].nibble = static_cast<int>(n);
    }
  }
};

}  // namespace

KRM_ORACLE Bytes ReferenceEncode(const Bytes& bytes) {
  // Each character of each code sets or leaves the next bit, first bit at the
  // top of its byte; the fill bits stay 0.
  std::size_t bits = 0;
  for (const std::uint8_t byte : bytes) {
    bits += kCodes[byte >> 4].size() + kCodes[byte & 0x0F].size();
  }
  Bytes stream((bits + 7) / 8);
  std::uint8_t* out = stream.data();
  std::size_t bit = 0;
  for (const std::uint8_t byte : bytes) {
    for (const int nibble : {byte >> 4, byte & 0x0F}) {
      for (const char c : kCodes[static_cast<std::size_t>(nibble)]) {
        if (c == '1') out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | 0x80 >> bit % 8);
        ++bit;
      }
    }
  }
  return stream;
}

KRM_ORACLE ReferenceResult ReferenceDecode(const Bytes& stream, std::size_t count,
                                           StreamPlace place) {
  const std::size_t bits = stream.size() * 8;
  const auto bitAt = [&stream](std::size_t i) {
    return ((stream[i / 8] >> (7 - i % 8)) & 1) != 0 ? '1' : '0';
  };
  ReferenceResult r;
  const auto fail = [&r, &place](krmr_fault_kind kind, std::size_t at) {
    r.fault.kind = kind;
    r.fault.offset = static_cast<std::uint32_t>(place.offset + at / 8);
    r.fault.bit = static_cast<unsigned>(at % 8);
    r.fault.image_offset = static_cast<std::uint32_t>(place.image + r.bytes.size());
    return r;
  };
  static const CodeTree tree;
  std::size_t at = 0;
  int high = -1;
  while (r.bytes.size() < count) {
    // Down the tree, one stream bit at a time from at, to a code's leaf; or
    // off it, or out of bits, where no code starts.
    int node = 0;
    std::size_t next = at;
    while (node >= 0 && tree.nodes[static_cast<std::size_t>(node)].nibble < 0 && next < bits) {
      node = tree.nodes[static_cast<std::size_t>(node)].child[bitAt(next++) == '1' ? 1 : 0];
    }
    const int nibble = node < 0 ? -1 : tree.nodes[static_cast<std::size_t>(node)].nibble;
    if (nibble < 0) {
      if (bits - at >= 8) {
        for (std::size_t i = 0; i < 8; ++i) {
          r.fault.found = static_cast<std::uint8_t>(r.fault.found << 1 | (bitAt(at + i) - '0'));
        }
        return fail(KRMR_FAULT_DEAD_PATTERN, at);
      }
      // Fewer than 8 bits, which start no code: zeros could be fill bits, and
      // the stream stops before the count; a 1 begins a code cut off.
      for (std::size_t i = at; i < bits; ++i) {
        if (bitAt(i) == '1') return fail(KRMR_FAULT_END_INSIDE_CODE, at);
      }
      return fail(KRMR_FAULT_END_BEFORE_IMAGE, at);
    }
    at = next;
    if (high < 0) {
      high = nibble;
    } else {
      r.bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  // The rest of the last code's byte: fill bits of 0; then nothing.
  const std::size_t end = (at + 7) / 8 * 8;
  for (std::size_t i = at; i < end; ++i) {
    if (bitAt(i) == '1') return fail(KRMR_FAULT_FILL_BIT, i);
  }
  if (bits > end) return fail(KRMR_FAULT_LEFT_OVER, end);
  return r;
}

const ContainerHeader& Header() {
  static const ContainerHeader header = [] {
    ContainerHeader h{};
    const std::string_view magic(KRMR_MAGIC, KRMR_MAGIC_SIZE);
    std::copy(magic.begin(), magic.end(), h.begin());
    for (std::size_t i = KRMR_HEADER_COUNT_FROM; i < h.size(); ++i) {
      h[i] = static_cast<std::uint8_t>(i);
    }
    return h;
  }();
  return header;
}

std::array<std::uint8_t, kSignatureSize> SignatureBlockOf(const std::uint8_t* bank0) {
  std::array<std::uint8_t, kSignatureSize> block{};
  unsigned sum = KRMR_SUM_SEED;
  unsigned x = KRMR_XOR_SEED;
  for (std::size_t k = 0; k < KRMR_SIGNATURE_SAMPLES; ++k) {
    const std::uint8_t sample = bank0[KRMR_SAMPLE_FIRST + KRMR_SAMPLE_STEP * k];
    block[k] = sample;
    sum += sample;
    x ^= sample;
  }
  block[KRMR_SUM_OFFSET - KRMR_SIGNATURE_OFFSET] = static_cast<std::uint8_t>(sum);
  block[KRMR_XOR_OFFSET - KRMR_SIGNATURE_OFFSET] = static_cast<std::uint8_t>(x);
  return block;
}

void StampSignature(std::uint8_t* bank0) {
  const auto block = SignatureBlockOf(bank0);
  std::copy(block.begin(), block.end(), bank0 + kSignatureOffset);
}

Bytes ReferenceContainer(const Bytes& image) {
  Bytes container(Header().begin(), Header().end());
  const Bytes stream = ReferenceEncode(image);
  container.insert(container.end(), stream.begin(), stream.end());
  return container;
}

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

Bytes FromBits(const std::string& text) {
  Bytes out;
  int n = 0;
  for (const char c : text) {
    if (c == ' ') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

std::string_view KindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::kErased:
      return "erased";
    case ImageKind::kZeros:
      return "zeros";
    case ImageKind::kLongest:
      return "longest";
    case ImageKind::kRandom:
      return "random";
    case ImageKind::kFirmware:
      return "firmware";
    case ImageKind::kNearlyErased:
      return "nearly-erased";
    case ImageKind::kSparse:
      return "sparse";
    case ImageKind::kSourceEnds:
      return "source-ends";
    case ImageKind::kRuns:
      break;
  }
  return "runs";
}

namespace {

// The draws of one image.
class ImageDraws {
 public:
  explicit ImageDraws(std::uint32_t seed) : rng_(seed) {}
  std::size_t Below(std::size_t n) { return rng_() % n; }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(rng_()); }
  // A byte as they come in machine code: 0x00 a quarter of the time, 0xFF an
  // eighth, a value below 16 a quarter, any value the rest.
  std::uint8_t CodeByte() {
    const auto r = static_cast<std::uint32_t>(rng_());
    switch (r % 8) {
      case 0:
      case 1:
        return 0x00;
      case 2:
        return 0xFF;
      case 3:
      case 4:
        return static_cast<std::uint8_t>((r >> 8) & 0x0F);
      default:
        return static_cast<std::uint8_t>(r >> 8);
    }
  }
  // code code-like bytes from bank, then tables bytes of tables: every
  // fourth byte 0x00.
  void Firmware(std::uint8_t* bank, std::size_t code, std::size_t tables) {
    for (std::size_t i = 0; i < code; ++i) bank[i] = CodeByte();
    for (std::size_t i = code; i < code + tables; ++i) {
      bank[i] = (i % 4 == 3) ? 0x00 : static_cast<std::uint8_t>(rng_() >> 24);
    }
  }

 private:
  std::mt19937 rng_;
};

}  // namespace

Bytes MakeImage(ImageKind kind, std::uint32_t seed) {
  Bytes image(kImageSize, KRMR_ERASED);
  ImageDraws draw(seed);
  switch (kind) {
    case ImageKind::kErased:
      break;
    case ImageKind::kZeros:
      std::fill(image.begin(), image.end(), 0x00);
      break;
    case ImageKind::kLongest:
      std::fill(image.begin(), image.end(), 0x33);
      break;
    case ImageKind::kRandom:
      for (auto& b : image) b = draw.Byte();
      break;
    case ImageKind::kFirmware:
      draw.Firmware(image.data(), 40 * 1024, 8 * 1024);
      draw.Firmware(image.data() + KRMR_BANK1_OFFSET, 24 * 1024, 8 * 1024);
      break;
    case ImageKind::kNearlyErased:
      for (std::size_t n = draw.Below(4); n > 0; --n) image[draw.Below(kImageSize)] = draw.Byte();
      break;
    case ImageKind::kSparse:
      for (std::size_t n = 1 + draw.Below(8); n > 0; --n) {
        const std::size_t at = draw.Below(kImageSize);
        const std::size_t length = std::min<std::size_t>(1 + draw.Below(3000), kImageSize - at);
        for (std::size_t i = 0; i < length; ++i) image[at + i] = draw.CodeByte();
      }
      break;
    case ImageKind::kSourceEnds:
      image[kSignatureOffset - 1] = draw.Byte();
      image[KRMR_BANK1_OFFSET + kBankSize - 2] = draw.Byte();
      image[draw.Below(kSignatureOffset)] = 0x00;
      break;
    case ImageKind::kRuns:
      for (std::size_t at = 0; at < kImageSize;) {
        const std::size_t length = std::min<std::size_t>(1 + draw.Below(20000), kImageSize - at);
        const std::uint8_t value = draw.Below(3) == 0 ? 0x00 : draw.Byte();
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), length, value);
        at += length;
      }
      break;
  }
  StampSignature(image.data());
  return image;
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}

}  // namespace krm::test
