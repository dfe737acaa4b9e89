// Krmunpack's reports on standard output: what --info shows of a container.
// The message texts are in UnpackMessages.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "unpack/ContainerReader.h"

namespace krm {
struct ImageDifference;
}

namespace krm::report {

// A CRC-32 as the reports show it: 8 upper-case hexadecimal digits.
std::string Hex32(std::uint32_t value);

// Per bank: how many bytes differ and the runs of them (at most 8 listed),
// and with withMap a map of one cell per KiB; a and b are the two images.
std::string DifferenceReport(const ImageDifference& d, const std::uint8_t* a, const std::uint8_t* b,
                             bool withMap);

// The header verdict, the code stream, the signature block as stored and as
// recomputed, the CRC-32s of the image and of each bank, and for each bank its ranges of bytes
// other than 0xFF and a map of one cell per KiB; as much as the container allows when it is
// invalid.
std::string InfoReport(std::string_view file, const ContainerContents& c);

}  // namespace krm::report
