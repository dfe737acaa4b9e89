#include "unpack/Krmunpack.h"

#include <new>

#include "unpack/Checks.h"
#include "unpack/Extract.h"
#include "unpack/Options.h"
#include "unpack/UnpackMessages.h"

namespace krm {

int RunKrmunpack(const std::vector<std::string>& args, Console& out, Console& err) {
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    err.Print(parsed.error);
    return unpackmsg::kExitUsage;
  }
  const Options& o = parsed.options;
  try {
    switch (o.mode) {
      case Mode::kHelp:
        out.Print(unpackmsg::Help());
        return unpackmsg::kExitOk;
      case Mode::kVersion:
        out.Print(unpackmsg::Version());
        return unpackmsg::kExitOk;
      case Mode::kInfo:
        return RunInfo(o, out, err);
      case Mode::kVerify:
        return RunVerify(o, out, err);
      case Mode::kCompare:
        return RunCompare(o, out, err);
      case Mode::kExtract:
        return RunExtract(o, out, err);
    }
    return unpackmsg::kExitUsage;  // not reached: every mode has its case above
  } catch (const std::bad_alloc&) {
    err.Print(unpackmsg::OutOfMemoryReading(o.container));
    return unpackmsg::kExitUsage;
  }
}

}  // namespace krm
