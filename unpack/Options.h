// Krmunpack's command line: what to do, with which files, and how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Manifest.h"
#include "unpack/Banks.h"

namespace krm {

// kManifest: --manifest FILE without a mode, which writes a manifest of the
// container.
enum class Mode { kExtract, kInfo, kVerify, kCompare, kHelp, kVersion, kManifest };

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
  // --base: the address of each bank's first byte in Intel HEX or S-record
  // bank files, a multiple of 0x10000; 0 when not given.
  std::uint32_t base = 0;
  // --manifest FILE: with --verify the manifest checked against, else the
  // one written (Mode::kManifest), with the user's fields it records.
  std::optional<std::string> manifest{};
  std::optional<std::string> firmwareVersion{};
  std::optional<std::string> target{};
};

// What is wrong with a command line, as a value: the fault, and the
// argument or value that shows it. UnpackMessages.h words it.
struct OptionsFault {
  enum class Kind {
    kUnknownOption,      // argument: the option
    kNoContainer,        // no file named
    kTooManyContainers,  // argument: the first file too many
    kTooManySources,     // --verify; argument: the first file too many
    kCompareNeedsTwo,    // --compare with one file
    kCompareTooMany,     // argument: the first file too many
    kConflictingModes,   // first, argument: the two mode options, in the order given
    kJsonNeedsAReport,   // --json for extraction
    kExtractOnlyOption,  // argument: the first extraction option, given to another mode
    kVerifyOnlyOption,   // argument: the first --verify option, given to another mode
    kBadCrc32,           // argument: --crc32's value, or "" when it has none
    kBadRecordSize,      // argument: the value of first (--hex, --srec)
    kBadBase,            // argument: --base's value, or "" when it has none
    kBaseNeedsRecords,   // --base for raw bank files
    kOutputDirNeedsAFolder,
    kStandardInputTwice,           // --compare - -
    kStandardInputNeedsOutputDir,  // extraction from "-" without --output-dir
    kManifestNeedsAFile,           // --manifest without a value, or an empty one
    kManifestOption,               // --manifest with --info or --compare
    kManifestFieldOption,  // argument: --firmware-version or --target, not writing a manifest
    // argument: that option, value: its value, which userText refuses (kind
    // kNone: no value was given)
    kBadUserText,
  };
  Kind kind = Kind::kNoContainer;
  std::string argument;
  std::string first;  // kConflictingModes; kBadRecordSize: the option
  std::string value{};
  UserTextFault userText{};
};

// The command line read whole: the options, or what is wrong with it.
struct ParsedOptions {
  Options options;
  std::optional<OptionsFault> fault;  // set: the command line is wrong
};

// args[0] is the program's name. "--" ends the options; --help and --version
// win over everything after them. A container named "-" is standard input:
// one container of --compare at most, and extraction from it needs
// --output-dir.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

}  // namespace krm
