#include "unpack/MakeManifest.h"

#include <utility>

#include "platform/platform.h"
#include "unpack/ManifestFacts.h"

namespace krm {

MadeManifest MakeManifest(const std::string& containerPath, const std::string& manifestPath,
                          bool force, const std::optional<std::string>& firmwareVersion,
                          const std::optional<std::string>& target, std::string_view toolVersion) {
  MadeManifest r;
  platform::Sha256 hash;
  r.container = CheckContainer(containerPath, &hash);
  if (!r.container.Valid()) return r;
  using Kind = WriteRefusal::Kind;
  const auto refuse = [&r](Kind kind, std::string reason = "") {
    r.refusal = WriteRefusal{.kind = kind, .reason = std::move(reason)};
    return r;
  };
  Manifest& m = r.manifest;
  m.toolName = "Krmunpack";
  m.toolVersion = std::string(toolVersion);
  m.firmwareVersion = firmwareVersion;
  m.target = target;
  std::string reason;
  std::optional<ManifestImage> image = ImageFacts(r.container.contents, reason);
  if (!image || !ContainerFacts(r.container, hash, m.container, reason)) {
    return refuse(Kind::kCannotWrite, reason);
  }
  m.image = *image;
  // Writing over the container being read would destroy it, whatever name
  // or link leads to it; standard input too, when it is a file.
  platform::SameFileTest container = ContainerFileTest(containerPath);
  if (manifestPath == containerPath || container.Matches(manifestPath)) {
    return refuse(Kind::kIsTheContainer);
  }
  if (!force && platform::NameTaken(manifestPath)) return refuse(Kind::kExists);
  const std::string text = ManifestText(m);
  platform::OutputFile file;
  if (!file.Create(manifestPath) || !file.Write(text.data(), text.size()) || !file.Commit()) {
    return refuse(Kind::kCannotWrite, file.Reason());
  }
  return r;
}

}  // namespace krm
