// Loading one source file into one 64 KiB bank: raw sources byte for byte
// (hex/RawSource.h), Intel HEX sources record by record (DyHexToBin).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/krm_format.h"

namespace krm {

// What is wrong with an Intel HEX record, as values; each tool words it
// (driver/RecordFaultText.h).
struct RecordFault {
  enum class Kind {
    kTooShort,           // found: the record's length in characters, under 11
    kNotHexDigit,        // field; column and found: the character there
    kCutShort,           // found: the record's length; expected: what its byte count asks for
    kChecksum,           // found: the record's checksum; expected: the one that would match
    kUnknownType,        // found: the record type
    kWrongCount,         // type; found: its byte count; expected: the count its type has
    kPastTheBank,        // address; found: the byte count, which reaches 0x10000 or beyond
    kOtherUpperAddress,  // found: the record's upper address; expected: the first data
                         // record's, at firstLine
  };
  // The fields of a record, at fixed positions.
  enum class Field { kByteCount, kAddress, kRecordType, kData, kChecksum };

  Kind kind = Kind::kTooShort;
  Field field = Field::kByteCount;  // kNotHexDigit
  std::size_t column = 0;           // kNotHexDigit: counted from 1, the record mark's being 1
  std::uint32_t found = 0;
  std::uint32_t expected = 0;
  std::uint8_t type = 0;      // kWrongCount: the record type
  std::uint32_t address = 0;  // kPastTheBank: the record's address
  long firstLine = 0;         // kOtherUpperAddress
};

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

// The format of the source at path, decided on its name alone, before the
// file is opened: kIntelHex when the lower-cased extension of the file name is
// ".hex", ".h00" or ".h01", kRaw for every other name.
SourceFormat SourceFormatOf(std::string_view path);

// Fills bank (65,536 writable bytes) from its first byte with the source at
// path, in the format its name gives; every other bank byte keeps its value,
// the last one always. The bytes a source can write (all but the last) must
// hold one value, as an erased bank's do. When the source cannot be read or an
// Intel HEX record fails, the bank holds that value again for an Intel HEX
// source and may hold part of a raw source. What a raw source noticed: bytes
// after the KRMR_MAX_LOAD-th (kTailNotPacked), a first line of record text
// (kIntelHexText, kSRecordText), the beginning of an ELF file or a container
// (kElfFile, kContainer); an Intel HEX source: data for the bank's last
// address (kLastAddressNotPacked), addresses written again (kWrittenAgain);
// either: no byte for the bank (kNothingLoaded).
SourceLoad LoadSource(const std::string& path, std::uint8_t* bank);

// Decodes one Intel HEX file into the caller's 65,535-byte buffer, indexed by
// record address. Only data records (type 00) store bytes; every data record
// must sit under the same upper address, since one bank holds one 64 KiB
// window.
class DyHexToBin {
 public:
  // The longest record: mark, count, address, type, 255 data bytes, checksum.
  static constexpr std::size_t kMaxRecordChars = 11 + 2 * 255;

  enum RecordType : std::uint8_t {
    kData = 0x00,
    kEndOfFile = 0x01,
    kExtendedSegment = 0x02,
    kStartSegment = 0x03,
    kExtendedLinear = 0x04,
    kStartLinear = 0x05,
  };

  // Decodes straight into the KRMR_MAX_LOAD bytes at into: the bytes below the
  // loaded count that no record sets become 00 as the count passes them; the
  // bytes from the count on are never touched.
  explicit DyHexToBin(std::uint8_t* into);
  ~DyHexToBin() = default;
  DyHexToBin(const DyHexToBin&) = delete;
  DyHexToBin& operator=(const DyHexToBin&) = delete;

  // Reads the file at path through a LineReader, record by record, up to its
  // end-of-file record or its end. Returns false with error filled in (kind,
  // line, and the system's reason or what is wrong with the record) when the
  // file cannot be read or a record fails; what was decoded until then must
  // not be used.
  bool ReadHexFile(const std::string& path, SourceError& error);

  // Decodes one record line as a LineReader gives it: its characters and its
  // line end, or its first kMaxRecordChars characters when it is longer.
  // Returns true for a good record; false with error.kind and error.record
  // set.
  bool ParseRecord(std::string_view line, SourceError& error);

  // The end of the highest data record (address + byte count), at most 65,535.
  // After a failure: how far the buffer was written.
  std::int32_t BinLength() const { return binLength_; }

  // Data for 0xFFFF, the one address a record may reach that the buffer does
  // not hold: the line of the first record that reached it and the byte the
  // last one put there.
  struct LastAddress {
    long line = 0;
    std::uint8_t byte = 0;
  };
  const std::optional<LastAddress>& LastAddressData() const { return lastAddress_; }

  // Data records that wrote addresses below the bank's last that an earlier
  // data record wrote: the first such record (its line, its addresses with
  // the upper address added, and its first address written again, as the
  // record gives it), and how many bytes in all were written again.
  struct WrittenAgain {
    long line = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint16_t firstAgain = 0;
    std::int64_t bytes = 0;
  };
  const std::optional<WrittenAgain>& WrittenAgainData() const { return writtenAgain_; }

 private:
  // Checks what a record's bytes ask for (its type, its byte count, where its
  // data goes) and does it: stores the data, notes the upper address or the
  // end of the file. bytes: the byte count, the address (high, low), the type,
  // the data.
  bool UseRecord(const std::uint8_t* bytes, SourceError& error);
  // The same for every type but data.
  bool UseOtherRecord(const std::uint8_t* bytes, SourceError& error);

  std::uint8_t* binBuffer_;
  std::int32_t binLength_ = 0;
  bool endOfFile_ = false;
  std::uint32_t upperBase_ = 0;  // base set by the last 02/04 record
  bool haveData_ = false;
  std::uint32_t dataBase_ = 0;  // base of the first data record
  long dataLine_ = 0;           // line of the first data record
  long line_ = 0;               // line being parsed, for messages
  std::optional<LastAddress> lastAddress_;
  // The addresses below the bank's last that data records wrote, a bit each.
  std::array<std::uint64_t, KRMR_BANK_SIZE / 64> written_;
  std::optional<WrittenAgain> writtenAgain_;
};

}  // namespace krm
