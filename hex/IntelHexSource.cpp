#include "hex/IntelHexSource.h"

#include <array>
#include <cstring>

#include "hex/HexDigits.h"
#include "hex/LineReader.h"
#include "hex/RecordText.h"
#include "platform/platform.h"

namespace krm {

namespace {

bool Unreadable(SourceError& error, std::string reason) {
  error.kind = SourceError::Kind::kUnreadable;
  error.reason = std::move(reason);
  return false;
}

bool BadRecord(SourceError& error, const SyntaxFault& fault) {
  error.kind = SourceError::Kind::kBadRecord;
  error.record = fault;
  return false;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8

// A record of no data bytes: mark, count, address, type and checksum.
constexpr std::uint32_t kShortestRecord = 11;

// A field at line[at, at + 2) that does not hold two hexadecimal digits: the
// first that is not one.
bool NotDigit(SourceError& error, SyntaxFault::Field field, std::string_view line, std::size_t at) {
  const std::size_t bad = DigitOf(line[at]) == kNotDigit ? at : at + 1;
  return BadRecord(error, SyntaxFault{.kind = SyntaxFault::Kind::kNotHexDigit,
                                      .field = field,
                                      .column = bad + 1,
                                      .found = static_cast<unsigned char>(line[bad])});
}

}  // namespace

DyHexToBin::DyHexToBin(std::uint8_t* into) : bank_(into, BankWriter::Gaps::kZero) {}

namespace {

// What the digits of a record stand for, byte by byte: the byte count, the
// address (high, low), the record type, the data and the checksum.
using RecordBytes = std::array<std::uint8_t, 5 + 255>;

// The bytes of record (a line without its line end) when it holds all the
// digits its byte count asks for and its checksum matches; false, with no
// word of why, for anything else.
bool DecodeGoodRecord(std::string_view record, RecordBytes& bytes) {
  std::uint8_t count = 0;
  if (record.size() < kShortestRecord || !HexByte(record.data(), 1, count)) return false;
  if (record.size() < kShortestRecord + 2 * static_cast<std::size_t>(count)) return false;
  // The record mark (position 0) is not examined.
  unsigned sum = 0;
  return DecodePairs(record.data() + 1, 5 + std::size_t{count}, bytes.data(), sum) &&
         (sum & 0xFF) == 0;
}

// The same, field by field, for a record that DecodeGoodRecord does not take:
// the first thing wrong with it, in error. Fields sit at fixed positions;
// characters after the checksum are ignored.
[[gnu::cold, gnu::noinline]] bool DecodeRecordFields(std::string_view record, RecordBytes& bytes,
                                                     SourceError& error) {
  using Field = SyntaxFault::Field;
  const std::size_t length = record.size();
  if (length < kShortestRecord) {
    return BadRecord(error, SyntaxFault{.kind = SyntaxFault::Kind::kTooShort,
                                        .found = static_cast<std::uint32_t>(length),
                                        .expected = kShortestRecord});
  }
  const char* p = record.data();
  auto byteAt = [p](std::size_t at, std::uint8_t& value) { return HexByte(p, at, value); };
  if (!byteAt(1, bytes[0])) return NotDigit(error, Field::kByteCount, record, 1);
  if (!byteAt(3, bytes[1])) return NotDigit(error, Field::kAddress, record, 3);
  if (!byteAt(5, bytes[2])) return NotDigit(error, Field::kAddress, record, 5);
  if (!byteAt(7, bytes[3])) return NotDigit(error, Field::kRecordType, record, 7);
  const std::size_t count = bytes[0];
  const std::size_t need = kShortestRecord + 2 * count;
  if (length < need) {
    return BadRecord(error, SyntaxFault{.kind = SyntaxFault::Kind::kCutShort,
                                        .found = static_cast<std::uint32_t>(length),
                                        .expected = static_cast<std::uint32_t>(need),
                                        .dataBytes = static_cast<std::uint32_t>(count)});
  }
  unsigned sum = 0u + bytes[0] + bytes[1] + bytes[2] + bytes[3];
  for (std::size_t i = 0; i < count; ++i) {
    if (!byteAt(9 + 2 * i, bytes[4 + i])) return NotDigit(error, Field::kData, record, 9 + 2 * i);
    sum += bytes[4 + i];
  }
  std::uint8_t& checksum = bytes[4 + count];
  const std::size_t checksumAt = need - 2;
  if (!byteAt(checksumAt, checksum)) return NotDigit(error, Field::kChecksum, record, checksumAt);
  if (((sum + checksum) & 0xFF) != 0) {
    return BadRecord(error, SyntaxFault{.kind = SyntaxFault::Kind::kChecksum,
                                        .field = Field::kChecksum,
                                        .found = checksum,
                                        .expected = (0x100 - (sum & 0xFF)) & 0xFF});
  }
  return true;
}

// How long the line is that text begins with, line end included, when it is
// a good record (as DecodeGoodRecord takes it, its bytes in bytes) with a line
// end right after its checksum and the byte after that line end at hand; 0
// for anything else. The digits leave no room for a CR or LF before the line
// end, so the line is the one that the line reader would find.
std::size_t GoodRecordLine(std::string_view text, RecordBytes& bytes) {
  std::uint8_t count = 0;
  if (text.size() < 13 || !HexByte(text.data(), 1, count)) return 0;
  const std::size_t length = kShortestRecord + 2 * static_cast<std::size_t>(count);
  if (text.size() < length + 2 || text[0] == '\r' || text[0] == '\n') return 0;
  const char end = text[length];
  if ((end != '\n' && end != '\r') || !DecodeGoodRecord(text.substr(0, length), bytes)) return 0;
  return length + (end == '\r' && text[length + 1] == '\n' ? 2 : 1);
}

}  // namespace

namespace {

// A record that cannot be used, made apart from the records' path, which it
// would only slow down.
[[gnu::cold, gnu::noinline]] bool UnknownType(SourceError& error, std::uint8_t type) {
  return BadRecord(error, SyntaxFault{.kind = SyntaxFault::Kind::kUnknownType,
                                      .field = SyntaxFault::Field::kRecordType,
                                      .found = type,
                                      .expected = DyHexToBin::kData,
                                      .expectedLast = DyHexToBin::kStartLinear});
}

// What each record type but data is called.
std::string_view TypeName(std::uint8_t type) {
  switch (type) {
    case DyHexToBin::kEndOfFile:
      return "end-of-file record";
    case DyHexToBin::kExtendedSegment:
      return "extended segment address record";
    case DyHexToBin::kStartSegment:
      return "start segment address record";
    case DyHexToBin::kExtendedLinear:
      return "extended linear address record";
    case DyHexToBin::kStartLinear:
      return "start linear address record";
    default:
      return "record";
  }
}

[[gnu::cold, gnu::noinline]] bool WrongCount(SourceError& error, std::uint8_t type,
                                             std::size_t count, std::size_t want) {
  return BadRecord(error, SyntaxFault{.kind = SyntaxFault::Kind::kWrongCount,
                                      .field = SyntaxFault::Field::kByteCount,
                                      .found = static_cast<std::uint32_t>(count),
                                      .expected = static_cast<std::uint32_t>(want),
                                      .record = TypeName(type)});
}

}  // namespace

// In the records' loop of ReadHexFile: built into it, as the compiler would not.
[[gnu::always_inline]] inline bool DyHexToBin::UseRecord(const std::uint8_t* bytes,
                                                         SourceError& error) {
  if (bytes[3] != kData) return UseOtherRecord(bytes, error);
  // A data record, placed under the upper address in force.
  const std::uint32_t address = (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
  if (bank_.Place(upperBase_, address, bytes + 4, bytes[0], line_, error.record)) return true;
  error.kind = SourceError::Kind::kBadRecord;
  return false;
}

namespace {

// The record proper: the line without its line end (LF, CR LF or CR).
std::string_view RecordOf(std::string_view line) {
  std::size_t length = line.size();
  if (length > 0 && line[length - 1] == '\n') --length;
  if (length > 0 && line[length - 1] == '\r') --length;
  return line.substr(0, length);
}

}  // namespace

bool DyHexToBin::ParseRecord(std::string_view line, SourceError& error) {
  const std::string_view record = RecordOf(line);
  RecordBytes bytes;
  if (!DecodeGoodRecord(record, bytes) && !DecodeRecordFields(record, bytes, error)) return false;
  return UseRecord(bytes.data(), error);
}

bool DyHexToBin::UseOtherRecord(const std::uint8_t* bytes, SourceError& error) {
  const std::uint8_t count = bytes[0];
  const std::uint8_t type = bytes[3];
  const std::uint8_t* const data = bytes + 4;
  std::size_t want = 0;
  switch (type) {
    case kEndOfFile:
      want = 0;
      break;
    case kExtendedSegment:
    case kExtendedLinear:
      want = 2;
      break;
    case kStartSegment:
    case kStartLinear:
      want = 4;
      break;
    default:
      return UnknownType(error, type);
  }
  if (count != want) return WrongCount(error, type, count, want);
  switch (type) {
    case kEndOfFile:
      endOfFile_ = true;
      break;
    case kExtendedSegment:
      upperBase_ = ((static_cast<std::uint32_t>(data[0]) << 8) | data[1]) << 4;
      break;
    case kExtendedLinear:
      upperBase_ = ((static_cast<std::uint32_t>(data[0]) << 8) | data[1]) << 16;
      break;
    default:
      break;  // a start address, an entry point: nothing to store
  }
  return true;
}

bool DyHexToBin::ReadHexFile(const std::string& path, SourceError& error) {
  platform::InputFile file;
  if (!file.Open(path)) return Unreadable(error, file.Reason());
  static_assert(kMaxRecordChars < LineReader::kChunk);
  LineReader lines(file, kMaxRecordChars);
  LineReader::Line line;
  RecordBytes bytes;
  while (!endOfFile_) {
    // A good record tells where its line ends: it is taken from the bytes at
    // hand at once. Every other line, and a record that the bytes at hand do
    // not hold whole, is found by the line reader.
    bool good = false;
    if (const std::size_t n = GoodRecordLine(lines.Ahead(), bytes)) {
      lines.Take(n, line);
      good = true;
    } else if (!lines.Next(line)) {
      break;
    }
    line_ = line.number;
    // Lines shorter than 5 characters, line end included, are skipped.
    if (good ? !UseRecord(bytes.data(), error)
             : line.text.size() >= 5 && !ParseRecord(line.text, error)) {
      error.line = line_;
      error.byteOrderMark = line_ == 1 && line.text.starts_with(kByteOrderMark);
      auto* placement = std::get_if<PlacementFault>(&error.record);
      if (placement != nullptr && placement->kind == PlacementFault::Kind::kOtherWindow) {
        ReadOn(lines, *placement);
      }
      return false;
    }
  }
  if (lines.Failed()) return Unreadable(error, lines.Reason());
  if (!file.Close()) return Unreadable(error, file.Reason());
  return true;
}

[[gnu::cold]] void DyHexToBin::ReadOn(LineReader& lines, PlacementFault& fault) {
  WindowSpan span;
  if (const auto written = bank_.WrittenRange()) {
    span.Add(written->window, written->lowest, written->highest);
  }
  if (fault.count > 0) span.Add(fault.window, fault.offset, fault.offset + fault.count - 1);
  long stoppedAt = 0;
  LineReader::Line line;
  RecordBytes bytes;
  SourceError ignored;
  while (!endOfFile_ && lines.Next(line)) {
    if (line.text.size() < 5) continue;
    const std::string_view record = RecordOf(line.text);
    if (!DecodeGoodRecord(record, bytes) && !DecodeRecordFields(record, bytes, ignored)) {
      stoppedAt = line.number;
      break;
    }
    if (bytes[3] != kData) {
      if (!UseOtherRecord(bytes.data(), ignored)) {
        stoppedAt = line.number;
        break;
      }
      continue;
    }
    const std::uint32_t address = (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
    if (address + bytes[0] > KRMR_BANK_SIZE) {
      stoppedAt = line.number;  // past its bank
      break;
    }
    if (bytes[0] > 0) span.Add(upperBase_, address, address + bytes[0] - 1u);
  }
  fault.span = span.Of(fault.firstWindow, fault.window, stoppedAt);
}

namespace {

// Whether the record at line is the file's first: every line before it is
// shorter than 5 characters, line end included, and so skipped. Read again
// only for a file that failed, to keep the records' loop as it was.
[[gnu::cold]] bool FirstRecordAt(const std::string& path, long line) {
  platform::InputFile file;
  if (!file.Open(path)) return false;
  LineReader lines(file, DyHexToBin::kMaxRecordChars);
  LineReader::Line l;
  while (lines.Next(l) && l.number < line) {
    if (l.text.size() >= 5) return false;
  }
  file.Close();
  return true;
}

}  // namespace

// An Intel HEX source is decoded straight into the bank, whose bytes that a
// source can write all hold one value: should the load fail, the bytes
// written until then get that value back.
void LoadIntelHexSource(const std::string& path, std::uint8_t* bank, SourceLoad& load) {
  DyHexToBin reader(bank);
  if (!reader.ReadHexFile(path, load.error)) {
    reader.Bank().Undo();
    // A file whose first record fails may be something else than its name
    // says.
    if (load.error.kind == SourceError::Kind::kBadRecord && FirstRecordAt(path, load.error.line)) {
      const Content content = ContentOfFile(path);
      if (content.kind != Content::Kind::kIntelHex) load.error.looksLike = content;
    }
    return;
  }
  load.loadedCount = reader.BinLength();
  load.blockGiven = reader.Bank().BlockGiven();
  reader.Bank().AddNotes(load.notes);
}

}  // namespace krm
