#include "unpack/Krmunpack.h"

#include <new>

#include "unpack/ContainerReader.h"
#include "unpack/Extract.h"
#include "unpack/Checks.h"
#include "unpack/Options.h"
#include "unpack/UnpackMessages.h"

namespace krm {

namespace umsg = unpackmsg;

namespace {

int RunExtract(const Options& o, Console& out, Console& err) {
  std::vector<std::uint8_t> bytes;
  std::size_t fileSize = 0;
  std::string reason;
  if (!LoadContainerFile(o.container, bytes, fileSize, reason)) {
    err.Print(umsg::CannotRead(o.container, reason));
    return umsg::kExitUsage;
  }
  const ContainerContents c = ReadContainer(bytes.data(), bytes.size(), fileSize);
  if (!c.Valid()) {
    err.Print(umsg::Invalid(o.container, c));
    return umsg::kExitInvalid;
  }
  return Extract(o, c, out, err);
}

}  // namespace

int RunKrmunpack(const std::vector<std::string>& args, Console& out, Console& err) {
  const ParsedOptions parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    err.Print(parsed.error);
    return umsg::kExitUsage;
  }
  const Options& o = parsed.options;
  try {
    switch (o.mode) {
      case Mode::kHelp:
        out.Print(umsg::Help());
        return umsg::kExitOk;
      case Mode::kVersion:
        out.Print(umsg::Version());
        return umsg::kExitOk;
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
    err.Print(umsg::CannotRead(o.container, "out of memory"));
    return umsg::kExitUsage;
  }
}

}  // namespace krm
