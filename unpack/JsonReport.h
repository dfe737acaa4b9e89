// Krmunpack's reports as JSON (--json): one object per run on standard output,
// written with nlohmann-json. The keys are listed in the README. Every object
// starts with its files, "valid", "fault" (the first problem, or null) and
// "warnings", worded as standard error words them (Checks.h, FindingsOf).
#pragma once

#include <string>

#include "unpack/Checks.h"
#include "unpack/ContainerReader.h"

namespace krm::report {

std::string InfoJson(const CheckedContainer& k);
std::string VerifyJson(const VerifyResult& r);
std::string CompareJson(const CompareResult& r);

}  // namespace krm::report
