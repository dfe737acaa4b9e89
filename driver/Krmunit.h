// Unit Krmunit, the packer: BuildContainer lays the sources into the image
// (BuildImage, common/ImageBuild.h) and packs it into the container file,
// which is Krmpack's run, with the manifest beside it when one is asked for
// (common/Manifest.h). Nothing here prints: what it reports is data, which
// Krmpack's run (Krmpack.h) words.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ImageBuild.h"
#include "common/Manifest.h"
#include "common/Notes.h"
#include "reader/krm_reader.h"

namespace krm {

// Why BuildContainer stopped.
struct BuildError {
  enum class Kind {
    kNone,
    kSource,     // source: a source could not be loaded, or read again for the manifest
    kStopped,    // the caller's NotesSeen ended the build: no file was touched
    kContainer,  // containerReason: the container could not be written or put in place
    // The container written does not decode to a whole valid image (decodeFault):
    // nothing was put in place.
    kNotDecoded,
    // manifestReason: the manifest could not be written or put in place;
    // containerPlaced tells whether the container was put in place before.
    kManifest,
    // The container is in place, and the manifest's name leads to it (two
    // spellings of a name that did not exist before): the manifest was not
    // put in place.
    kManifestIsContainer,
  };
  Kind kind = Kind::kNone;
  std::optional<SourceFailure> source;
  std::string containerReason;
  std::string manifestReason;
  bool containerPlaced = false;
  krmr_fault decodeFault{};

  const std::string& Reason() const {
    if (source) return source->error.reason;
    return kind == Kind::kManifest ? manifestReason : containerReason;
  }
};

// What a build noted, handed over once the image is built and before the
// container file is touched. The build goes on when it returns true, and
// stops there (BuildError::Kind::kStopped) when it returns false.
using NotesSeen = std::function<bool(const std::vector<Note>& notes)>;

// A manifest to write beside the container: the file it goes to, and what the
// caller knows of it (the tool, the user's fields, the container's name as
// given and one source with its name as given for each source path, bank 0's
// first). BuildContainer fills in the rest from the bytes: the container's
// size and SHA-256 as they are written, the image's SHA-256 as built, its
// CRC-32s from the reader library run over the container written (which
// also proves that it decodes to a whole valid image), and each source's
// kind, size and SHA-256 (the source read once more). A second source that
// the build dropped (kNotAFile) is left out.
struct ManifestRequest {
  std::string path;
  Manifest manifest;
};

// Lays the sources into the image (BuildImage), notes each source that the
// ObjectFile names too (kObjectIsSource: the container replaces it), hands
// the notes to noted, then compresses the image (TVLCCCompress) into the
// container file, which is put in place only when it is complete. An empty
// or non-existent source2 leaves bank 1 erased. On failure it returns false
// with error set, and the ObjectFile path is as it was.
//
// With manifest, both files are written whole to their temporary files
// before either is put in place; then the container goes in place, then the
// manifest. Should the manifest fail once the container is in place, the
// result is false with kManifest (or kManifestIsContainer) and
// containerPlaced set: the old manifest, if any, stays as it was, and no
// longer matches the container.
bool BuildContainer(const std::string& objectPath, const std::string& source1Path,
                    const std::string& source2Path, BuildError& error,
                    const NotesSeen& noted = nullptr, const ManifestRequest* manifest = nullptr);

}  // namespace krm
