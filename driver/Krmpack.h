// Krmpack's run: the command line, the image build and the container file
// (Krmunit.h), and every message (Messages.h). The only place that words what
// the build reports, and that decides the exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace krm {

// One run of Krmpack. commandLine[0] is the full path of the executable; the
// rest are the command-line arguments as the system split them: the options
// (PackOptions.h), then ObjectFile, SourceFile1 and SourceFile2. Messages go
// to out, warnings to err. Returns the exit status.
int RunKrmpack(const std::vector<std::string>& commandLine, Console& out, Console& err);

// The same from the command line as main receives it (argv[0] stands for the
// executable, whose full path the system is asked for), memory running out
// while its arguments are gathered included.
int RunKrmpackMain(int argc, const char* const* argv, Console& out, Console& err);

}  // namespace krm
