// The scratch files of the file layer beside their targets: the temporary
// file of an OutputFile (file.cpp), the old file a FileGroup sets aside
// (file_group.cpp). Only platform/ includes this.
#pragma once

#include <string>

namespace krm::platform {

// The next fresh name in folder for this process: ".krmPID-N" and the
// suffix, N counting up over the whole run for each suffix, so that the files
// of one run never try each other's names (each try is a system call). Short
// whatever the length of the target's name, so that every name the file
// system takes for the target works.
enum class Scratch { kTemporary, kSetAside };
std::string ScratchName(const std::string& folder, Scratch kind);

// How many fresh names are tried before giving up: only files left behind by
// killed processes of the same number can take them.
inline constexpr unsigned kScratchNames = 100;

}  // namespace krm::platform
