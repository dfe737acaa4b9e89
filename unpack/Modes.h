// Krmunpack's modes, each as a run: it finds its facts (CheckContainer for
// --info, Verify, Compare, Extract), words and lays them out
// (UnpackMessages.h, Report.h, JsonReport.h), shows them on out (the report)
// and err (the problems, then the warnings), and returns the exit status.
#pragma once

#include "platform/console.h"
#include "unpack/Options.h"

namespace krm {

int RunInfo(const Options& o, Console& out, Console& err);
int RunVerify(const Options& o, Console& out, Console& err);
int RunCompare(const Options& o, Console& out, Console& err);
// The bank files written on out; the problem, what was left where it should
// not be and the container's warnings on err.
int RunExtract(const Options& o, Console& out, Console& err);
// --manifest FILE without a mode: the manifest written on out; the problem
// and the container's warnings on err.
int RunManifest(const Options& o, Console& out, Console& err);

}  // namespace krm
