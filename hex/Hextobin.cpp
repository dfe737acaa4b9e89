#include "hex/Hextobin.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "hex/HexDigits.h"
#include "hex/LineReader.h"
#include "hex/RawSource.h"
#include "platform/platform.h"

namespace krm {

namespace {

bool Unreadable(SourceError& error, std::string reason) {
  error.kind = SourceError::Kind::kUnreadable;
  error.reason = std::move(reason);
  return false;
}

bool BadRecord(SourceError& error, const RecordFault& fault) {
  error.kind = SourceError::Kind::kBadRecord;
  error.record = fault;
  return false;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8

// A field at line[at, at + 2) that does not hold two hexadecimal digits: the
// first that is not one.
bool NotDigit(SourceError& error, RecordFault::Field field, std::string_view line, std::size_t at) {
  const std::size_t bad = DigitOf(line[at]) == kNotDigit ? at : at + 1;
  return BadRecord(error, RecordFault{.kind = RecordFault::Kind::kNotHexDigit,
                                      .field = field,
                                      .column = bad + 1,
                                      .found = static_cast<unsigned char>(line[bad])});
}

}  // namespace

SourceFormat SourceFormatOf(std::string_view path) {
  const std::string ext = platform::LowerCase(platform::ExtractExtension(path));
  if (ext == ".hex" || ext == ".h00" || ext == ".h01") return SourceFormat::kIntelHex;
  return SourceFormat::kRaw;
}

DyHexToBin::DyHexToBin(std::uint8_t* into) : binBuffer_(into), written_{} {}

namespace {

// What the digits of a record stand for, byte by byte: the byte count, the
// address (high, low), the record type, the data and the checksum.
using RecordBytes = std::array<std::uint8_t, 5 + 255>;

// The bytes of record (a line without its line end) when it holds all the
// digits its byte count asks for and its checksum matches; false, with no
// word of why, for anything else.
bool DecodeGoodRecord(std::string_view record, RecordBytes& bytes) {
  std::uint8_t count = 0;
  if (record.size() < 11 || !HexByte(record.data(), 1, count)) return false;
  if (record.size() < 11 + 2 * static_cast<std::size_t>(count)) return false;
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
  using Field = RecordFault::Field;
  const std::size_t length = record.size();
  if (length < 11) {
    return BadRecord(error, RecordFault{.kind = RecordFault::Kind::kTooShort,
                                        .found = static_cast<std::uint32_t>(length)});
  }
  const char* p = record.data();
  auto byteAt = [p](std::size_t at, std::uint8_t& value) { return HexByte(p, at, value); };
  if (!byteAt(1, bytes[0])) return NotDigit(error, Field::kByteCount, record, 1);
  if (!byteAt(3, bytes[1])) return NotDigit(error, Field::kAddress, record, 3);
  if (!byteAt(5, bytes[2])) return NotDigit(error, Field::kAddress, record, 5);
  if (!byteAt(7, bytes[3])) return NotDigit(error, Field::kRecordType, record, 7);
  const std::size_t count = bytes[0];
  const std::size_t need = 11 + 2 * count;
  if (length < need) {
    return BadRecord(error, RecordFault{.kind = RecordFault::Kind::kCutShort,
                                        .found = static_cast<std::uint32_t>(length),
                                        .expected = static_cast<std::uint32_t>(need)});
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
    return BadRecord(error, RecordFault{.kind = RecordFault::Kind::kChecksum,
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
  const std::size_t length = 11 + 2 * static_cast<std::size_t>(count);
  if (text.size() < length + 2 || text[0] == '\r' || text[0] == '\n') return 0;
  const char end = text[length];
  if ((end != '\n' && end != '\r') || !DecodeGoodRecord(text.substr(0, length), bytes)) return 0;
  return length + (end == '\r' && text[length + 1] == '\n' ? 2 : 1);
}

}  // namespace

bool DyHexToBin::ParseRecord(std::string_view line, SourceError& error) {
  // The record proper: the line without its line end (LF, CR LF or CR).
  std::size_t length = line.size();
  if (length > 0 && line[length - 1] == '\n') --length;
  if (length > 0 && line[length - 1] == '\r') --length;
  const std::string_view record = line.substr(0, length);
  RecordBytes bytes;
  if (!DecodeGoodRecord(record, bytes) && !DecodeRecordFields(record, bytes, error)) return false;
  return UseRecord(bytes.data(), error);
}

namespace {

// A record that cannot be used, made apart from the records' path, which it
// would only slow down.
[[gnu::cold, gnu::noinline]] bool UnknownType(SourceError& error, std::uint8_t type) {
  return BadRecord(error, RecordFault{.kind = RecordFault::Kind::kUnknownType, .found = type});
}

[[gnu::cold, gnu::noinline]] bool WrongCount(SourceError& error, std::uint8_t type,
                                             std::size_t count, std::size_t want) {
  return BadRecord(error, RecordFault{.kind = RecordFault::Kind::kWrongCount,
                                      .found = static_cast<std::uint32_t>(count),
                                      .expected = static_cast<std::uint32_t>(want),
                                      .type = type});
}

[[gnu::cold, gnu::noinline]] bool PastTheBank(SourceError& error, std::uint32_t address,
                                              std::uint32_t count) {
  return BadRecord(
      error,
      RecordFault{.kind = RecordFault::Kind::kPastTheBank, .found = count, .address = address});
}

[[gnu::cold, gnu::noinline]] bool OtherUpperAddress(SourceError& error, std::uint32_t base,
                                                    std::uint32_t first, long firstLine) {
  return BadRecord(error, RecordFault{.kind = RecordFault::Kind::kOtherUpperAddress,
                                      .found = base,
                                      .expected = first,
                                      .firstLine = firstLine});
}

// Marks the addresses [from, to) as written, a bit each, and returns how
// many of them were written already; firstAgain: the lowest of those, when
// there are any. Any range; MarkWritten takes the usual one.
[[gnu::noinline]] std::uint32_t MarkWords(std::uint64_t* bits, std::uint32_t from, std::uint32_t to,
                                          std::uint32_t& firstAgain) {
  std::uint32_t again = 0;
  const std::uint32_t lastWord = (to - 1) >> 6;
  for (std::uint32_t w = from >> 6; w <= lastWord; ++w) {
    std::uint64_t mask = ~std::uint64_t{0};
    if (w == from >> 6) mask &= ~std::uint64_t{0} << (from & 63);
    if (w == lastWord) mask &= ~std::uint64_t{0} >> (63 - ((to - 1) & 63));
    if (const std::uint64_t hit = bits[w] & mask) {
      if (again == 0) firstAgain = (w << 6) + static_cast<std::uint32_t>(std::countr_zero(hit));
      again += static_cast<std::uint32_t>(std::popcount(hit));
    }
    bits[w] |= mask;
  }
  return again;
}

// The same, quick for what records of up to 64 bytes at their own alignment
// (objcopy's 16, srec_cat's 32) ask for: one word, none written already.
inline std::uint32_t MarkWritten(std::uint64_t* bits, std::uint32_t from, std::uint32_t to,
                                 std::uint32_t& firstAgain) {
  const std::uint32_t word = from >> 6;
  if (word == (to - 1) >> 6) {
    const std::uint64_t mask =
        (~std::uint64_t{0} << (from & 63)) & (~std::uint64_t{0} >> (63 - ((to - 1) & 63)));
    if ((bits[word] & mask) == 0) [[likely]] {
      bits[word] |= mask;
      return 0;
    }
  }
  return MarkWords(bits, from, to, firstAgain);
}

}  // namespace

bool DyHexToBin::UseRecord(const std::uint8_t* bytes, SourceError& error) {
  if (bytes[3] != kData) return UseOtherRecord(bytes, error);
  // A data record. One bank holds one 64 KiB window: the byte at 0xFFFF is
  // dropped as a raw source's 65,536th is, anything beyond is an error.
  const std::uint32_t count = bytes[0];
  const std::uint32_t address = (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
  const std::uint32_t end = address + count;
  if (count > 0 && end > std::uint32_t{KRMR_BANK_SIZE}) {
    return PastTheBank(error, address, count);
  }
  if (!haveData_) {
    haveData_ = true;
    dataBase_ = upperBase_;
    dataLine_ = line_;
  } else if (upperBase_ != dataBase_) {
    return OtherUpperAddress(error, upperBase_, dataBase_, dataLine_);
  }
  const std::uint32_t stored = std::min(end, std::uint32_t{KRMR_MAX_LOAD});
  const auto reached = static_cast<std::uint32_t>(binLength_);
  if (stored > reached) {
    // The count passes bytes that no record set so far: they are 00. The
    // buffer is cleared only here, so nothing beyond the count is touched.
    if (address > reached) std::memset(binBuffer_ + reached, 0, address - reached);
    binLength_ = static_cast<std::int32_t>(stored);
  }
  if (stored > address) {
    std::memcpy(binBuffer_ + address, bytes + 4, stored - address);
    std::uint32_t firstAgain = 0;
    if (const std::uint32_t again = MarkWritten(written_.data(), address, stored, firstAgain)) {
      if (!writtenAgain_) {
        writtenAgain_ = WrittenAgain{.line = line_,
                                     .first = dataBase_ + address,
                                     .last = dataBase_ + end - 1,
                                     .firstAgain = static_cast<std::uint16_t>(firstAgain)};
      }
      writtenAgain_->bytes += again;
    }
  }
  if (end == KRMR_BANK_SIZE) {  // the last data byte is 0xFFFF's
    if (!lastAddress_) lastAddress_ = LastAddress{.line = line_};
    lastAddress_->byte = bytes[4 + count - 1];
  }
  return true;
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
  binLength_ = 0;
  endOfFile_ = false;
  upperBase_ = 0;
  haveData_ = false;
  line_ = 0;
  lastAddress_.reset();
  written_.fill(0);
  writtenAgain_.reset();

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
      return false;
    }
  }
  if (lines.Failed()) return Unreadable(error, lines.Reason());
  if (!file.Close()) return Unreadable(error, file.Reason());
  return true;
}

namespace {

// The line of the first data record of the Intel HEX file at path, before
// line before, that wrote address (as records give it); 0 when there is none
// or the file cannot be read again. Read again only for a warning, so that
// loading keeps no line for each address.
[[gnu::cold]] long FirstLineWriting(const std::string& path, std::uint32_t address, long before) {
  platform::InputFile file;
  if (!file.Open(path)) return 0;
  LineReader lines(file, DyHexToBin::kMaxRecordChars);
  LineReader::Line line;
  RecordBytes bytes;
  SourceError ignored;
  while (lines.Next(line) && line.number < before) {
    if (line.text.size() < 5) continue;  // skipped, as when loading
    std::string_view record = line.text;
    while (!record.empty() && (record.back() == '\n' || record.back() == '\r')) {
      record.remove_suffix(1);
    }
    if (!DecodeGoodRecord(record, bytes) && !DecodeRecordFields(record, bytes, ignored)) return 0;
    const std::uint32_t at = (static_cast<std::uint32_t>(bytes[1]) << 8) | bytes[2];
    if (bytes[3] == DyHexToBin::kData && at <= address && address < at + bytes[0]) {
      return line.number;
    }
  }
  return 0;
}

// What the reader noted of the byte at 0xFFFF and of addresses written again,
// as the load's notes.
void NoteWhatTheReaderSaw(const DyHexToBin& reader, const std::string& path, SourceLoad& load) {
  if (const auto& last = reader.LastAddressData()) {
    load.notes.push_back(SourceNote{.kind = SourceNote::Kind::kLastAddressNotPacked,
                                    .line = last->line,
                                    .lastByte = last->byte});
  }
  if (const auto& again = reader.WrittenAgainData()) {
    load.notes.push_back(
        SourceNote{.kind = SourceNote::Kind::kWrittenAgain,
                   .size = again->bytes,
                   .line = again->line,
                   .firstLine = FirstLineWriting(path, again->firstAgain, again->line),
                   .first = again->first,
                   .last = again->last});
  }
}

// An Intel HEX source is decoded straight into the bank, whose bytes that a
// source can write all hold one value: should the load fail, the bytes
// written until then get that value back.
void LoadIntelHexSource(const std::string& path, std::uint8_t* bank, SourceLoad& load) {
  const std::uint8_t fill = bank[0];
  DyHexToBin reader(bank);
  if (!reader.ReadHexFile(path, load.error)) {
    std::memset(bank, fill, static_cast<std::size_t>(reader.BinLength()));
    return;
  }
  load.loadedCount = reader.BinLength();
  NoteWhatTheReaderSaw(reader, path, load);
}

}  // namespace

SourceLoad LoadSource(const std::string& path, std::uint8_t* bank) {
  SourceLoad load;
  switch (SourceFormatOf(path)) {
    case SourceFormat::kRaw:
      LoadRawSource(path, bank, load);
      break;
    case SourceFormat::kIntelHex:
      LoadIntelHexSource(path, bank, load);
      break;
  }
  if (load.Loaded() && load.loadedCount == 0) {
    load.notes.push_back(SourceNote{.kind = SourceNote::Kind::kNothingLoaded,
                                    .raw = SourceFormatOf(path) == SourceFormat::kRaw});
  }
  return load;
}

}  // namespace krm
