// What a build noticed and went on with: a source it dropped, bytes of a
// source it did not pack, a raw source that looks like another kind of file,
// a container that replaces its source. The
// loaders and BuildImage record these as data and never print; Krmpack's run
// words them (packmsg::Warning), Krmunpack does not show them.
#pragma once

#include <cstdint>

#include "hex/SourceLoad.h"

namespace krm {

// The two sources of a build, by the bank each fills.
enum class Source { kFirst = 0, kSecond = 1 };

constexpr int BankOf(Source source) {
  return static_cast<int>(source);
}

struct Note {
  enum class Kind {
    kNotAFile,           // the second source fails the existence test: dropped, bank 1 left erased
    kSignatureReplaces,  // bytes the first source put in the signature block's place: replaced
    kLoad,               // what loading the source noticed: load
    kObjectIsSource,     // the ObjectFile names the same file as the source, which it replaced
  };
  Kind kind = Kind::kNotAFile;
  Source source = Source::kFirst;
  std::uint16_t replaced = 0;  // kSignatureReplaces: bit k for bank 0's byte 0xFFF0 + k
  // kLoad. A byte for the bank's last address (lastByte: a raw whole bank's,
  // an Intel HEX record's) that the image holds there anyway loses nothing:
  // BuildImage drops its note.
  SourceNote load = {};
};

}  // namespace krm
