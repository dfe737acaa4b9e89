// --verify's facts: the container checked and, when it is valid, its image
// compared with the image its sources give (when they are named) and its
// CRC-32 with the one expected (when one is); with a manifest, every check
// of the container, its image and the sources named against it. Modes.h
// shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ImageBuild.h"
#include "common/Manifest.h"
#include "unpack/ContainerReader.h"
#include "unpack/Difference.h"

namespace krm {

// A container against the manifest of --manifest FILE.
struct ManifestVerdict {
  std::string file;  // the manifest, as named
  // Whether the checks were made: not when the container (or a source named)
  // could not be read.
  bool checked = false;
  std::vector<ManifestCheck> checks;  // every one, in CompareManifest's order

  bool Passed() const;
};

struct VerifyResult {
  CheckedContainer container;
  std::vector<std::string> sources;
  // A source that gives no image: it is missing, not a regular file or
  // unreadable, or a record of it fails. Which of sources it is: its Source.
  std::optional<SourceFailure> failedSource;
  std::vector<std::uint8_t> sourceImage;      // the image the sources give, once built
  std::optional<ImageDifference> difference;  // the container's image against sourceImage
  std::optional<std::uint32_t> expectedCrc;   // the image's CRC-32, as expected
  // Whether the image has the expected CRC-32; unset when nothing was
  // compared (none expected, or the container is invalid).
  std::optional<bool> crcMatches;
  std::optional<ManifestVerdict> manifest;  // with a manifest
};

// With manifest (the document read from the file named manifestFile), the
// container's bytes are hashed as they are read, to its end, its image once
// decoded, and each source named (by position) read and hashed, whether or
// not the container is valid.
VerifyResult Verify(const std::string& container, const std::vector<std::string>& sources,
                    std::optional<std::uint32_t> expectedCrc = std::nullopt,
                    const Manifest* manifest = nullptr, const std::string& manifestFile = "");

}  // namespace krm
