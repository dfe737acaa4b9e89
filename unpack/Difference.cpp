/*
 * Scans two images byte by byte into runs with bank-relative addresses, which the per-bank queries
 * and RunStart work from; the map counts differing bytes itself and needs no runs.
 */
#include "unpack/Difference.h"

#include "common/Container.h"

namespace krm {

std::size_t ImageDifference::BankTotal(int bank) const {
  std::size_t n = 0;
  for (const DifferenceRun& r : runs) n += r.bank == bank ? r.Bytes() : 0;
  return n;
}

std::vector<DifferenceRun> ImageDifference::BankRuns(int bank) const {
  std::vector<DifferenceRun> out;
  for (const DifferenceRun& r : runs) {
    if (r.bank == bank) out.push_back(r);
  }
  return out;
}

ImageDifference CompareImages(const std::uint8_t* a, const std::uint8_t* b) {
  ImageDifference d;
  // Each bank is scanned on its own, so differences at bank 0's end and bank 1's start stay two
  // runs.
  for (int bank = 0; bank < 2; ++bank) {
    const std::size_t base = bank == 0 ? 0 : kBank1Offset;
    std::size_t i = 0;
    while (i < kBankSize) {
      if (a[base + i] == b[base + i]) {
        ++i;
        continue;
      }
      DifferenceRun r;
      r.bank = bank;
      r.first = i;
      while (i < kBankSize && a[base + i] != b[base + i]) ++i;
      // i is now one past the run: if 0xFFFE and 0xFFFF differ, i is 0x10000 and last 0xFFFF.
      r.last = i - 1;
      d.total += r.Bytes();
      d.runs.push_back(r);
    }
  }
  return d;
}

std::span<const std::uint8_t> RunStart(const std::uint8_t* image, const DifferenceRun& r) {
  const std::size_t base = r.bank == 0 ? 0 : kBank1Offset;
  // The span points into image, which must outlive it.
  return {image + base + r.first, r.Bytes() < kRunBytesShown ? r.Bytes() : kRunBytesShown};
}

std::string DifferenceMap(const std::uint8_t* bankA, const std::uint8_t* bankB) {
  constexpr std::size_t kCell = 1024;
  std::string map;
  // Cells are read whole, so kBankSize must be a multiple of kCell: 65,536 / 1,024 gives 64
  // characters.
  for (std::size_t cell = 0; cell < kBankSize; cell += kCell) {
    std::size_t differ = 0;
    for (std::size_t i = cell; i < cell + kCell; ++i) differ += bankA[i] != bankB[i] ? 1 : 0;
    map += differ == 0 ? '.' : (differ == kCell ? '#' : '+');
  }
  return map;
}

}  // namespace krm
