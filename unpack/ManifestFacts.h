// What Krmunpack reads of a manifest and finds for one: the manifest file of
// --manifest FILE, read whole and parsed (common/Manifest.h); and the facts a
// manifest records of a container that was read and hashed, of its image and
// of the sources named. Verify.h checks them against a manifest,
// MakeManifest.h writes them as one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ImageBuild.h"
#include "common/Manifest.h"
#include "unpack/ContainerReader.h"

namespace krm {

// The most bytes a manifest file may hold: a manifest is a few hundred bytes,
// and a file larger than this is not read at all.
inline constexpr std::uint64_t kManifestFileLimit = 1024 * 1024;

// A manifest file, read and parsed.
struct ManifestFile {
  std::string path;
  bool read = false;  // false: reason (the system's), or tooLarge
  std::string reason;
  bool tooLarge = false;  // size is more than kManifestFileLimit
  std::uint64_t size = 0;
  ManifestRead parsed;  // once read: the manifest, or what is wrong with it

  bool Usable() const { return read && parsed.Read(); }
};

// Reads the regular file at path (its size looked up first) and parses it.
ManifestFile ReadManifestFile(const std::string& path);

// A container read with its bytes hashed: its size and digest, named as
// given; false with the hasher's reason when the digest cannot be taken.
bool ContainerFacts(const CheckedContainer& container, platform::Sha256& hash,
                    ManifestContainer& facts, std::string& reason);

// The image's size, SHA-256 and CRC-32s, once the container decoded; nothing
// when it did not, or with the hasher's reason in reason when it failed.
std::optional<ManifestImage> ImageFacts(const ContainerContents& contents, std::string& reason);

// Each source's name as given, kind (from its name, as Krmpack takes it),
// size and SHA-256, from its bytes; or, for the first that cannot be read,
// failure (its Source, by position, and the reason).
bool SourceFacts(const std::vector<std::string>& sources, std::vector<ManifestSource>& facts,
                 SourceFailure& failure);

}  // namespace krm
