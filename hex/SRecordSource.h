// The Motorola S-record reader of LoadSource (hex/Hextobin.h): a source named
// .srec, .s19, .s28, .s37 or .mot, decoded record by record into its bank
// through a BankWriter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hex/BankWriter.h"
#include "hex/SourceLoad.h"

namespace krm {

// Decodes one S-record file into the caller's bank. S0 (a header) is
// checked and ignored; S1, S2 and S3 place their data at their 16-, 24- or
// 32-bit address through the bank writer (the first data record's upper 16
// address bits choose the window); S5 and S6 must count the data records
// before them; S7, S8 and S9 end the file. Every record's checksum is
// checked. Bytes that no record writes keep the bank's value.
class SRecordReader {
 public:
  // The longest record: mark, type, count, then 255 bytes of address, data
  // and checksum.
  static constexpr std::size_t kMaxRecordChars = 4 + 2 * 255;

  // The record as its digits give it, once they are known to be good.
  struct Record {
    char type = '0';
    std::uint32_t address = 0;
    std::uint32_t count = 0;  // data bytes
    std::uint8_t bytes[255] = {};
    const std::uint8_t* data = nullptr;  // the data bytes, in bytes
  };

  explicit SRecordReader(std::uint8_t* bank);
  SRecordReader(const SRecordReader&) = delete;
  SRecordReader& operator=(const SRecordReader&) = delete;

  // Reads the file at path through a LineReader, record by record, up to its
  // S7, S8 or S9 record or its end. False with error filled in (kind, line,
  // the system's reason or what is wrong with the record) when the file
  // cannot be read or a record fails; the bank must then be given back
  // (Bank().Undo()).
  bool ReadFile(const std::string& path, SourceError& error);

  // The bytes of one record line (its line end removed, blanks after it
  // allowed), or what is wrong with its text.
  static bool DecodeRecord(std::string_view text, Record& record, SyntaxFault& fault);

  const BankWriter& Bank() const { return bank_; }
  // Whether any record so far was good.
  bool AnyGood() const { return good_; }

 private:
  // Does what a good record asks for: places its data, checks a count, ends
  // the file. False, with error set, when that cannot be.
  bool UseRecord(const Record& record, SourceError& error);

  BankWriter bank_;
  std::uint32_t dataRecords_ = 0;
  bool end_ = false;
  bool good_ = false;
  long line_ = 0;
};

// Decodes the S-record file at path into bank and fills load: the loaded
// count, what the bank writer noted and which of the signature block's bytes
// the records gave, or the error, with the bank as it was.
void LoadSRecordSource(const std::string& path, std::uint8_t* bank, SourceLoad& load);

}  // namespace krm
