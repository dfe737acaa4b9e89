// Krmunpack: checks a container, describes it, or writes its banks back out
// as sources that Krmpack packs into the same container. Its rooms: the
// command line (Options.h), the reports (Report.h), the message texts
// (UnpackMessages.h), extraction (Extract.h); this is the run that joins them.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace krm {

// One run. args[0] is the program's name; paths are taken as given, relative
// to the working directory. Returns the exit status.
int RunKrmunpack(const std::vector<std::string>& args, Console& out, Console& err);

}  // namespace krm
