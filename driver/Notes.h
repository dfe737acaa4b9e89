// What a build noticed and went on with: a source it dropped, bytes of a
// source it did not pack, a raw source that looks like record text. The
// loaders and BuildImage record these as data and never print; the entry
// point words them (msg::Warning).
#pragma once

#include <cstdint>
#include <optional>

namespace krm {

// Which command-line file a note or a build failure concerns: the index of its
// argument.
enum class FileRole { kObject = 1, kSource1 = 2, kSource2 = 3 };

struct Note {
  enum class Kind {
    kNotAFile,           // SourceFile2 fails the existence test: dropped, bank 1 left erased
    kTailNotPacked,      // a raw source longer than kMaxLoad: size, packed
    kSignatureReplaces,  // bytes the source put in the signature block's place: replaced
    kIntelHexText,       // a raw source whose first line is an Intel HEX record
    kSRecordText,        // a raw source whose first line is a Motorola S-record
  };
  Kind kind = Kind::kNotAFile;
  FileRole file = FileRole::kSource1;
  std::int64_t size = 0;    // kTailNotPacked: the source's size in bytes
  std::int64_t packed = 0;  // kTailNotPacked: how many of them went into the bank
  // kTailNotPacked of a source of exactly 65,536 bytes, a whole bank: its last
  // byte, which the bank's last address does not take. BuildImage drops the
  // note when the image holds that value there anyway: nothing is lost.
  std::optional<std::uint8_t> lastByte = std::nullopt;
  std::uint16_t replaced = 0;  // kSignatureReplaces: bit k for bank 0's byte 0xFFF0 + k
};

}  // namespace krm
