#include "driver/Krmpack.h"

#include <new>
#include <optional>
#include <utility>

#include "driver/Krmunit.h"
#include "driver/Messages.h"
#include "driver/PackOptions.h"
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
// to base byte for byte (nothing inserted, removed or resolved). base is the
// executable's folder, so the working folder plays no part; or, under --cwd,
// empty: the name as given, which the system takes from the current folder.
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

int RunKrmpack(const std::vector<std::string>& commandLine, Console& out, Console& err) {
  using packmsg::Error;
  auto fail = [&out](Error error, const std::string& detail) {
    out.Print(packmsg::ErrorLine(error));
    out.Print(detail);
    return packmsg::ExitStatus(error);
  };

  // --help and --version print what was asked for, alone: scripts read them.
  ParsedCommandLine<PackOptions> parsed;
  try {
    parsed = ParsePackCommandLine(commandLine);
    if (!parsed.fault && parsed.options.help) {
      out.Print(packmsg::HelpText(platform::DirectoryPart(commandLine[0])));
      return packmsg::kExitSuccess;
    }
    if (!parsed.fault && parsed.options.version) {
      out.Print(packmsg::VersionText());
      return packmsg::kExitSuccess;
    }
  } catch (const std::bad_alloc&) {
    out.Print(packmsg::kBanner);
    out.Print(packmsg::kRights);
    return OutOfMemory(out);
  }
  const PackOptions& options = parsed.options;
  // entry 0, then ObjectFile, SourceFile1 and SourceFile2
  const std::vector<std::string>& args = parsed.args;

  // A source that could not be loaded: error 003, or 005 for a failing record.
  auto sourceFailed = [&fail, &args](const SourceFailure& failure) {
    const std::string& arg = args[ArgumentOf(failure.source)];
    const SourceError& e = failure.error;
    if (e.OfContents()) {
      return fail(Error::kBadRecord, packmsg::BadRecord(arg, e));
    }
    return fail(Error::kUnreadable, packmsg::CannotRead(arg, e.reason));
  };

  out.Print(packmsg::kBanner);
  out.Print(packmsg::kRights);
  try {
    if (parsed.fault) return fail(Error::kUsage, packmsg::OptionFaultText(parsed.fault));
    if (args.size() < 3) return fail(Error::kUsage, packmsg::UsageText());
    const std::string base =
        options.fromCurrentFolder ? std::string() : platform::DirectoryPart(args[0]);
    const std::string objectPath = PathOf(base, args[kObjectArg]);
    const std::string& source1 = args[kSource1Arg];
    const std::string source1Path = PathOf(base, source1);
    if (!platform::FileExists(source1Path)) {
      // Both texts are made before either is shown.
      const bool fullPath = platform::IsFullPath(source1);
      std::string lookedFor;
      if (options.fromCurrentFolder && !fullPath) {
        lookedFor = packmsg::LookedForInCurrentFolder(source1Path);
      } else if (!fullPath && platform::FileExists(source1)) {
        // Not beside the executable, but here, where a name is taken from
        // the current folder.
        lookedFor = packmsg::LookedForButInCurrentFolder(source1Path, source1);
      } else {
        lookedFor = packmsg::LookedFor(source1Path, fullPath);
      }
      const int status = fail(Error::kSourceMissing, packmsg::NotExists(source1));
      err.Print(lookedFor);
      return status;
    }
    // A SourceFile2 that fails the existence test is dropped by BuildImage,
    // with a note.
    const std::string source2Path = args.size() > ArgumentOf(Source::kSecond)
                                        ? PathOf(base, args[ArgumentOf(Source::kSecond)])
                                        : std::string();

    // The manifest, named as ObjectFile is, and never the same file as
    // ObjectFile or a source: it would take that file's place.
    std::optional<ManifestRequest> manifest;
    if (options.manifest) {
      const std::string& manifestArg = *options.manifest;
      manifest.emplace();
      manifest->path = PathOf(base, manifestArg);
      platform::SameFileTest named(manifest->path);
      const std::pair<const char*, std::size_t> roles[] = {{"ObjectFile", kObjectArg},
                                                           {"SourceFile1", kSource1Arg},
                                                           {"SourceFile2", kSource1Arg + 1}};
      for (const auto& [role, arg] : roles) {
        if (arg >= args.size()) continue;
        const std::string path = PathOf(base, args[arg]);
        if (path == manifest->path || named.Matches(path)) {
          return fail(Error::kUnwritable,
                      packmsg::ManifestIsNamedFile(manifestArg, role, args[arg]));
        }
      }
      Manifest& m = manifest->manifest;
      m.toolName = "Krmpack";
      m.toolVersion = KRM_VERSION;
      m.firmwareVersion = options.firmwareVersion;
      m.target = options.target;
      m.container.name = args[kObjectArg];
      for (std::size_t arg = kSource1Arg; arg < args.size() && arg <= kSource1Arg + 1; ++arg) {
        m.sources.emplace_back().name = args[arg];
      }
    }

    // Made before the build: once the container is in place, nothing may fail.
    const std::string success =
        packmsg::Success(args[kObjectArg]) +
        (options.manifest ? packmsg::Success(*options.manifest) : std::string());
    // Worded before the container is touched, for the same reason: a warning
    // that cannot be made for lack of memory ends the run as error 006 with
    // nothing written, never after the container is in place.
    std::vector<std::string> warnings;
    if (const std::size_t after = ArgumentOf(Source::kSecond) + 1; args.size() > after) {
      warnings.push_back(packmsg::ArgumentsIgnored(args.size() - after, args[after]));
    }
    // Under --strict the build stops with its notes, before the container is
    // touched: the notes are handed over before BuildContainer makes the
    // file, and the build goes on only when none is an error.
    const auto word = [&warnings, &args, &options](const std::vector<Note>& notes) {
      for (const Note& note : notes) {
        warnings.push_back(packmsg::Warning(note, args[ArgumentOf(note.source)], args[kObjectArg]));
      }
      if (!options.strict || warnings.empty()) return true;
      for (std::string& line : warnings) line = packmsg::StrictError(line);
      return false;
    };
    BuildError error;
    if (!BuildContainer(objectPath, source1Path, source2Path, error, word,
                        manifest ? &*manifest : nullptr)) {
      using Kind = BuildError::Kind;
      const std::string& object = args[kObjectArg];
      switch (error.kind) {
        case Kind::kSource:
          return sourceFailed(*error.source);
        case Kind::kStopped: {
          const int status =
              fail(Error::kStrict, packmsg::NotWrittenUnderStrict(object, warnings.size()));
          for (const std::string& line : warnings) err.Print(line);
          return status;
        }
        case Kind::kNotDecoded:
          return fail(Error::kUnwritable,
                      packmsg::ContainerDoesNotDecode(object, error.decodeFault));
        case Kind::kManifest:
          if (error.containerPlaced) {
            return fail(Error::kUnwritable, packmsg::ManifestNotWrittenAfterContainer(
                                                *options.manifest, error.manifestReason, object));
          }
          return fail(Error::kUnwritable,
                      packmsg::CannotWrite(*options.manifest, error.manifestReason));
        case Kind::kManifestIsContainer:
          return fail(Error::kUnwritable,
                      packmsg::ManifestLeadsToContainer(*options.manifest, object));
        case Kind::kContainer:
        case Kind::kNone:
          break;
      }
      return fail(Error::kUnwritable, packmsg::CannotWrite(object, error.containerReason));
    }
    out.Print(success);
    // What the warnings tell concerns the container, so they come only with
    // it; a failed run shows its error alone.
    for (const std::string& line : warnings) err.Print(line);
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
