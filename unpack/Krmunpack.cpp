#include "unpack/Krmunpack.h"

#include <new>

#include "unpack/Modes.h"
#include "unpack/Options.h"
#include "unpack/UnpackMessages.h"

namespace krm {

namespace {

void PrintAround(Console& err, unpackmsg::LineAround line, std::string_view middle) {
  err.Print(line.before);
  err.Print(middle);
  err.Print(line.after);
}

int RunMode(const Options& o, Console& out, Console& err) {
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
    case Mode::kManifest:
      return RunManifest(o, out, err);
  }
  return unpackmsg::kExitUsage;  // not reached: every mode has its case above
}

// The run's status once what it printed on out is written, or could not be.
int Delivered(const Options& o, int status, Console& out, Console& err) {
  if (out.Flush()) return status;
  // The bank files are what a build needs, and they are in place: the status
  // stays theirs. Elsewhere standard output is the result, and it is lost.
  const bool filesInPlace = o.mode == Mode::kExtract && status == unpackmsg::kExitOk;
  PrintAround(err, unpackmsg::StandardOutputLost(filesInPlace), out.Reason());
  return filesInPlace ? status : unpackmsg::kExitUsage;
}

}  // namespace

int RunKrmunpack(const std::vector<std::string>& args, Console& out, Console& err) {
  ParsedOptions parsed;
  std::string wrong;  // what is wrong with the command line, worded
  try {
    parsed = ParseOptions(args);
    if (parsed.fault) wrong = unpackmsg::CommandLineError(*parsed.fault);
  } catch (const std::bad_alloc&) {
    err.Print(unpackmsg::OutOfMemory());
    return unpackmsg::kExitUsage;
  }
  if (parsed.fault) {
    err.Print(wrong);
    return unpackmsg::kExitUsage;
  }
  const Options& o = parsed.options;
  try {
    return Delivered(o, RunMode(o, out, err), out, err);
  } catch (const std::bad_alloc&) {
    // --info and extraction read one container, and most of their memory
    // goes to it.
    if (o.mode == Mode::kInfo || o.mode == Mode::kExtract) {
      PrintAround(err, unpackmsg::OutOfMemoryReading(), unpackmsg::ContainerName(o.container));
    } else {
      err.Print(unpackmsg::OutOfMemory());
    }
    return unpackmsg::kExitUsage;
  }
}

int RunKrmunpackMain(int argc, const char* const* argv, Console& out, Console& err) {
  std::vector<std::string> args;
  try {
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    if (args.empty()) args.emplace_back("Krmunpack");
  } catch (const std::bad_alloc&) {
    err.Print(unpackmsg::OutOfMemory());
    return unpackmsg::kExitUsage;
  }
  return RunKrmunpack(args, out, err);
}

}  // namespace krm
