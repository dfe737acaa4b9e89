// The image that one or two sources give: the sources laid into their banks
// (LoadSource), the signature block stamped, and what the build noticed, as
// data. What Krmpack packs, and what Krmunpack --verify compares a container
// with; nothing here prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Notes.h"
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
  // the first source gave 0xFFF0 to 0xFFFE (every byte below its loaded count,
  // the 0x00 of an Intel HEX gap included; for S-records and ELF, the bytes a
  // record wrote) whose value the signature block changes
  // (kSignatureReplaces).
  std::vector<Note> notes;
  std::optional<SourceFailure> failure;  // set: no image (what it holds must not be used)

  bool Built() const { return !failure.has_value(); }
};

// 131,072 bytes, all 0xFF, source1 loaded into bank 0 and source2, when it
// passes the existence test, into bank 1, then the signature block stamped.
// What Krmpack packs, and what Krmunpack compares a container with. Nothing is
// printed.
ImageBuild BuildImage(const std::string& source1Path, const std::string& source2Path);

}  // namespace krm
