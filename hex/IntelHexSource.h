// The Intel HEX reader of LoadSource (hex/Hextobin.h): a source whose name is
// an Intel HEX name, decoded record by record into its bank through a
// BankWriter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hex/BankWriter.h"
#include "hex/SourceLoad.h"

namespace krm {

class LineReader;

// Decodes one Intel HEX file into the caller's 65,535-byte buffer, indexed by
// record address. Only data records (type 00) store bytes, each placed by the
// bank writer under the upper address that the last 02/04 record set; the
// bytes below the loaded count that no record sets are 00.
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
  // end-of-file record or its end; one file per reader. Returns false with
  // error filled in (kind, line, and the system's reason or what is wrong with
  // the record) when the file cannot be read or a record fails; what was
  // decoded until then must not be used.
  bool ReadHexFile(const std::string& path, SourceError& error);

  // Decodes one record line as a LineReader gives it: its characters and its
  // line end, or its first kMaxRecordChars characters when it is longer.
  // Returns true for a good record; false with error.kind and error.record
  // set.
  bool ParseRecord(std::string_view line, SourceError& error);

  // The end of the highest data record (address + byte count), at most 65,535.
  // After a failure: how far the buffer was written.
  std::int32_t BinLength() const { return bank_.LoadedCount(); }

  // Where the records went: the loaded count, data for 0xFFFF, addresses
  // written again.
  const BankWriter& Bank() const { return bank_; }

 private:
  // Checks what a record's bytes ask for (its type, its byte count, where its
  // data goes) and does it: places the data, notes the upper address or the
  // end of the file. bytes: the byte count, the address (high, low), the type,
  // the data.
  bool UseRecord(const std::uint8_t* bytes, SourceError& error);
  // The same for every type but data.
  bool UseOtherRecord(const std::uint8_t* bytes, SourceError& error);
  // After a record that fault (kOtherWindow) refused: reads the rest of the
  // lines, placing nothing, and tells in the fault's span where all of the
  // file's data lies.
  void ReadOn(LineReader& lines, PlacementFault& fault);

  BankWriter bank_;
  bool endOfFile_ = false;
  std::uint32_t upperBase_ = 0;  // base set by the last 02/04 record
  long line_ = 0;                // line being parsed
};

// Decodes the Intel HEX file at path into bank and fills load: the loaded
// count and what the bank writer noted (data for 0xFFFF, addresses written
// again), or the error, with the bank as it was.
void LoadIntelHexSource(const std::string& path, std::uint8_t* bank, SourceLoad& load);

}  // namespace krm
