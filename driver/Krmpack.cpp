#include "driver/Krmpack.h"

#include <new>
#include <utility>

#include "driver/Krmunit.h"
#include "driver/Messages.h"
#include "platform/platform.h"

namespace krm {

namespace {

// The command-line arguments: ObjectFile, then SourceFile1 and SourceFile2.
constexpr std::size_t kObjectArg = 1;
constexpr std::size_t kSource1Arg = 2;

std::size_t ArgumentOf(Source source) {
  return kSource1Arg + static_cast<std::size_t>(BankOf(source));
}

// The path a name stands for: a full path as it is; any other name appended
// to the executable's folder byte for byte (nothing inserted, removed or
// resolved), so the working folder plays no part.
std::string PathOf(const std::string& base, const std::string& name) {
  return platform::IsFullPath(name) ? name : base + name;
}

// Memory ran out, after the banner. Constant texts only: nothing here may
// need memory.
int OutOfMemory(Console& out) {
  out.Print(packmsg::ErrorLine(packmsg::Error::kOutOfMemory));
  out.Print(packmsg::OutOfMemory());
  return packmsg::ExitStatus(packmsg::Error::kOutOfMemory);
}

}  // namespace

int RunKrmpack(const std::vector<std::string>& args, Console& out, Console& err) {
  using packmsg::Error;
  auto fail = [&out](Error error, const std::string& detail) {
    out.Print(packmsg::ErrorLine(error));
    out.Print(detail);
    return packmsg::ExitStatus(error);
  };
  // A source that could not be loaded: error 003, or 005 for a failing record.
  auto sourceFailed = [&fail, &args](const SourceFailure& failure) {
    const std::string& arg = args[ArgumentOf(failure.source)];
    const SourceError& e = failure.error;
    if (e.kind == SourceError::Kind::kBadRecord) {
      return fail(Error::kBadRecord, packmsg::BadRecord(arg, e));
    }
    return fail(Error::kUnreadable, packmsg::CannotRead(arg, e.reason));
  };

  out.Print(packmsg::kBanner);
  out.Print(packmsg::kRights);
  try {
    if (args.size() < 3) return fail(Error::kUsage, packmsg::UsageText());
    const std::string base = platform::DirectoryPart(args[0]);
    const std::string objectPath = PathOf(base, args[kObjectArg]);
    const std::string source1Path = PathOf(base, args[kSource1Arg]);
    if (!platform::FileExists(source1Path)) {
      // Both texts are made before either is shown.
      const std::string lookedFor =
          packmsg::LookedFor(source1Path, platform::IsFullPath(args[kSource1Arg]));
      const int status = fail(Error::kSourceMissing, packmsg::NotExists(args[kSource1Arg]));
      err.Print(lookedFor);
      return status;
    }
    // A SourceFile2 that fails the existence test is dropped by BuildImage,
    // with a note.
    const std::string source2Path = args.size() > ArgumentOf(Source::kSecond)
                                        ? PathOf(base, args[ArgumentOf(Source::kSecond)])
                                        : std::string();

    // Made before the build: once the container is in place, nothing may fail.
    const std::string success = packmsg::Success(args[kObjectArg]);
    // Worded before the container is touched, for the same reason: a warning
    // that cannot be made for lack of memory ends the run as error 006 with
    // nothing written, never after the container is in place.
    std::string warnings;
    if (const std::size_t after = ArgumentOf(Source::kSecond) + 1; args.size() > after) {
      warnings += packmsg::ArgumentsIgnored(args.size() - after, args[after]);
    }
    const auto word = [&warnings, &args](const std::vector<Note>& notes) {
      for (const Note& note : notes) {
        warnings += packmsg::Warning(note, args[ArgumentOf(note.source)], args[kObjectArg]);
      }
    };
    BuildError error;
    if (!BuildContainer(objectPath, source1Path, source2Path, error, word)) {
      if (error.source) return sourceFailed(*error.source);
      return fail(Error::kUnwritable,
                  packmsg::CannotWrite(args[kObjectArg], error.containerReason));
    }
    out.Print(success);
    // What the warnings tell concerns the container, so they come only with
    // it; a failed run shows its error alone.
    if (!warnings.empty()) err.Print(warnings);
    return packmsg::kExitSuccess;
  } catch (const std::bad_alloc&) {
    return OutOfMemory(out);
  }
}

int RunKrmpackMain(int argc, const char* const* argv, Console& out, Console& err) {
  std::vector<std::string> args;
  try {
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
    // Entry 0 is the executable's full path, not the command as typed.
    args.push_back(platform::ExecutablePath(argc > 0 ? argv[0] : nullptr));
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  } catch (const std::bad_alloc&) {
    out.Print(packmsg::kBanner);
    out.Print(packmsg::kRights);
    return OutOfMemory(out);
  }
  return RunKrmpack(args, out, err);
}

}  // namespace krm
