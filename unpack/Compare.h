// --compare's facts: both containers checked and, when both are valid, their
// images compared. Modes.h shows them.
#pragma once

#include <optional>
#include <string>

#include "unpack/ContainerReader.h"
#include "unpack/Difference.h"

namespace krm {

struct CompareResult {
  CheckedContainer older;
  CheckedContainer newer;
  std::optional<ImageDifference> difference;  // older's image against newer's
};

CompareResult Compare(const std::string& oldPath, const std::string& newPath);

}  // namespace krm
