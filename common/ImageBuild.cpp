#include "common/ImageBuild.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "common/Container.h"
#include "hex/Hextobin.h"
#include "platform/platform.h"

namespace krm {

namespace {

// The bytes of the signature block's place that bank 0's source gave (bit k
// of given for kSignatureOffset + k) and that the block changes: bit k for
// kSignatureOffset + k. The block depends only on samples below it.
std::uint16_t ReplacedBySignature(const std::uint8_t* bank0, std::uint16_t given) {
  const SignatureBlock block = BlockOf(ComputeSignature(bank0));
  std::uint16_t replaced = 0;
  for (std::size_t k = 0; k < kSignatureSize; ++k) {
    if ((given >> k & 1u) != 0 && bank0[kSignatureOffset + k] != block[k]) {
      replaced |= static_cast<std::uint16_t>(1u << k);
    }
  }
  return replaced;
}

// Loads the source at path into its bank of build.image and adds its notes;
// false, with build.failure set, when it cannot be loaded. given: the bytes
// of the signature block's place that it gave (SourceLoad::blockGiven).
bool Load(const std::string& path, Source source, ImageBuild& build, std::uint16_t& given) {
  const std::size_t bank = source == Source::kSecond ? kBank1Offset : 0;
  SourceLoad load = LoadSource(path, build.image.data() + bank);
  if (!load.Loaded()) {
    build.failure = SourceFailure{.source = source, .error = std::move(load.error)};
    return false;
  }
  for (const SourceNote& n : load.notes) {
    build.notes.push_back(Note{.kind = Note::Kind::kLoad, .source = source, .load = n});
  }
  given = load.blockGiven;
  return true;
}

// What a file's text looks like is told once, also when both sources are
// that file: the second source's note of it goes when the first's says the
// same. What each bank did not take is told for each bank.
void TellEachFileOnce(const std::string& source1Path, const std::string& source2Path,
                      ImageBuild& build) {
  unsigned toldForSource1 = 0;  // bit k: the first source's file has a note of kind k
  for (const Note& note : build.notes) {
    if (note.source == Source::kFirst && note.kind == Note::Kind::kLoad &&
        AboutTheFile(note.load.kind)) {
      toldForSource1 |= 1u << static_cast<unsigned>(note.load.kind);
    }
  }
  const auto toldAlready = [toldForSource1](const Note& note) {
    return note.source == Source::kSecond && note.kind == Note::Kind::kLoad &&
           AboutTheFile(note.load.kind) &&
           (toldForSource1 >> static_cast<unsigned>(note.load.kind) & 1u) != 0;
  };
  if (std::any_of(build.notes.begin(), build.notes.end(), toldAlready) &&
      platform::SameFile(source1Path, source2Path)) {
    std::erase_if(build.notes, toldAlready);
  }
}

}  // namespace

ImageBuild BuildImage(const std::string& source1Path, const std::string& source2Path) {
  ImageBuild build;
  build.image.assign(kImageSize, kErased);
  std::uint16_t given = 0;  // the whole image is packed, whatever was loaded
  if (!Load(source1Path, Source::kFirst, build, given)) return build;
  const std::uint16_t replaced = ReplacedBySignature(build.image.data(), given);
  if (replaced != 0) {
    build.notes.push_back(Note{.kind = Note::Kind::kSignatureReplaces, .replaced = replaced});
  }
  if (platform::FileExists(source2Path)) {
    if (!Load(source2Path, Source::kSecond, build, given)) return build;
    TellEachFileOnce(source1Path, source2Path, build);
  } else if (!source2Path.empty()) {
    build.notes.push_back(Note{.kind = Note::Kind::kNotAFile, .source = Source::kSecond});
  }
  StampSignature(build.image.data());
  // A source's byte for a bank's last address (a whole bank read back, raw
  // or Intel HEX) loses nothing when the image holds it there anyway (bank 0:
  // the XOR byte; bank 1: 0xFF).
  const auto lostNothing = [&build](const Note& note) {
    const std::size_t last = (note.source == Source::kSecond ? kBank1Offset : 0) + kMaxLoad;
    return note.kind == Note::Kind::kLoad && note.load.lastByte == build.image[last];
  };
  std::erase_if(build.notes, lostNothing);
  return build;
}

}  // namespace krm
