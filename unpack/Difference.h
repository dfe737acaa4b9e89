// Where two images differ: the runs of differing bytes of each bank, and a map
// of them. What --verify shows when a container is not what its sources make,
// and what --compare shows of two containers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace krm {

// A maximal run of bytes that differ, within one bank.
struct DifferenceRun {
  int bank = 0;
  std::size_t first = 0;  // bank address of the first differing byte
  std::size_t last = 0;   // and of the last
  std::size_t Bytes() const { return last - first + 1; }
};

struct ImageDifference {
  std::vector<DifferenceRun> runs;  // in address order, bank 0 first
  std::size_t total = 0;            // differing bytes in all
  bool Same() const { return total == 0; }
  std::size_t BankTotal(int bank) const;
  std::vector<DifferenceRun> BankRuns(int bank) const;
};

// a and b are whole images (kImageSize bytes each).
ImageDifference CompareImages(const std::uint8_t* a, const std::uint8_t* b);

// How many of a run's first bytes the reports show of each image: enough to
// tell a changed version string from a moved block.
inline constexpr std::size_t kRunBytesShown = 16;

// The first bytes of run r (at most kRunBytesShown) in image.
std::span<const std::uint8_t> RunStart(const std::uint8_t* image, const DifferenceRun& r);

// One character per KiB of a bank: '.' the same, '+' some bytes differ, '#'
// every byte differs.
std::string DifferenceMap(const std::uint8_t* bankA, const std::uint8_t* bankB);

}  // namespace krm
