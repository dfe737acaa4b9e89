// SPDX-License-Identifier: MIT
// make_cases EXAMPLE.krm DIR: writes the cross tests' cases into DIR: a few
// containers (the packed example as given, and images made here) and
// cases.txt, one line per damaged copy of one of them with the verdict that
// an independent reading on the host gives (readertest::Oracle: the tests'
// reference decoder and zlib's CRC-32s):
//   FILE OP AT BYTE  KIND OFFSET BIT IMAGE FOUND EXPECTED BLOCK
//   DELIVERED DELIVERED_CRC IMAGE_CRC BANK0_CRC BANK1_CRC  NAME...
// OP: 0 as is, 1 flip bit AT, 2 keep AT bytes, 3 append BYTE, 4 set AT to
// BYTE. DELIVERED: the image bytes decoded before the verdict; the CRCs are
// 0 unless the whole image was decoded.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reader/test/ReaderCases.h"

namespace {

using krm::readertest::Bytes;
using krm::readertest::Crc;
using krm::readertest::Damage;

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_cases EXAMPLE.krm DIR\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes example((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const krm::readertest::Reading c = krm::readertest::Oracle(example);
  if (c.fault.kind != KRMR_FAULT_NONE) {
    std::fprintf(stderr, "make_cases: %s is not a valid container\n", argv[1]);
    return 1;
  }
  const std::string dir = argv[2];

  // The example as packed, an erased image, the longest stream there is, and
  // the example with a sample and with the sum byte of its block wrong.
  Bytes erased(krm::kImageSize, krm::kErased);
  krm::StampSignature(erased.data());
  Bytes longest(krm::kImageSize, 0x33);
  krm::StampSignature(longest.data());
  Bytes badSample = c.image;
  badSample[krm::kSignatureOffset + 3] ^= 0x01;
  Bytes badSum = c.image;
  badSum[krm::kSumOffset] ^= 0x80;
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"example.krm", example},
      {"erased.krm", krm::readertest::ContainerOf(erased)},
      {"longest.krm", krm::readertest::ContainerOf(longest)},
      {"bad-sample.krm", krm::readertest::ContainerOf(badSample)},
      {"bad-sum.krm", krm::readertest::ContainerOf(badSum)}};

  std::FILE* cases = std::fopen((dir + "/cases.txt").c_str(), "w");
  if (cases == nullptr) return 1;
  for (const auto& [name, container] : files) {
    if (!Write(dir + "/" + name, container)) return 1;
    // About 40 single-bit flips across each stream.
    const std::size_t step = container.size() * 8 / 40 + 1;
    for (const Damage& d : krm::readertest::DamagesOf(container.size(), step)) {
      const Bytes damaged = krm::readertest::Apply(container, d);
      const krm::readertest::Reading got = krm::readertest::Oracle(damaged);
      const krmr_fault& f = got.fault;
      std::fprintf(cases, "%s %d %zu %u  %d %u %u %u %u %u %u  %zu %08X %08X %08X %08X  %s\n",
                   name.c_str(), static_cast<int>(d.op), d.at, d.byte, static_cast<int>(f.kind),
                   f.offset, f.bit, f.image_offset, f.found, f.expected, f.block, got.image.size(),
                   Crc(got.image.data(), got.image.size()), got.crcImage, got.crcBank0,
                   got.crcBank1, d.name.c_str());
    }
  }
  return std::fclose(cases) == 0 ? 0 : 1;
}
