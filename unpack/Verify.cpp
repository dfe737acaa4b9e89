#include "unpack/Verify.h"

#include "platform/platform.h"

namespace krm {

VerifyResult Verify(const std::string& container, const std::vector<std::string>& sources,
                    std::optional<std::uint32_t> expectedCrc) {
  VerifyResult r;
  r.container = CheckContainer(container);
  r.sources = sources;
  r.expectedCrc = expectedCrc;
  if (!r.container.Valid()) return r;
  // A valid container can still hold another image than the one released:
  // the format holds no checksum of it, a CRC-32 carried beside it does.
  if (expectedCrc) r.crcMatches = r.container.contents.crc.image == *expectedCrc;
  if (sources.empty()) return r;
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
      return r;
    }
  }
  // The image that the sources give, built by Krmpack's own code.
  ImageBuild build = BuildImage(sources[0], sources.size() > 1 ? sources[1] : std::string());
  if (!build.Built()) {
    r.failedSource = std::move(build.failure);
    return r;
  }
  r.sourceImage = std::move(build.image);
  r.difference = CompareImages(r.container.contents.image.data(), r.sourceImage.data());
  return r;
}

}  // namespace krm
