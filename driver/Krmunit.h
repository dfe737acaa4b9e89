// Unit Krmunit, the packer: BuildImage lays the sources into the image;
// BuildContainer lays them and packs the image into the container file, which
// is Krmpack's run. Nothing here prints: what they report is data, which
// Krmpack's run (Krmpack.h) words, and Krmunpack --verify too, its own way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Notes.h"
#include "hex/SourceLoad.h"

namespace krm {

// A source that could not be loaded: which one, and the loader's error (kind,
// line, reason).
struct SourceFailure {
  Source source = Source::kFirst;
  SourceError error;
};

// The image that the sources give, or the source that kept it from being
// built.
struct ImageBuild {
  std::vector<std::uint8_t> image;  // kImageSize bytes once built
  // What the build noticed and went on with, the first source's first: what
  // LoadSource noted of each source (kLoad), a second source that is named
  // (not empty) but fails the existence test (kNotAFile), and the bytes that
  // the first source put below its loaded count at 0xFFF0 to 0xFFFE whose
  // value the signature block changes (kSignatureReplaces).
  std::vector<Note> notes;
  std::optional<SourceFailure> failure;  // set: no image (what it holds must not be used)

  bool Built() const { return !failure.has_value(); }
};

// 131,072 bytes, all 0xFF, source1 loaded into bank 0 and source2, when it
// passes the existence test, into bank 1, then the signature block stamped.
// What Krmpack packs, and what Krmunpack compares a container with. Nothing is
// printed.
ImageBuild BuildImage(const std::string& source1Path, const std::string& source2Path);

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
