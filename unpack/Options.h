// Krmunpack's command line: what to do, with which files, and how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "unpack/Banks.h"

namespace krm {

enum class Mode { kExtract, kInfo, kVerify, kCompare, kHelp, kVersion };

struct Options {
  Mode mode = Mode::kExtract;
  BankFormat format = BankFormat::kRaw;  // of the bank files extraction writes
  bool force = false;                    // extraction replaces existing files
  bool json = false;                     // --info, --verify, --compare: JSON on standard output
  // Extraction: the folder of the bank files; empty: beside the container.
  std::string outputDir;
  std::string container;             // --compare: the old one; "-": standard input
  std::string other;                 // --compare: the new container
  std::vector<std::string> sources;  // --verify: none, one or two
  // --verify --crc32: the CRC-32 the image must have.
  std::optional<std::uint32_t> imageCrc;
};

// The command line read whole: the options, or what is wrong with it (the
// message to show, ending in a line feed).
struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line is good
};

// args[0] is the program's name. "--" ends the options; --help and --version
// win over everything after them. A container named "-" is standard input:
// one container of --compare at most, and extraction from it needs
// --output-dir.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace krm
