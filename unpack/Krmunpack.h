// Krmunpack: checks a container, describes it, or writes its banks back out
// as sources that Krmpack packs into the same container.
#pragma once

#include <string>
#include <vector>

#include "driver/Krmunit.h"

namespace krm {

// The file names extraction writes for the container at path: the container's
// name without its extension, then ".bank0.bin"/".bank1.bin", or ".h00"/".h01"
// for Intel HEX.
std::string BankFileName(const std::string& containerPath, int bank, bool hex);

// One run. args[0] is the program's name; paths are taken as given, relative
// to the working directory. Returns the exit status.
int RunKrmunpack(const std::vector<std::string>& args, Console& out, Console& err);

}  // namespace krm
