#include "unpack/Krmunpack.h"

#include <new>

#include "unpack/Checks.h"
#include "unpack/Extract.h"
#include "unpack/Options.h"
#include "unpack/UnpackMessages.h"

namespace krm {

namespace {

int RunExtract(const Options& o, Console& out, Console& err) {
  const Checked k = Check(o.container);
  if (!k.Valid()) {
    err.Print(k.error);
    return k.Status();
  }
  const int status = Extract(o, k.c, out, err);
  // Said once the bank files are written: repacking them cannot give it back.
  if (status == unpackmsg::kExitOk) {
    for (const std::string& w : k.warnings) err.Print(w);
  }
  return status;
}

}  // namespace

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
        break;
    }
    return RunExtract(o, out, err);
  } catch (const std::bad_alloc&) {
    err.Print(unpackmsg::CannotRead(o.container, "out of memory"));
    return unpackmsg::kExitUsage;
  }
}

}  // namespace krm
