// Unit Krmunit, the packer: BuildContainer lays the sources into the image
// (BuildImage, common/ImageBuild.h) and packs it into the container file,
// which is Krmpack's run. Nothing here prints: what it reports is data, which
// Krmpack's run (Krmpack.h) words.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/ImageBuild.h"
#include "common/Notes.h"

namespace krm {

// Why BuildContainer stopped: a source, or else the container file.
struct BuildError {
  std::optional<SourceFailure> source;
  std::string containerReason;  // no source: why the container could not be written

  const std::string& Reason() const { return source ? source->error.reason : containerReason; }
};

// What a build noted, handed over once the image is built and before the
// container file is touched.
using NotesSeen = std::function<void(const std::vector<Note>& notes)>;

// Lays the sources into the image (BuildImage), notes each source that the
// ObjectFile names too (kObjectIsSource: the container replaces it), hands
// the notes to noted, then compresses the image (TVLCCCompress) into the
// container file, which is put in place only when it is complete. An empty
// or non-existent source2 leaves bank 1 erased. On failure it returns false
// with error set, and the ObjectFile path is as it was.
bool BuildContainer(const std::string& objectPath, const std::string& source1Path,
                    const std::string& source2Path, BuildError& error,
                    const NotesSeen& noted = nullptr);

}  // namespace krm
