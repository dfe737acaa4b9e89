#include "driver/Krmunit.h"

#include <algorithm>
#include <utility>

#include "common/Container.h"
#include "platform/platform.h"
#include "vlc/Vlcunit.h"

namespace krm {

namespace {

// The container file of what encoder was given and asked to Compress: the
// header, then the code stream, which WriteTo builds block by block as it
// writes. False, with the system's reason, when the file cannot be made,
// written or put in place.
bool WriteContainer(const std::string& objectPath, const TVLCCCompress& encoder,
                    std::string& reason) {
  static constexpr ContainerHeader kHeader = MakeContainerHeader();
  platform::OutputFile file;
  if (file.Create(objectPath) && file.Write(kHeader.data(), kHeader.size()) &&
      encoder.WriteTo(file) && file.Commit()) {
    return true;
  }
  reason = file.Reason();
  return false;
}

}  // namespace

bool BuildContainer(const std::string& objectPath, const std::string& source1Path,
                    const std::string& source2Path, BuildError& error, const NotesSeen& noted) {
  ImageBuild build = BuildImage(source1Path, source2Path);
  if (!build.Built()) {
    error.source = std::move(build.failure);
    return false;
  }
  error.source.reset();
  // Asked before the container is written, which makes the name lead to it.
  platform::SameFileTest object(objectPath);
  const auto replaces = [&build, &object](Source source, const std::string& path) {
    if (object.Matches(path)) {
      build.notes.push_back(Note{.kind = Note::Kind::kObjectIsSource, .source = source});
    }
  };
  replaces(Source::kFirst, source1Path);
  const bool dropped = std::any_of(build.notes.begin(), build.notes.end(),
                                   [](const Note& n) { return n.kind == Note::Kind::kNotAFile; });
  if (!source2Path.empty() && !dropped) replaces(Source::kSecond, source2Path);
  if (noted) noted(build.notes);
  TVLCCCompress encoder;
  encoder.AddBytes(std::move(build.image));
  encoder.Compress();
  return WriteContainer(objectPath, encoder, error.containerReason);
}

}  // namespace krm
