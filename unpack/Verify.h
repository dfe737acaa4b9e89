// --verify's facts: the container checked and, when it is valid, its image
// compared with the image its sources give (when they are named) and its
// CRC-32 with the one expected (when one is). Modes.h shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ImageBuild.h"
#include "unpack/ContainerReader.h"
#include "unpack/Difference.h"

namespace krm {

struct VerifyResult {
  CheckedContainer container;
  std::vector<std::string> sources;
  // A source that gives no image: it is missing, not a regular file or
  // unreadable, or a record of it fails. Which of sources it is: its Source.
  std::optional<SourceFailure> failedSource;
  std::vector<std::uint8_t> sourceImage;      // the image the sources give, once built
  std::optional<ImageDifference> difference;  // the container's image against sourceImage
  std::optional<std::uint32_t> expectedCrc;   // the image's CRC-32, as expected
  // Whether the image has the expected CRC-32; unset when nothing was
  // compared (none expected, or the container is invalid).
  std::optional<bool> crcMatches;
};

VerifyResult Verify(const std::string& container, const std::vector<std::string>& sources,
                    std::optional<std::uint32_t> expectedCrc = std::nullopt);

}  // namespace krm
