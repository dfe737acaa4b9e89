#include "unpack/ManifestFacts.h"

#include <utility>

#include "hex/Hextobin.h"
#include "platform/platform.h"

namespace krm {

ManifestFile ReadManifestFile(const std::string& path) {
  ManifestFile file;
  file.path = path;
  // Only a regular file, and only one of a manifest's size: what is read is
  // held whole.
  if (!platform::IsRegularFile(path, file.size, file.reason)) return file;
  if (file.size > kManifestFileLimit) {
    file.tooLarge = true;
    return file;
  }
  platform::InputFile in;
  if (!in.Open(path)) {
    file.reason = in.Reason();
    return file;
  }
  std::string text(static_cast<std::size_t>(file.size), '\0');
  std::size_t taken = 0;
  while (taken < text.size()) {
    std::size_t got = 0;
    if (!in.Read(text.data() + taken, text.size() - taken, got)) {
      file.reason = in.Reason();
      return file;
    }
    if (got == 0) break;  // the file is shorter than it was
    taken += got;
  }
  text.resize(taken);
  if (!in.Close()) {
    file.reason = in.Reason();
    return file;
  }
  file.read = true;
  file.parsed = ReadManifest(text);
  return file;
}

bool ContainerFacts(const CheckedContainer& container, platform::Sha256& hash,
                    ManifestContainer& facts, std::string& reason) {
  facts.name = container.path;
  facts.size = container.contents.fileSize;
  if (!hash.Final(facts.sha256)) {
    reason = hash.Reason();
    return false;
  }
  return true;
}

std::optional<ManifestImage> ImageFacts(const ContainerContents& contents, std::string& reason) {
  if (!contents.decoded) return std::nullopt;
  const auto digest = platform::Sha256Of(contents.image.data(), contents.image.size(), reason);
  if (!digest) return std::nullopt;
  return ManifestImage{.size = contents.image.size(),
                       .sha256 = *digest,
                       .crc32 = contents.crc.image,
                       .bank0Crc32 = contents.crc.bank0,
                       .bank1Crc32 = contents.crc.bank1};
}

bool SourceFacts(const std::vector<std::string>& sources, std::vector<ManifestSource>& facts,
                 SourceFailure& failure) {
  facts.clear();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    platform::FileDigest digest;
    std::string reason;
    if (!platform::DigestFile(sources[i], digest, reason)) {
      failure = SourceFailure{};
      failure.source = static_cast<Source>(i);
      failure.error.kind = SourceError::Kind::kUnreadable;
      failure.error.reason = std::move(reason);
      return false;
    }
    facts.push_back({sources[i], std::string(KindName(SourceFormatOf(sources[i]))), digest.size,
                     digest.sha256});
  }
  return true;
}

}  // namespace krm
