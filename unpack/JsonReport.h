// Krmunpack's reports as JSON (--json): one object per run on standard output,
// written with nlohmann-json from the facts a mode found and the run's
// findings, the same that standard error tells. The keys are listed in
// docs/krmunpack.md. Every object starts with its files, "valid", "fault"
// (the first problem, worded as standard error words it, or null),
// "container_fault" (that fault's values) and "warnings" (Findings.h).
#pragma once

#include <string>

#include "unpack/Compare.h"
#include "unpack/ContainerReader.h"
#include "unpack/Findings.h"
#include "unpack/Verify.h"

namespace krm::report {

// Each from its result and the findings of that result (FindingsOf).
std::string InfoJson(const CheckedContainer& container, const Findings& findings);
std::string VerifyJson(const VerifyResult& r, const Findings& findings);
std::string CompareJson(const CompareResult& r, const Findings& findings);

}  // namespace krm::report
