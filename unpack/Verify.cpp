#include "unpack/Verify.h"

#include <algorithm>
#include <utility>

#include "platform/platform.h"
#include "unpack/ManifestFacts.h"

namespace krm {

bool ManifestVerdict::Passed() const {
  return checked &&
         std::all_of(checks.begin(), checks.end(), [](const ManifestCheck& c) { return c.passed; });
}

namespace {

// The container's image against the image its sources give.
void CompareWithSources(VerifyResult& r) {
  const std::vector<std::string>& sources = r.sources;
  // Named to be compared with, a source must be there: Krmpack's quiet drop
  // of a missing second source would compare with an erased bank instead.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::string reason;
    if (!platform::IsRegularFile(sources[i], reason)) {
      SourceFailure failure;
      failure.source = static_cast<Source>(i);
      failure.error.kind = SourceError::Kind::kUnreadable;
      failure.error.reason = std::move(reason);
      r.failedSource = std::move(failure);
      return;
    }
  }
  // The image that the sources give, built by Krmpack's own code.
  ImageBuild build = BuildImage(sources[0], sources.size() > 1 ? sources[1] : std::string());
  if (!build.Built()) {
    r.failedSource = std::move(build.failure);
    return;
  }
  r.sourceImage = std::move(build.image);
  r.difference = CompareImages(r.container.contents.image.data(), r.sourceImage.data());
}

// Every check against the manifest, once the container was read; a digest
// that cannot be taken leaves the container as one that could not be read.
void CheckManifest(VerifyResult& r, platform::Sha256& hash, const Manifest& manifest) {
  ManifestVerdict& verdict = *r.manifest;
  if (!r.container.read) return;
  ManifestFound found;
  std::string reason;
  found.image = ImageFacts(r.container.contents, reason);
  if (!ContainerFacts(r.container, hash, found.container, reason) || !reason.empty()) {
    r.container.read = false;
    r.container.reason = std::move(reason);
    return;
  }
  if (!r.sources.empty() && !r.failedSource) {
    SourceFailure failure;
    found.sources.emplace();
    if (!SourceFacts(r.sources, *found.sources, failure)) {
      r.failedSource = std::move(failure);
      return;
    }
  }
  if (r.failedSource) return;
  verdict.checks = CompareManifest(manifest, found);
  verdict.checked = true;
}

}  // namespace

VerifyResult Verify(const std::string& container, const std::vector<std::string>& sources,
                    std::optional<std::uint32_t> expectedCrc, const Manifest* manifest,
                    const std::string& manifestFile) {
  VerifyResult r;
  std::optional<platform::Sha256> hash;
  if (manifest != nullptr) {
    hash.emplace();
    r.manifest.emplace();
    r.manifest->file = manifestFile;
  }
  r.container = CheckContainer(container, hash ? &*hash : nullptr);
  r.sources = sources;
  r.expectedCrc = expectedCrc;
  if (r.container.Valid()) {
    // A valid container can still hold another image than the one released:
    // the format holds no checksum of it, a CRC-32 or a manifest carried
    // beside it does.
    if (expectedCrc) r.crcMatches = r.container.contents.crc.image == *expectedCrc;
    if (!sources.empty()) CompareWithSources(r);
  }
  if (manifest != nullptr) CheckManifest(r, *hash, *manifest);
  return r;
}

}  // namespace krm
