// Krmunpack: checks a container, describes it, compares it, or writes its
// banks back out as sources that Krmpack packs into the same container. Its
// rooms: the command line (Options.h); reading and checking a container, as
// facts (ContainerReader.h); what each mode finds, as a result value
// (Verify.h, Compare.h, Extract.h), and what a run found wrong or warns of
// (Findings.h); what the facts say, worded once (UnpackMessages.h); the text
// and JSON reports that lay them out (Report.h, JsonReport.h); each mode's
// run, which shows its facts and gives the status (Modes.h); what a bank
// holds (Banks.h) and where two images differ (Difference.h). This is the run
// that picks the mode.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"

namespace krm {

// One run. args[0] is the program's name; paths are taken as given, relative
// to the working directory. Returns the exit status. Flushes out at its end:
// where standard output holds the result, a failure to write it fails the
// run (status 2); after extraction, whose result is the bank files, it is
// told and the status stays theirs.
int RunKrmunpack(const std::vector<std::string>& args, Console& out, Console& err);

// The same from the command line as main receives it (argv[0], or
// "Krmunpack" when argc is 0, is the program's name), memory running out
// while its arguments are gathered included.
int RunKrmunpackMain(int argc, const char* const* argv, Console& out, Console& err);

}  // namespace krm
