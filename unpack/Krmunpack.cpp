#include "unpack/Krmunpack.h"

#include <new>

#include "unpack/Checks.h"
#include "unpack/Extract.h"
#include "unpack/Options.h"
#include "unpack/UnpackMessages.h"

namespace krm {

int RunKrmunpack(const std::vector<std::string>& args, Console& out, Console& err) {
  ParsedOptions parsed;
  try {
    parsed = ParseOptions(args);
  } catch (const std::bad_alloc&) {
    err.Print(unpackmsg::OutOfMemory());
    return unpackmsg::kExitUsage;
  }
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
    // --info and extraction read one container, and most of their memory
    // goes to it.
    if (o.mode == Mode::kVerify || o.mode == Mode::kCompare) {
      err.Print(unpackmsg::OutOfMemory());
    } else {
      err.Print(unpackmsg::OutOfMemoryReading(o.container));
    }
    return unpackmsg::kExitUsage;
  }
}

}  // namespace krm
