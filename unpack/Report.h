// Krmunpack's text reports on standard output: what --info shows of a
// container, and where two images differ. What a fact says is worded in
// UnpackMessages.h; the reports lay it out.
#pragma once

#include <cstdint>
#include <string>

#include "unpack/ContainerReader.h"

namespace krm {
struct ImageDifference;
}

namespace krm::report {

// Per bank: how many bytes differ and the runs of them (at most 8 listed);
// with bytes, under each run listed its first bytes in a and in b (labelled
// "old" and "new"); with map, a map of one cell per KiB. a and b are the two
// images.
struct DifferenceView {
  bool bytes = false;
  bool map = false;
};
std::string DifferenceReport(const ImageDifference& d, const std::uint8_t* a, const std::uint8_t* b,
                             DifferenceView view);

// The header verdict, the code stream, the signature block as stored and as
// recomputed, the CRC-32s of the image and of each bank, and for each bank its
// ranges of bytes other than 0xFF, a map of one cell per KiB and its
// warnings; as much as the container allows when it is invalid. The
// container was read.
std::string InfoReport(const CheckedContainer& container);

}  // namespace krm::report
