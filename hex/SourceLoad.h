// What loading a source gives, shared by every loader of hex/ and by their
// callers: the loaded count and the notes of a load, or why it failed, and
// the formats a source can be in. Values only: the loaders never word them,
// each tool does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace krm {

// What is wrong with a record's text, in the terms of any record format's
// text: a field and its column, what was found there and what was expected.
// The format's reader finds it; each tool words it (common/RecordFaultText.h).
struct SyntaxFault {
  enum class Kind {
    kTooShort,     // found: the record's length in characters; expected: the fewest a record has
    kNotHexDigit,  // field, column; found: the character there
    kCutShort,     // found: the record's length; expected: the length its byte count asks for,
                   // that of dataBytes data bytes
    kChecksum,     // found: the record's checksum; expected: the one that would match
    kUnknownType,  // found: the record type; expected to expectedLast: the types there are
    kWrongCount,   // record: what the record is; found: its data bytes; expected: how many
                   // such a record has
  };
  // The fields of a record.
  enum class Field { kByteCount, kAddress, kRecordType, kData, kChecksum };

  Kind kind = Kind::kTooShort;
  Field field = Field::kByteCount;  // kNotHexDigit
  std::size_t column = 0;           // kNotHexDigit: counted from 1, the record mark's being 1
  std::uint32_t found = 0;
  std::uint32_t expected = 0;
  std::uint32_t expectedLast = 0;  // kUnknownType
  std::uint32_t dataBytes = 0;     // kCutShort
  std::string_view record = {};    // kWrongCount: its name in the format, a constant text
};

// Where a record's bytes cannot go in its bank, as the bank writer
// (hex/BankWriter.h) finds it, whatever the format.
struct PlacementFault {
  enum class Kind {
    kPastTheBank,  // offset: the record's first address in the bank; count: its bytes, which
                   // reach 0x10000 or beyond
    kOtherWindow,  // window: the record's 64 KiB window; firstWindow: the one of the first
                   // record placed, at firstLine
  };
  Kind kind = Kind::kPastTheBank;
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
  std::uint32_t window = 0;
  std::uint32_t firstWindow = 0;
  long firstLine = 0;
};

// What is wrong with a record: its text, or where its bytes would go.
using RecordFault = std::variant<SyntaxFault, PlacementFault>;

// Why a source could not be loaded, as values. The loaders never word it;
// each tool does.
struct SourceError {
  enum class Kind { kNone, kUnreadable, kBadRecord };
  Kind kind = Kind::kNone;
  std::string reason;  // kUnreadable: the system's reason
  long line = 0;       // kBadRecord: the line, counted from 1
  RecordFault record;  // kBadRecord: what is wrong with it
  // kBadRecord at line 1 of a file that begins with a UTF-8 byte-order mark
  // (EF BB BF), which no record line holds: the likely cause.
  bool byteOrderMark = false;
};

// What loading a source noticed and went on with. Recorded as data; whether
// and how to tell it is the caller's.
struct SourceNote {
  enum class Kind {
    kTailNotPacked,  // a raw source longer than KRMR_MAX_LOAD: size, packed
    kIntelHexText,   // a raw source whose first line is an Intel HEX record
    kSRecordText,    // a raw source whose first line is a Motorola S-record
    kElfFile,        // a raw source that begins as an ELF file does (0x7F "ELF")
    kContainer,      // a raw source that begins as a container does (KRMR_MAGIC)
    // Intel HEX data for the bank's last address, which takes no source's
    // byte: line, lastByte
    kLastAddressNotPacked,
    // Intel HEX records that write addresses below the bank's last that an
    // earlier record of the source wrote (the last write wins): the first such
    // record's line and addresses (first, last), the line of the record that
    // wrote its first such address first (firstLine, 0 when the file no longer
    // tells), and size: how many bytes in all were written again
    kWrittenAgain,
    // a source that gives its bank no byte: an empty file, Intel HEX without
    // data bytes (raw tells which)
    kNothingLoaded,
  };
  Kind kind = Kind::kTailNotPacked;
  std::int64_t size = 0;    // kTailNotPacked: the source's size in bytes; kWrittenAgain
  std::int64_t packed = 0;  // kTailNotPacked: how many of them went into the bank
  long line = 0;       // kLastAddressNotPacked: the first record that reached it; kWrittenAgain
  long firstLine = 0;  // kWrittenAgain
  std::uint32_t first = 0;  // kWrittenAgain: its first address, the upper address added
  std::uint32_t last = 0;   // kWrittenAgain: its last address, the upper address added
  bool raw = false;         // kNothingLoaded: a raw source rather than Intel HEX
  // The byte the source holds for the bank's last address, which the bank
  // does not take: kLastAddressNotPacked's (the last one written there wins),
  // and kTailNotPacked's of a source of exactly 65,536 bytes, a whole bank.
  std::optional<std::uint8_t> lastByte = std::nullopt;
};

// Whether a note tells of the file itself (what it looks like) rather than of
// what its bank took: the same file in both banks gives it once.
constexpr bool AboutTheFile(SourceNote::Kind kind) {
  return kind == SourceNote::Kind::kIntelHexText || kind == SourceNote::Kind::kSRecordText ||
         kind == SourceNote::Kind::kElfFile || kind == SourceNote::Kind::kContainer;
}

// What LoadSource did: the loaded count and its notes, or why it failed.
struct SourceLoad {
  SourceError error;              // kind kNone: the source loaded
  std::int32_t loadedCount = 0;   // the bytes written into the bank from its first
  std::vector<SourceNote> notes;  // in the order noticed

  bool Loaded() const { return error.kind == SourceError::Kind::kNone; }
};

// The formats a source can be in.
enum class SourceFormat {
  kRaw,       // bytes, copied as they are
  kIntelHex,  // Intel HEX text, decoded by DyHexToBin
};

}  // namespace krm
