#include "driver/Krmunit.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "common/Container.h"
#include "hex/Hextobin.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "vlc/Vlcunit.h"

namespace krm {

namespace {

// The container's bytes into stream: the header, then the code stream, which
// WriteTo builds block by block as it writes.
template <class Stream>
bool WriteContainerTo(Stream& stream, const TVLCCCompress& encoder) {
  static constexpr ContainerHeader kHeader = MakeContainerHeader();
  return stream.Write(kHeader.data(), kHeader.size()) && encoder.WriteTo(stream);
}

// The container file's bytes on their way to its temporary file, and what
// they tell as they pass: how many, their SHA-256, and what the reader
// library makes of them (a verdict, the CRC-32s), the image itself
// discarded.
class WitnessedOutput {
 public:
  explicit WitnessedOutput(platform::OutputFile& file) : file_(file) { krmr_init(&reader_); }

  bool Write(const void* data, std::size_t n) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    hash_.Update(bytes, n);
    size_ += n;
    if (fed_) {
      std::size_t used = 0;
      std::size_t made = 0;
      fed_ = krmr_feed(&reader_, bytes, n, &used, nullptr, SIZE_MAX, &made) == KRMR_NEED_INPUT;
    }
    return file_.Write(data, n);
  }

  // After the last byte: the container's size and digest, the verdict and
  // the CRC-32s into manifest; false with the fault (or with the hasher's
  // reason) when the bytes do not make a valid container.
  bool Finish(Manifest& manifest, krmr_fault& fault, std::string& reason) {
    manifest.container.size = size_;
    if (!hash_.Final(manifest.container.sha256)) {
      reason = hash_.Reason();
      return false;
    }
    if (krmr_finish(&reader_) != KRMR_VALID) {
      fault = krmr_fault_of(&reader_);
      return false;
    }
    manifest.image.crc32 = krmr_crc32(&reader_, KRMR_CRC_IMAGE);
    manifest.image.bank0Crc32 = krmr_crc32(&reader_, KRMR_CRC_BANK0);
    manifest.image.bank1Crc32 = krmr_crc32(&reader_, KRMR_CRC_BANK1);
    return true;
  }

 private:
  platform::OutputFile& file_;
  platform::Sha256 hash_;
  std::uint64_t size_ = 0;
  krmr_reader reader_;
  bool fed_ = true;  // until the reader finds a fault
};

// Each source's kind (from its name, as the build took it), size and
// SHA-256, read from the file once more; false with the failure of the
// first that cannot be read.
bool DescribeSources(const std::vector<std::string>& paths, Manifest& manifest, BuildError& error) {
  for (std::size_t i = 0; i < manifest.sources.size(); ++i) {
    ManifestSource& source = manifest.sources[i];
    source.kind = std::string(KindName(SourceFormatOf(paths[i])));
    platform::FileDigest digest;
    std::string reason;
    if (!platform::DigestFile(paths[i], digest, reason)) {
      SourceFailure failure;
      failure.source = static_cast<Source>(i);
      failure.error.kind = SourceError::Kind::kUnreadable;
      failure.error.reason = std::move(reason);
      error.kind = BuildError::Kind::kSource;
      error.source = std::move(failure);
      return false;
    }
    source.size = digest.size;
    source.sha256 = digest.sha256;
  }
  return true;
}

}  // namespace

bool BuildContainer(const std::string& objectPath, const std::string& source1Path,
                    const std::string& source2Path, BuildError& error, const NotesSeen& noted,
                    const ManifestRequest* manifest) {
  error = BuildError{};
  ImageBuild build = BuildImage(source1Path, source2Path);
  if (!build.Built()) {
    error.kind = BuildError::Kind::kSource;
    error.source = std::move(build.failure);
    return false;
  }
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
  if (noted && !noted(build.notes)) {
    error.kind = BuildError::Kind::kStopped;
    return false;
  }

  std::optional<Manifest> document;
  if (manifest != nullptr) {
    document = manifest->manifest;
    std::vector<std::string> paths = {source1Path};
    if (!source2Path.empty() && !dropped) paths.push_back(source2Path);
    document->sources.resize(std::min(document->sources.size(), paths.size()));
    if (!DescribeSources(paths, *document, error)) return false;
    std::string reason;
    const auto digest = platform::Sha256Of(build.image.data(), build.image.size(), reason);
    if (!digest) {
      error.kind = BuildError::Kind::kContainer;
      error.containerReason = std::move(reason);
      return false;
    }
    document->image.size = build.image.size();
    document->image.sha256 = *digest;
  }

  TVLCCCompress encoder;
  encoder.AddBytes(std::move(build.image));
  encoder.Compress();
  platform::OutputFile container;
  const auto containerFailed = [&error, &container] {
    error.kind = BuildError::Kind::kContainer;
    error.containerReason = container.Reason();
    return false;
  };
  if (!document) {
    if (container.Create(objectPath) && WriteContainerTo(container, encoder) &&
        container.Commit()) {
      return true;
    }
    return containerFailed();
  }

  // Both files whole beside their targets before either goes in place.
  if (!container.Create(objectPath)) return containerFailed();
  WitnessedOutput witnessed(container);
  if (!WriteContainerTo(witnessed, encoder)) return containerFailed();
  if (!witnessed.Finish(*document, error.decodeFault, error.containerReason)) {
    error.kind = error.decodeFault.kind != KRMR_FAULT_NONE ? BuildError::Kind::kNotDecoded
                                                           : BuildError::Kind::kContainer;
    return false;
  }
  const std::string text = ManifestText(*document);
  platform::OutputFile manifestFile;
  const auto manifestFailed = [&error, &manifestFile] {
    error.kind = BuildError::Kind::kManifest;
    error.manifestReason = manifestFile.Reason();
    return false;
  };
  if (!manifestFile.Create(manifest->path) || !manifestFile.Write(text.data(), text.size())) {
    return manifestFailed();
  }
  if (!container.Commit()) return containerFailed();
  error.containerPlaced = true;
  // Two spellings of one name that did not exist before lead to one file
  // now: the manifest would take the container's place.
  if (platform::SameFile(manifest->path, objectPath)) {
    manifestFile.Discard();
    error.kind = BuildError::Kind::kManifestIsContainer;
    return false;
  }
  if (!manifestFile.Commit()) return manifestFailed();
  error.containerPlaced = false;
  return true;
}

}  // namespace krm
