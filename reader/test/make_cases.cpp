// SPDX-License-Identifier: MIT
// make_cases EXAMPLE.krm DIR: writes the cross tests' cases into DIR: a few
// containers (the packed example as given, and images made here) and
// cases.txt, one line per damaged copy of one of them with the verdict that
// an independent reading on the host gives (test::Oracle: the
// reference decoder and zlib's CRC-32s):
//   FILE OP AT BYTE  KIND OFFSET BIT IMAGE FOUND EXPECTED BLOCK
//   DELIVERED DELIVERED_CRC IMAGE_CRC BANK0_CRC BANK1_CRC  NAME...
// OP: 0 as is, 1 flip bit AT, 2 keep AT bytes, 3 append BYTE, 4 set AT to
// BYTE. DELIVERED: the image bytes decoded before the verdict; the CRCs are
// 0 unless the whole image was decoded.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ReaderCases.h"

namespace krm::test {
namespace {

int MakeCases(const std::string& examplePath, const std::string& dir) {
  const Bytes example = ReadFile(examplePath);
  const Reading c = Oracle(example);
  if (c.fault.kind != KRMR_FAULT_NONE) {
    std::fprintf(stderr, "make_cases: %s is not a valid container\n", examplePath.c_str());
    return 1;
  }

  // The example as packed, an erased image, the longest stream there is, and
  // the example with a sample and with the sum byte of its block wrong.
  Bytes badSample = c.image;
  badSample[kSignatureOffset + 3] ^= 0x01;
  Bytes badSum = c.image;
  badSum[kSumOffset] ^= 0x80;
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"example.krm", example},
      {"erased.krm", ReferenceContainer(MakeImage(ImageKind::kErased))},
      {"longest.krm", ReferenceContainer(MakeImage(ImageKind::kLongest))},
      {"bad-sample.krm", ReferenceContainer(badSample)},
      {"bad-sum.krm", ReferenceContainer(badSum)}};

  std::FILE* cases = std::fopen((dir + "/cases.txt").c_str(), "w");
  if (cases == nullptr) return 1;
  for (const auto& [name, container] : files) {
    WriteFile(dir + "/" + name, container);
    // About 40 single-bit flips across each stream.
    const std::size_t step = container.size() * 8 / 40 + 1;
    for (const Damage& d : DamagesOf(container.size(), step)) {
      const Bytes damaged = Apply(container, d);
      const Reading got = Oracle(damaged);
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

}  // namespace
}  // namespace krm::test

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_cases EXAMPLE.krm DIR\n");
    return 2;
  }
  try {
    return krm::test::MakeCases(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_cases: %s\n", e.what());
    return 1;
  }
}
