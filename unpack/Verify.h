// --verify's facts: the container checked and, when it is valid and sources
// are named, the image they give compared with its image. Modes.h shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/Krmunit.h"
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
};

VerifyResult Verify(const std::string& container, const std::vector<std::string>& sources);

}  // namespace krm
