// Krmunpack's extraction: both banks of a checked container written beside it
// (or in a folder of their own) as source files that Krmpack packs into the same container. Extract
// finds what happened into a result value; RunExtract (Modes.h) shows it and gives the exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "unpack/Banks.h"
#include "unpack/ContainerReader.h"
#include "unpack/WriteRefusal.h"

namespace krm {

// The name that bank files of a container read from standard input take in
// place of the container's.
inline constexpr std::string_view kStandardInputBase = "stdin";

// The file names extraction writes for the container at containerPath: the
// container's name without its extension (kStandardInputBase for standard
// input), then ".bank0.bin"/".bank1.bin", ".h00"/".h01" for Intel HEX, or
// ".bank0.srec"/".bank1.srec" for S-records; beside the container, or in
// outputDir when it is not empty.
std::string BankFileName(const std::string& containerPath, const std::string& outputDir, int bank,
                         BankFormat format);

struct ExtractResult {
  CheckedContainer container;  // nothing is written unless it is valid
  std::string names[2];
  std::size_t lengths[2] = {};  // of the bank files, once written

  // Why no bank file was written, about the file names[refusedBank].
  std::optional<WriteRefusal> refusal;
  int refusedBank = 0;
  // What the pair left where it should not be (platform::FileGroup), written
  // or not.
  std::vector<platform::FileGroup::Stray> strays;

  bool Written() const { return container.Valid() && !refusal; }
};

// Checks the container at containerPath ("-": standard input) and writes both
// bank files as a pair, or nothing: in format, named by BankFileName (in
// outputDir unless it is empty), replacing files of those names only when
// force is set; in Intel HEX or S-records each bank's first byte at base.
ExtractResult Extract(const std::string& containerPath, const std::string& outputDir,
                      BankFormat format, bool force, std::uint32_t base = 0);

}  // namespace krm
