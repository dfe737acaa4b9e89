#include "driver/Krmunit.h"

#include <cstdint>
#include <new>

#include "driver/Container.h"
#include "hex/Hextobin.h"
#include "platform/platform.h"
#include "vlc/Vlcunit.h"

namespace krm {

namespace {

bool SourceFailed(const SourceError& source, FileRole file, BuildError& error) {
  error.file = file;
  error.reason = source.reason;
  error.line = source.line;
  error.error = source.kind == SourceError::Kind::kBadRecord ? msg::Error::kBadRecord
                                                             : msg::Error::kUnreadable;
  return false;
}

bool WriteFailed(const platform::OutputFile& file, BuildError& error) {
  error.error = msg::Error::kUnwritable;
  error.file = FileRole::kObject;
  error.reason = file.Reason();
  return false;
}

}  // namespace

bool BuildImage(const std::string& source1Path, const std::string& source2Path,
                std::vector<std::uint8_t>& image, BuildError& error) {
  image.assign(kImageSize, kErased);
  std::int32_t loaded = 0;  // the whole image is packed, whatever was loaded
  SourceError source;
  if (!LoadSource(source1Path, image.data(), loaded, source)) {
    return SourceFailed(source, FileRole::kSource1, error);
  }
  if (platform::FileExists(source2Path) &&
      !LoadSource(source2Path, image.data() + kBank1Offset, loaded, source)) {
    return SourceFailed(source, FileRole::kSource2, error);
  }
  StampSignature(image.data());
  return true;
}

bool BuildContainer(const std::string& objectPath, const std::string& source1Path,
                    const std::string& source2Path, BuildError& error) {
  TVLCCCompress compressor;
  {
    std::vector<std::uint8_t> image;
    if (!BuildImage(source1Path, source2Path, image, error)) return false;
    compressor.AddBytes(image.data(), image.size());
  }  // the image is released: the compressor holds its own copy
  compressor.Compress();

  // The container file is touched only now that the code stream is complete,
  // and the target only once the whole file is written and closed.
  static constexpr ContainerHeader kHeader = MakeContainerHeader();
  platform::OutputFile file;
  if (!file.Create(objectPath)) return WriteFailed(file, error);
  if (!file.Write(kHeader.data(), kHeader.size())) return WriteFailed(file, error);
  if (!compressor.WriteTo(file)) return WriteFailed(file, error);
  if (!file.Commit()) return WriteFailed(file, error);
  return true;
}

int RunKrmpack(const std::vector<std::string>& args, Console& console) {
  using msg::Error;
  auto fail = [&console](Error error, const std::string& detail) {
    console.Print(msg::ErrorLine(error));
    console.Print(detail);
    return msg::ExitStatus(error);
  };

  console.Print(msg::kBanner);
  console.Print(msg::kRights);
  try {
    if (args.size() < 3) return fail(Error::kUsage, msg::UsageText());
    // Every name is taken relative to the executable's directory, appended
    // byte for byte: nothing is inserted, removed or resolved.
    const std::string base = platform::DirectoryPart(args[0]);
    const std::string objectPath = base + args[1];
    const std::string source1Path = base + args[2];
    if (!platform::FileExists(source1Path)) {
      return fail(Error::kSourceMissing, msg::NotExists(args[2]));
    }
    std::string source2Path;
    if (args.size() >= 4) {
      source2Path = base + args[3];
      if (!platform::FileExists(source2Path)) source2Path.clear();
    }

    // Made before the build: once the container is in place, nothing may fail.
    const std::string success = msg::Success(args[1]);
    BuildError build;
    if (!BuildContainer(objectPath, source1Path, source2Path, build)) {
      const std::string& arg = args[static_cast<std::size_t>(build.file)];
      switch (build.error) {
        case Error::kUnreadable:
          return fail(build.error, msg::CannotRead(arg, build.reason));
        case Error::kBadRecord:
          return fail(build.error, msg::BadRecord(arg, build.line, build.reason));
        default:
          return fail(Error::kUnwritable, msg::CannotWrite(arg, build.reason));
      }
    }
    console.Print(success);
    return msg::kExitSuccess;
  } catch (const std::bad_alloc&) {
    // Constant texts only: nothing here may need memory.
    console.Print(msg::ErrorLine(Error::kOutOfMemory));
    console.Print(msg::OutOfMemory());
    return msg::ExitStatus(Error::kOutOfMemory);
  }
}

}  // namespace krm
