// Loading one source file into one 64 KiB bank: raw sources byte for byte,
// Intel HEX sources record by record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Container.h"
#include "driver/Notes.h"

namespace krm {

// Why a source could not be loaded. The loaders never print; the entry point
// turns this into the user's message.
struct SourceError {
  enum class Kind { kNone, kUnreadable, kBadRecord };
  Kind kind = Kind::kNone;
  std::string reason;  // the system's reason, or what is wrong with the record
  long line = 0;       // kBadRecord: the line, counted from 1
  // kBadRecord at line 1 of a file that begins with a UTF-8 byte-order mark
  // (EF BB BF), which no record line holds: the likely cause.
  bool byteOrderMark = false;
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

// Record text that a raw source's first line holds.
enum class RecordText { kNone, kIntelHex, kSRecord };

// What the first line of head holds, looked at conservatively so that binary
// firmware never passes: an Intel HEX record (":", then the byte count,
// address, type 00 to 05, data and checksum in hexadecimal digits) or a
// Motorola S-record ("S", a type digit other than 4, then count, address,
// data and checksum), each exactly as long as its byte count says, with a
// checksum that holds, ended by CR or LF (or by the end of head when whole:
// head is the whole file). Only the first 522 bytes are looked at.
RecordText RecordTextOf(std::string_view head, bool whole);

// Fills bank (65,536 writable bytes) from its first byte with the source at
// path and sets loadedCount to the number of bytes written; every other bank
// byte keeps its value. Returns false, with error filled in, when the source
// cannot be read or an Intel HEX record fails; the bank is then untouched for
// an Intel HEX source and may hold part of a raw source.
// When notes is given, what the load noticed about a source that loaded is
// appended to it for file: a raw source's bytes after the kMaxLoad-th
// (kTailNotPacked), and a raw source that looks like record text
// (kIntelHexText, kSRecordText).
bool LoadSource(const std::string& path, std::uint8_t* bank, std::int32_t& loadedCount,
                SourceError& error, std::vector<Note>* notes = nullptr,
                FileRole file = FileRole::kSource1);

// Decodes one Intel HEX file into a 65,535-byte buffer indexed by record
// address. Only data records (type 00) store bytes; every data record must sit
// under the same upper address, since one bank holds one 64 KiB window.
class DyHexToBin {
 public:
  // The longest record: mark, count, address, type, 255 data bytes, checksum.
  static constexpr std::size_t kMaxRecordChars = 11 + 2 * 255;

  DyHexToBin();
  ~DyHexToBin() = default;
  DyHexToBin(const DyHexToBin&) = delete;
  DyHexToBin& operator=(const DyHexToBin&) = delete;

  // Reads the file at path through a LineReader, record by record, up to its
  // end-of-file record or its end. Returns false with error filled in (kind,
  // reason, line) when the file cannot be read or a record fails; what was
  // decoded until then must not be used.
  bool ReadHexFile(const std::string& path, SourceError& error);

  // Decodes one record line as a LineReader gives it: its characters and its
  // line end, or its first kMaxRecordChars characters when it is longer.
  // Returns true for a good record; false with error.kind and error.reason set.
  bool ParseRecord(std::string_view line, SourceError& error);

  // True once a good end-of-file record (type 01) was parsed.
  bool EndOfFile() const { return endOfFile_; }

  const std::uint8_t* BinBuffer() const { return binBuffer_.get(); }
  // The end of the highest data record (address + byte count), at most 65,535.
  std::int32_t BinLength() const { return binLength_; }

 private:
  std::unique_ptr<std::uint8_t[]> binBuffer_;
  std::int32_t binLength_ = 0;
  bool endOfFile_ = false;
  std::uint32_t upperBase_ = 0;  // base set by the last 02/04 record
  bool haveData_ = false;
  std::uint32_t dataBase_ = 0;  // base of the first data record
  long dataLine_ = 0;           // line of the first data record
  long line_ = 0;               // line being parsed, for messages
};

}  // namespace krm
