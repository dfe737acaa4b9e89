// Krmunpack's reports on standard output: what --info shows of a container.
// The message texts are in UnpackMessages.h.
#pragma once

#include <string>
#include <string_view>

#include "unpack/ContainerReader.h"

namespace krm::report {

// The header verdict, the code stream, the signature block as stored and as
// recomputed, and for each bank its ranges of bytes other than 0xFF and a map
// of one cell per KiB; as much as the container allows when it is invalid.
std::string InfoReport(std::string_view file, const ContainerContents& c);

}  // namespace krm::report
