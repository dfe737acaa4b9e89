// Krmunpack's checking modes: --info, --verify (with or without the sources)
// and --compare. Each finds its facts into a result value (Verify, Compare;
// --info's is the CheckedContainer itself), then its run shows them as text
// or as JSON (--json) and gives the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/Krmunit.h"
#include "platform/console.h"
#include "unpack/ContainerReader.h"
#include "unpack/Difference.h"
#include "unpack/Options.h"

namespace krm {

// --verify: the container checked and, when it is valid and sources are
// named, the image they give compared with its image.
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

// --compare: both containers checked and, when both are valid, their images
// compared.
struct CompareResult {
  CheckedContainer older;
  CheckedContainer newer;
  std::optional<ImageDifference> difference;  // older's image against newer's
};

CompareResult Compare(const std::string& oldPath, const std::string& newPath);

// The problems and the warnings of a run, each worded once as "FILE: WHAT"
// (UnpackMessages.h): standard error shows every one as a line, problems
// first; a JSON object holds the first problem as its fault, and every
// warning.
struct Findings {
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
};

Findings FindingsOf(const CheckedContainer& k);
Findings FindingsOf(const VerifyResult& r);
Findings FindingsOf(const CompareResult& r);

// The findings as standard error shows them: problems first, a line each.
std::string Lines(const Findings& f);

// The exit statuses: 0 valid (and the images the same), 1 invalid (or the
// images differ), 2 a file that cannot be read.
int StatusOf(const CheckedContainer& k);
int StatusOf(const VerifyResult& r);
int StatusOf(const CompareResult& r);

// Each finds its facts, shows them on out (the report) and err (the
// problems, then the warnings) and returns the exit status.
int RunInfo(const Options& o, Console& out, Console& err);
int RunVerify(const Options& o, Console& out, Console& err);
int RunCompare(const Options& o, Console& out, Console& err);

}  // namespace krm
