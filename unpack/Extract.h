// Krmunpack's extraction: both banks of a checked container written beside it
// as source files that Krmpack packs into the same container.
#pragma once

#include <string>

#include "platform/console.h"
#include "unpack/ContainerReader.h"
#include "unpack/Options.h"

namespace krm {

// The file names extraction writes for the container at path: the container's
// name without its extension, then ".bank0.bin"/".bank1.bin", or ".h00"/".h01"
// for Intel HEX.
std::string BankFileName(const std::string& containerPath, int bank, BankFormat format);

// Writes both bank files of the valid container c as a pair, or nothing;
// reports on out and err. Returns the exit status.
int Extract(const Options& o, const ContainerContents& c, Console& out, Console& err);

}  // namespace krm
