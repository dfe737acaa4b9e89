// Krmunpack's reports as JSON (--json): one object per run on standard output,
// written with nlohmann-json. The keys are listed in the README.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "unpack/ContainerReader.h"
#include "unpack/Difference.h"

namespace krm::report {

// What every mode's object starts with.
struct JsonHead {
  // {"container", name}, or {"old", name} and {"new", name} for --compare.
  std::vector<std::pair<std::string, std::string>> files;
  bool valid = false;
  // The error and the warnings as standard error shows them, without the
  // leading "Krmunpack: " and the line end; no fault when empty.
  std::string fault;
  std::vector<std::string> warnings;
};

// The text of a standard error line as the JSON object holds it.
std::string JsonText(const std::string& errorLine);

// c: the container as read, or nullptr when it could not be read.
std::string InfoJson(const JsonHead& head, const ContainerContents* c);
// d: the difference from the sources' image, or nullptr when none was made.
std::string VerifyJson(const JsonHead& head, const std::vector<std::string>& sources,
                       const ImageDifference* d);
// d: the difference between the two images, or nullptr when none was made.
std::string CompareJson(const JsonHead& head, const ImageDifference* d);

}  // namespace krm::report
