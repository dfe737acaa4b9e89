// Krmunpack --manifest FILE CONTAINER: a manifest of a container made
// elsewhere, with the container's and the image's fields and no sources
// (common/Manifest.h), written whole or not at all. MakeManifest finds what
// happened into a result value; RunManifest (Modes.h) shows it and gives the
// exit status.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Manifest.h"
#include "unpack/ContainerReader.h"
#include "unpack/WriteRefusal.h"

namespace krm {

struct MadeManifest {
  CheckedContainer container;  // nothing is written unless it is valid
  Manifest manifest;           // what was written, once it was
  // Why the manifest was not written.
  std::optional<WriteRefusal> refusal;

  bool Written() const { return container.Valid() && !refusal; }
};

// Checks the container at containerPath ("-": standard input), hashing its
// bytes as they are read, and, when it is valid, writes its manifest to
// manifestPath: tool Krmunpack of toolVersion, the user's fields as given
// (nothing: null), the container named as given. A name taken is replaced
// only with force; the container itself never is.
MadeManifest MakeManifest(const std::string& containerPath, const std::string& manifestPath,
                          bool force, const std::optional<std::string>& firmwareVersion,
                          const std::optional<std::string>& target, std::string_view toolVersion);

}  // namespace krm
