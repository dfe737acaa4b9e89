#include "driver/Krmunit.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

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
  error.byteOrderMark = source.byteOrderMark;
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

// The bytes of the signature block's place that bank 0 holds below loaded
// (what its source put there) and that the block changes: bit k for
// kSignatureOffset + k. The block depends only on samples below it.
std::uint16_t ReplacedBySignature(const std::uint8_t* bank0, std::size_t loaded) {
  const SignatureBlock block = BlockOf(ComputeSignature(bank0));
  std::uint16_t replaced = 0;
  for (std::size_t k = 0; k < kSignatureSize && kSignatureOffset + k < loaded; ++k) {
    if (bank0[kSignatureOffset + k] != block[k]) replaced |= static_cast<std::uint16_t>(1u << k);
  }
  return replaced;
}

}  // namespace

bool BuildImage(const std::string& source1Path, const std::string& source2Path,
                std::vector<std::uint8_t>& image, BuildError& error, std::vector<Note>* notes) {
  const std::size_t firstNote = notes != nullptr ? notes->size() : 0;
  image.assign(kImageSize, kErased);
  std::int32_t loaded = 0;  // the whole image is packed, whatever was loaded
  SourceError source;
  if (!LoadSource(source1Path, image.data(), loaded, source, notes, FileRole::kSource1)) {
    return SourceFailed(source, FileRole::kSource1, error);
  }
  if (notes != nullptr) {
    const std::uint16_t replaced =
        ReplacedBySignature(image.data(), static_cast<std::size_t>(loaded));
    if (replaced != 0) {
      notes->push_back(Note{.kind = Note::Kind::kSignatureReplaces,
                            .file = FileRole::kSource1,
                            .replaced = replaced});
    }
  }
  if (platform::FileExists(source2Path)) {
    if (!LoadSource(source2Path, image.data() + kBank1Offset, loaded, source, notes,
                    FileRole::kSource2)) {
      return SourceFailed(source, FileRole::kSource2, error);
    }
  } else if (notes != nullptr && !source2Path.empty()) {
    notes->push_back(Note{.kind = Note::Kind::kNotAFile, .file = FileRole::kSource2});
  }
  StampSignature(image.data());
  if (notes != nullptr) {
    // A whole bank read back loses nothing when the image holds its last byte
    // at the bank's last address anyway (bank 0: the XOR byte; bank 1: 0xFF).
    const auto lostNothing = [&image](const Note& note) {
      const std::size_t last = (note.file == FileRole::kSource2 ? kBank1Offset : 0) + kMaxLoad;
      return note.kind == Note::Kind::kTailNotPacked && note.lastByte == image[last];
    };
    notes->erase(std::remove_if(notes->begin() + static_cast<std::ptrdiff_t>(firstNote),
                                notes->end(), lostNothing),
                 notes->end());
  }
  return true;
}

bool WriteContainer(const std::string& objectPath, std::vector<std::uint8_t> image,
                    BuildError& error) {
  TVLCCCompress compressor;
  compressor.AddBytes(image.data(), image.size());
  image = std::vector<std::uint8_t>();  // released: the compressor holds its own copy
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

bool BuildContainer(const std::string& objectPath, const std::string& source1Path,
                    const std::string& source2Path, BuildError& error) {
  std::vector<std::uint8_t> image;
  if (!BuildImage(source1Path, source2Path, image, error)) return false;
  return WriteContainer(objectPath, std::move(image), error);
}

int RunKrmpack(const std::vector<std::string>& args, Console& out, Console& err) {
  using msg::Error;
  auto fail = [&out](Error error, const std::string& detail) {
    out.Print(msg::ErrorLine(error));
    out.Print(detail);
    return msg::ExitStatus(error);
  };
  auto failBuild = [&fail, &args](const BuildError& build) {
    const std::string& arg = args[static_cast<std::size_t>(build.file)];
    switch (build.error) {
      case Error::kUnreadable:
        return fail(build.error, msg::CannotRead(arg, build.reason));
      case Error::kBadRecord:
        return fail(build.error,
                    msg::BadRecord(arg, build.line, build.reason, build.byteOrderMark));
      default:
        return fail(Error::kUnwritable, msg::CannotWrite(arg, build.reason));
    }
  };

  out.Print(msg::kBanner);
  out.Print(msg::kRights);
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
    // A SourceFile2 that fails the existence test is dropped by BuildImage,
    // with a note.
    const std::string source2Path = args.size() >= 4 ? base + args[3] : std::string();

    // Made before the build: once the container is in place, nothing may fail.
    const std::string success = msg::Success(args[1]);
    BuildError build;
    std::vector<std::uint8_t> image;
    std::vector<Note> notes;
    if (!BuildImage(source1Path, source2Path, image, build, &notes)) return failBuild(build);
    // Worded before the container is touched, for the same reason: a warning
    // that cannot be made for lack of memory ends the run as error 006 with
    // nothing written, never after the container is in place.
    std::string warnings;
    for (const Note& note : notes) {
      warnings += msg::Warning(note, args[static_cast<std::size_t>(note.file)]);
    }
    if (!WriteContainer(objectPath, std::move(image), build)) return failBuild(build);
    out.Print(success);
    // What the warnings tell concerns the container, so they come only with
    // it; a failed run shows its error alone.
    if (!warnings.empty()) err.Print(warnings);
    return msg::kExitSuccess;
  } catch (const std::bad_alloc&) {
    // Constant texts only: nothing here may need memory.
    out.Print(msg::ErrorLine(Error::kOutOfMemory));
    out.Print(msg::OutOfMemory());
    return msg::ExitStatus(Error::kOutOfMemory);
  }
}

}  // namespace krm
