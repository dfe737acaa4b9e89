// Krmunpack's reports as JSON (--json): one object per run on standard output,
// written with nlohmann-json from the facts a mode found. The keys are listed
// in the README. Every object starts with its files, "valid", "fault" (the
// first problem, worded as standard error words it, or null),
// "container_fault" (that fault's values) and "warnings" (Findings.h).
#pragma once

#include <string>

#include "unpack/Compare.h"
#include "unpack/ContainerReader.h"
#include "unpack/Verify.h"

namespace krm::report {

std::string InfoJson(const CheckedContainer& container);
std::string VerifyJson(const VerifyResult& r);
std::string CompareJson(const CompareResult& r);

}  // namespace krm::report
