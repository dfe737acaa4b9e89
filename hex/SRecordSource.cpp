#include "hex/SRecordSource.h"

#include <variant>

#include "hex/HexDigits.h"
#include "hex/LineReader.h"
#include "hex/RecordText.h"
#include "platform/platform.h"

namespace krm {

namespace {

constexpr std::string_view kTypes = "S0 to S3 or S5 to S9";

// The address bytes of each record type, S0 to S9; 0 for S4, which is not
// one.
constexpr std::uint32_t kAddressBytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

// What each record type is called.
constexpr std::string_view kNames[] = {"S0 record", "S1 record", "S2 record", "S3 record",
                                       "S4 record", "S5 record", "S6 record", "S7 record",
                                       "S8 record", "S9 record"};

bool Fault(SyntaxFault& fault, const SyntaxFault& what) {
  fault = what;
  return false;
}

// A line that holds nothing but blanks and tabs, or nothing: skipped.
bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The field that the digit at column (counted from 1) belongs to, in a
// record of the given address length.
SyntaxFault::Field FieldAt(std::size_t column, std::uint32_t addressBytes, std::size_t checksumAt) {
  using Field = SyntaxFault::Field;
  if (column <= 4) return Field::kByteCount;
  if (column <= 4 + 2 * addressBytes) return Field::kAddress;
  if (column < checksumAt) return Field::kData;
  return Field::kChecksum;
}

}  // namespace

SRecordReader::SRecordReader(std::uint8_t* bank) : bank_(bank, BankWriter::Gaps::kKept) {}

bool SRecordReader::DecodeRecord(std::string_view text, Record& record, SyntaxFault& fault) {
  using Kind = SyntaxFault::Kind;
  // Blanks after the checksum are allowed; any other character is not.
  const std::size_t length = text.find_last_not_of(" \t") + 1;
  text = text.substr(0, length);
  if (text[0] != 'S') {
    return Fault(fault, {.kind = Kind::kRecordMark,
                         .column = 1,
                         .found = static_cast<unsigned char>(text[0]),
                         .expected = 'S'});
  }
  if (length < 2) {
    return Fault(fault, {.kind = Kind::kTooShort, .found = 1, .expected = 10});
  }
  const char type = text[1];
  if (type < '0' || type > '9' || type == '4') {
    return Fault(fault, {.kind = Kind::kUnknownType,
                         .field = SyntaxFault::Field::kRecordType,
                         .column = 2,
                         .found = static_cast<unsigned char>(type),
                         .typeMark = 'S',
                         .types = kTypes});
  }
  const std::size_t t = static_cast<std::size_t>(type - '0');
  const std::uint32_t addressBytes = kAddressBytes[t];
  const std::size_t shortest = 4 + 2 * (addressBytes + 1);
  if (length < shortest) {
    return Fault(fault, {.kind = Kind::kTooShort,
                         .found = static_cast<std::uint32_t>(length),
                         .expected = static_cast<std::uint32_t>(shortest)});
  }
  const auto notDigit = [&text, &fault](std::size_t at, SyntaxFault::Field field) {
    const std::size_t bad = DigitOf(text[at]) == kNotDigit ? at : at + 1;
    return Fault(fault, {.kind = Kind::kNotHexDigit,
                         .field = field,
                         .column = bad + 1,
                         .found = static_cast<unsigned char>(text[bad])});
  };
  std::uint8_t count = 0;
  if (!HexByte(text.data(), 2, count)) return notDigit(2, SyntaxFault::Field::kByteCount);
  if (count < addressBytes + 1) {
    return Fault(fault, {.kind = Kind::kShortCount,
                         .field = SyntaxFault::Field::kByteCount,
                         .found = count,
                         .expected = addressBytes + 1,
                         .record = kNames[t]});
  }
  const std::size_t need = 4 + 2 * std::size_t{count};
  const std::uint32_t dataBytes = count - addressBytes - 1;
  if (length != need) {
    return Fault(fault, {.kind = Kind::kCutShort,
                         .found = static_cast<std::uint32_t>(length),
                         .expected = static_cast<std::uint32_t>(need),
                         .dataBytes = dataBytes});
  }
  // The address, the data and the checksum: count bytes after the count.
  unsigned sum = count;
  if (!DecodePairs(text.data() + 4, count, record.bytes, sum)) {
    // Which digit it is: the first pair that is not two digits.
    std::uint8_t byte = 0;
    std::size_t at = 4;
    while (at + 2 < need && HexByte(text.data(), at, byte)) at += 2;
    return notDigit(at, FieldAt(at + 1, addressBytes, need - 1));
  }
  const std::uint8_t checksum = record.bytes[count - 1];
  sum -= checksum;
  const auto expected = static_cast<std::uint8_t>(~sum & 0xFF);
  if (checksum != expected) {
    return Fault(fault, {.kind = Kind::kChecksum,
                         .field = SyntaxFault::Field::kChecksum,
                         .found = checksum,
                         .expected = expected});
  }
  record.type = type;
  record.address = 0;
  for (std::uint32_t i = 0; i < addressBytes; ++i) {
    record.address = record.address << 8 | record.bytes[i];
  }
  record.count = dataBytes;
  record.data = record.bytes + addressBytes;
  return true;
}

bool SRecordReader::UseRecord(const Record& record, SourceError& error) {
  using Kind = SyntaxFault::Kind;
  const auto bad = [&error](const SyntaxFault& fault) {
    error.kind = SourceError::Kind::kBadRecord;
    error.record = fault;
    return false;
  };
  const std::size_t t = static_cast<std::size_t>(record.type - '0');
  switch (record.type) {
    case '0':
      return true;  // a header: its text is no firmware
    case '1':
    case '2':
    case '3':
      ++dataRecords_;
      if (bank_.PlaceAt(record.address, record.data, record.count, line_, error.record))
        return true;
      error.kind = SourceError::Kind::kBadRecord;
      return false;
    default:
      break;
  }
  // S5 to S9 hold their value in the address field, and no data.
  if (record.count != 0) {
    return bad({.kind = Kind::kWrongCount,
                .field = SyntaxFault::Field::kByteCount,
                .found = record.count,
                .expected = 0,
                .record = kNames[t]});
  }
  if (record.type == '5' || record.type == '6') {
    if (record.address != dataRecords_) {
      return bad({.kind = Kind::kRecordCount,
                  .field = SyntaxFault::Field::kAddress,
                  .found = record.address,
                  .expected = dataRecords_,
                  .record = kNames[t]});
    }
    return true;
  }
  end_ = true;  // S7, S8, S9: the start address, and the end of the file
  return true;
}

bool SRecordReader::ReadFile(const std::string& path, SourceError& error) {
  platform::InputFile file;
  if (!file.Open(path)) {
    error.kind = SourceError::Kind::kUnreadable;
    error.reason = file.Reason();
    return false;
  }
  // Longer lines than any record are cut: what is seen of them is too long.
  constexpr std::size_t kSeen = 2 * kMaxRecordChars;
  static_assert(kSeen < LineReader::kChunk);
  LineReader lines(file, kSeen);
  LineReader::Line line;
  Record record;
  const auto recordOf = [](std::string_view text) {
    std::size_t length = text.size();
    if (length > 0 && text[length - 1] == '\n') --length;
    if (length > 0 && text[length - 1] == '\r') --length;
    return text.substr(0, length);
  };
  while (!end_ && lines.Next(line)) {
    line_ = line.number;
    const std::string_view text = recordOf(line.text);
    if (Blank(text)) continue;
    SyntaxFault syntax;
    if (!DecodeRecord(text, record, syntax)) {
      error.kind = SourceError::Kind::kBadRecord;
      error.record = syntax;
    } else if (UseRecord(record, error)) {
      good_ = true;
      continue;
    }
    error.line = line_;
    error.byteOrderMark = line_ == 1 && text.starts_with("\xEF\xBB\xBF");
    auto* placement = std::get_if<PlacementFault>(&error.record);
    if (placement == nullptr || placement->kind != PlacementFault::Kind::kOtherWindow) {
      return false;
    }
    // Data beyond one window: the rest of the file is read on, placing
    // nothing, to tell where all of its data lies.
    WindowSpan span;
    if (const auto written = bank_.WrittenRange()) {
      span.Add(written->window, written->lowest, written->highest);
    }
    span.AddAt(record.address, record.count);
    long stoppedAt = 0;
    while (lines.Next(line)) {
      const std::string_view more = recordOf(line.text);
      if (Blank(more)) continue;
      if (!DecodeRecord(more, record, syntax) ||
          (record.type >= '1' && record.type <= '3' && !span.AddAt(record.address, record.count))) {
        stoppedAt = line.number;
        break;
      }
      if (record.type >= '7') break;
    }
    placement->span = span.Of(placement->firstWindow, placement->window, stoppedAt);
    return false;
  }
  if (lines.Failed()) {
    error.kind = SourceError::Kind::kUnreadable;
    error.reason = lines.Reason();
    return false;
  }
  if (!file.Close()) {
    error.kind = SourceError::Kind::kUnreadable;
    error.reason = file.Reason();
    return false;
  }
  return true;
}

void LoadSRecordSource(const std::string& path, std::uint8_t* bank, SourceLoad& load) {
  SRecordReader reader(bank);
  if (!reader.ReadFile(path, load.error)) {
    reader.Bank().Undo();
    if (load.error.kind == SourceError::Kind::kBadRecord && !reader.AnyGood()) {
      const Content content = ContentOfFile(path);
      if (content.kind != Content::Kind::kSRecord) load.error.looksLike = content;
    }
    return;
  }
  load.loadedCount = reader.Bank().LoadedCount();
  load.blockGiven = reader.Bank().BlockGiven();
  reader.Bank().AddNotes(load.notes);
}

}  // namespace krm
