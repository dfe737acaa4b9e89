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
    kRecordMark,   // found: the byte at column 1; expected: the mark a record begins with
    kShortCount,   // record: what the record is; found: its byte count; expected: the least
                   // that its address and checksum take
    kRecordCount,  // record: what the record is; found: the data records it counts;
                   // expected: the data records before it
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
  // kWrongCount, kShortCount, kRecordCount: its name in the format, a constant
  // text
  std::string_view record = {};
  // kUnknownType of a format whose types are a mark and a character (S0 to
  // S9): the mark, with found the character after it and types the types
  // there are, a constant text; 0 for a format of numbered types (found to
  // expectedLast).
  char typeMark = 0;
  std::string_view types = {};
};

// Where a record's bytes cannot go in its bank, as the bank writer
// (hex/BankWriter.h) finds it, whatever the format.
struct PlacementFault {
  enum class Kind {
    kPastTheBank,  // offset: the record's first address in the bank; count: its bytes, which
                   // reach 0x10000 or beyond
    kOtherWindow,  // window, offset, count: the record's 64 KiB window, its first address
                   // in it and its bytes; firstWindow: the one of the first record placed,
                   // at firstLine; span: where the source's data lies
  };
  Kind kind = Kind::kPastTheBank;
  std::uint32_t offset = 0;
  std::uint32_t count = 0;
  std::uint32_t window = 0;
  std::uint32_t firstWindow = 0;
  long firstLine = 0;
  // kOtherWindow: the windows that the source's data stands in, the first
  // record's and every other, as its reader found them reading on past this
  // record to the end of the source.
  struct Span {
    std::uint32_t windows = 0;  // how many (distinct upper addresses)
    std::uint32_t lowest = 0;   // the first and the last address of the data, the upper
    std::uint32_t highest = 0;  // address added
    // With two windows: the highest offset with data in each, the first
    // record's window and the other (window).
    std::uint32_t firstTop = 0;
    std::uint32_t otherTop = 0;
    // The reading on stopped at this line (or segment), whose record fails;
    // 0: it read to the end.
    long stoppedAt = 0;
  };
  Span span = {};
};

// What is wrong with a record: its text, or where its bytes would go.
using RecordFault = std::variant<SyntaxFault, PlacementFault>;

// The formats a source can be in.
enum class SourceFormat {
  kRaw,       // bytes, copied as they are
  kIntelHex,  // Intel HEX text, decoded by DyHexToBin
  kSRecord,   // Motorola S-record text
  kElf,       // an ELF file: the file bytes of its loadable segments
};

// The stable name of each format, as a manifest and the JSON reports hold it.
constexpr std::string_view SourceFormatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::kRaw:
      return "raw";
    case SourceFormat::kIntelHex:
      return "intel_hex";
    case SourceFormat::kSRecord:
      return "srec";
    case SourceFormat::kElf:
      return "elf";
  }
  return "raw";  // not reached: every format has its case above
}

// What a file's first bytes look like, whatever its name says.
struct Content {
  enum class Kind {
    kUnknown,    // none of the below
    kIntelHex,   // its first line is a whole Intel HEX record
    kSRecord,    // its first line is a whole Motorola S-record
    kElf,        // it begins with 0x7F "ELF"
    kContainer,  // it begins with the container's magic
    kBinary,     // it holds a byte that no text holds
  };
  Kind kind = Kind::kUnknown;
  std::uint32_t offset = 0;  // kBinary: where the first such byte is
  std::uint8_t byte = 0;     // kBinary: its value
};

// A loadable segment of an ELF file, as its program header gives it.
struct ElfSegment {
  long index = 0;                // its program header, counted from 0
  std::uint64_t address = 0;     // its load (physical) address
  std::uint64_t fileSize = 0;    // the bytes it has in the file
  std::uint64_t fileOffset = 0;  // where they are
  std::uint64_t memorySize = 0;  // the bytes it takes in memory (.bss beyond the file's)
};

// What is wrong with an ELF file's headers.
struct ElfFault {
  enum class Kind {
    kNotElf,          // the file does not begin with 0x7F "ELF"
    kShortHeader,     // found: the file's size; expected: the ELF header's
    kClass,           // found: the class byte (1: 32-bit, 2: 64-bit)
    kByteOrder,       // found: the data byte (1: little-endian, 2: big-endian)
    kVersion,         // found: the version (1)
    kEntrySize,       // found: the size of a program header; expected: the class's
    kHeadersPastEnd,  // found: where the program headers end; expected: the file's size
    kTooManyHeaders,  // the count of program headers is kept elsewhere (0xFFFF)
    kSegmentPastEnd,  // segment: its bytes end past the file's end (expected: its size)
    kFileOverMemory,  // segment: more bytes in the file than in memory
    kBeyond32Bits,    // segment: its bytes reach past address 0xFFFFFFFF
    kOverlap,         // segment and other: their load addresses overlap
  };
  Kind kind = Kind::kNotElf;
  std::uint64_t found = 0;
  std::uint64_t expected = 0;
  ElfSegment segment = {};
  ElfSegment other = {};
};

// What a record's place counts: the lines of a text format (from 1), or the
// program headers of an ELF file (from 0), one for each segment.
enum class RecordUnit { kLine, kSegment };

// Why a source could not be loaded, as values. The loaders never word it;
// each tool does.
struct SourceError {
  enum class Kind { kNone, kUnreadable, kBadRecord, kBadElf };
  Kind kind = Kind::kNone;
  SourceFormat format = SourceFormat::kRaw;  // the format its name gave
  std::string reason;                        // kUnreadable: the system's reason
  long line = 0;  // kBadRecord: the line, counted from 1, or the segment (unit)
  RecordUnit unit = RecordUnit::kLine;
  RecordFault record;  // kBadRecord: what is wrong with it
  ElfSegment segment;  // kBadRecord of an ELF file: the segment whose bytes cannot be placed
  ElfFault elf;        // kBadElf: what is wrong with the headers
  // kBadRecord at line 1 of a file that begins with a UTF-8 byte-order mark
  // (EF BB BF), which no record line holds: the likely cause.
  bool byteOrderMark = false;
  // kBadRecord at the file's first record, kBadElf of a file that is no ELF
  // file: what the file looks like instead, when it looks like something
  // else than its name says.
  Content looksLike = {};

  // A fault of what the file holds (a record, an ELF file's headers) rather
  // than of reading it.
  bool OfContents() const { return kind == Kind::kBadRecord || kind == Kind::kBadElf; }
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
    // Data of a record source (Intel HEX, S-records, ELF) for the bank's
    // last address, which takes no source's byte: line (in unit), lastByte
    kLastAddressNotPacked,
    // Records of a text source that write addresses below the bank's last
    // that an earlier record of the source wrote (the last write wins): the
    // first such record's line and addresses (first, last), the line of the
    // record that wrote its first such address first (firstLine, 0 when the
    // file no longer tells), and size: how many bytes in all were written
    // again
    kWrittenAgain,
    // a source that gives its bank no byte: an empty file, a record source
    // without data bytes (raw tells which)
    kNothingLoaded,
    // Intel HEX that leaves kZeroFillNoted bytes or more below the loaded
    // count that no record wrote, which the bank takes as 0x00: size, their
    // number; first and last, the largest run of them (the upper address
    // added)
    kZeroFilled,
  };
  Kind kind = Kind::kTailNotPacked;
  std::int64_t size = 0;    // kTailNotPacked: the source's size in bytes; kWrittenAgain
  std::int64_t packed = 0;  // kTailNotPacked: how many of them went into the bank
  long line = 0;       // kLastAddressNotPacked: the first record that reached it; kWrittenAgain
  long firstLine = 0;  // kWrittenAgain
  RecordUnit unit = RecordUnit::kLine;  // what line counts
  std::uint32_t first =
      0;                   // kWrittenAgain, kZeroFilled: the first address, the upper address added
  std::uint32_t last = 0;  // kWrittenAgain, kZeroFilled: the last address, the upper address added
  bool raw = false;        // kNothingLoaded: a raw source rather than one of records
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

// The fewest bytes below an Intel HEX source's loaded count that no record
// wrote for which kZeroFilled is noted: fewer are alignment padding.
inline constexpr std::int64_t kZeroFillNoted = 256;

// What LoadSource did: the loaded count and its notes, or why it failed.
struct SourceLoad {
  SourceError error;              // kind kNone: the source loaded
  std::int32_t loadedCount = 0;   // the bytes written into the bank from its first
  std::vector<SourceNote> notes;  // in the order noticed
  // The bank bytes at the signature block's place (0xFFF0 to 0xFFFE) that the
  // source gave a value: bit k for 0xFFF0 + k. Every byte below the loaded
  // count for raw and Intel HEX sources (whose gaps are 0x00); only those
  // that a record wrote for S-records and ELF, whose gaps keep the bank's
  // value.
  std::uint16_t blockGiven = 0;

  bool Loaded() const { return error.kind == SourceError::Kind::kNone; }
};

}  // namespace krm
