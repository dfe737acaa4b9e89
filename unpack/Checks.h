// Krmunpack's checking modes: --info, --verify (with or without the sources)
// and --compare, each as text or as JSON. Extraction is in Extract.h.
#pragma once

#include "platform/console.h"
#include "unpack/Options.h"

namespace krm {

// Each reads what it needs, reports on out and err, and returns the exit
// status.
int RunInfo(const Options& o, Console& out, Console& err);
int RunVerify(const Options& o, Console& out, Console& err);
int RunCompare(const Options& o, Console& out, Console& err);

}  // namespace krm
