#include "hex/Hextobin.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "hex/LineReader.h"
#include "platform/platform.h"

namespace krm {

namespace {

bool Unreadable(SourceError& error, std::string reason) {
  error.kind = SourceError::Kind::kUnreadable;
  error.reason = std::move(reason);
  return false;
}

bool BadRecord(SourceError& error, std::string reason) {
  error.kind = SourceError::Kind::kBadRecord;
  error.reason = std::move(reason);
  return false;
}

// A raw source is copied byte for byte, at most kMaxLoad bytes.
bool LoadRawSource(const std::string& path, std::uint8_t* bank, std::int32_t& loadedCount,
                   SourceError& error, std::vector<Note>* notes, FileRole role) {
  platform::InputFile file;
  if (!file.Open(path)) return Unreadable(error, file.Reason());
  std::int64_t size = 0;
  if (!file.Size(size)) return Unreadable(error, file.Reason());
  // The byte after the loaded ones, for the bank's last address, is read with
  // them only to tell whether leaving it out loses anything: the bank keeps
  // its own last byte.
  const std::size_t want = size <= 0 ? 0 : std::min(static_cast<std::size_t>(size), kBankSize);
  const std::uint8_t bankLast = bank[kMaxLoad];
  std::size_t got = 0;
  const bool read = file.Read(bank, want, got);
  const std::uint8_t sourceLast = bank[kMaxLoad];
  bank[kMaxLoad] = bankLast;
  if (!read) return Unreadable(error, file.Reason());
  const std::size_t loaded = std::min(got, kMaxLoad);
  if (loaded != std::min(want, kMaxLoad)) return Unreadable(error, "the file ended early");
  if (!file.Close()) return Unreadable(error, file.Reason());
  loadedCount = static_cast<std::int32_t>(loaded);
  if (notes != nullptr) {
    const std::string_view head(reinterpret_cast<const char*>(bank), loaded);
    switch (RecordTextOf(head, static_cast<std::int64_t>(loaded) == size)) {
      case RecordText::kIntelHex:
        notes->push_back(Note{.kind = Note::Kind::kIntelHexText, .file = role});
        break;
      case RecordText::kSRecord:
        notes->push_back(Note{.kind = Note::Kind::kSRecordText, .file = role});
        break;
      case RecordText::kNone:
        break;
    }
    if (size > static_cast<std::int64_t>(loaded)) {
      Note tail{.kind = Note::Kind::kTailNotPacked,
                .file = role,
                .size = size,
                .packed = static_cast<std::int64_t>(loaded)};
      if (size == static_cast<std::int64_t>(kBankSize) && got == kBankSize) {
        tail.lastByte = sourceLast;
      }
      notes->push_back(tail);
    }
  }
  return true;
}

// ---- Intel HEX ---------------------------------------------------------------

enum RecordType : std::uint8_t {
  kData = 0x00,
  kEndOfFile = 0x01,
  kExtendedSegment = 0x02,
  kStartSegment = 0x03,
  kExtendedLinear = 0x04,
  kStartLinear = 0x05,
};

constexpr std::uint8_t kNotDigit = 0xFF;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8

// The value of every byte as a hexadecimal digit; kNotDigit for all others.
constexpr std::array<std::uint8_t, 256> MakeDigitTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kNotDigit;
  for (int c = '0'; c <= '9'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) {
    table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    table[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<std::uint8_t>(c - 'A' + 10);
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kDigit = MakeDigitTable();

std::uint8_t DigitOf(char c) {
  return kDigit[static_cast<unsigned char>(c)];
}

std::string Hex(unsigned value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", width, value);
  return text;
}

// How a character that should be a digit is shown in a message.
std::string Shown(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u == ' ') return "a blank";
  if (u > ' ' && u < 0x7F) return std::string("'") + c + "'";
  return "byte " + Hex(u, 2);
}

bool NotDigit(SourceError& error, const char* field, std::string_view line, std::size_t at) {
  const std::size_t bad = DigitOf(line[at]) == kNotDigit ? at : at + 1;
  return BadRecord(error, std::string(field) + " at column " + std::to_string(bad + 1) + " holds " +
                              Shown(line[bad]) + ", expected a hexadecimal digit");
}

// "1 data byte", "4 data bytes".
std::string DataBytes(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " data byte" : " data bytes");
}

const char* TypeName(std::uint8_t type) {
  switch (type) {
    case kEndOfFile:
      return "end-of-file record";
    case kExtendedSegment:
      return "extended segment address record";
    case kStartSegment:
      return "start segment address record";
    case kExtendedLinear:
      return "extended linear address record";
    case kStartLinear:
      return "start linear address record";
    default:
      return "record";
  }
}

// The bytes that the hexadecimal digits of text stand for, two digits a byte,
// into bytes (at least text.size() / 2 long). False when text holds a
// character that is not a digit, or an odd number of them.
bool DecodeDigits(std::string_view text, std::uint8_t* bytes) {
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const std::uint8_t hi = DigitOf(text[i]);
    const std::uint8_t lo = DigitOf(text[i + 1]);
    if ((hi | lo) >= 16) return false;
    bytes[i / 2] = static_cast<std::uint8_t>((hi << 4) | lo);
  }
  return true;
}

unsigned SumOf(const std::uint8_t* bytes, std::size_t n) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += bytes[i];
  return sum & 0xFF;
}

// ":" count address(2) type data checksum: the count's length, a known type,
// and a sum of zero.
bool IsIntelHexRecord(std::string_view line) {
  std::array<std::uint8_t, 260> bytes;
  if (line.size() < 11 || line.size() > 1 + 2 * bytes.size() || line[0] != ':' ||
      !DecodeDigits(line.substr(1), bytes.data())) {
    return false;
  }
  const std::size_t n = (line.size() - 1) / 2;
  return n == 5u + bytes[0] && bytes[3] <= kStartLinear && SumOf(bytes.data(), n) == 0;
}

// "S" type count address data checksum: a type with its address length, the
// count's length, and the ones' complement checksum.
bool IsSRecord(std::string_view line) {
  // Address bytes for types S0 to S9; 0 for S4, which is reserved.
  static constexpr std::size_t kAddressBytes[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
  std::array<std::uint8_t, 256> bytes;
  if (line.size() < 4 || line.size() > 2 + 2 * bytes.size() || line[0] != 'S' || line[1] < '0' ||
      line[1] > '9' || !DecodeDigits(line.substr(2), bytes.data())) {
    return false;
  }
  const std::size_t address = kAddressBytes[static_cast<std::size_t>(line[1] - '0')];
  const std::size_t n = (line.size() - 2) / 2;
  return address != 0 && n == 1u + bytes[0] && bytes[0] > address && SumOf(bytes.data(), n) == 0xFF;
}

}  // namespace

RecordText RecordTextOf(std::string_view head, bool whole) {
  // The longest record line of either kind, and one character for its line end.
  const std::string_view looked = head.substr(0, DyHexToBin::kMaxRecordChars + 1);
  const std::size_t lineEnd = looked.find_first_of("\r\n");
  std::string_view line = looked;
  if (lineEnd != std::string_view::npos) {
    line = looked.substr(0, lineEnd);
  } else if (!whole || head.size() > DyHexToBin::kMaxRecordChars) {
    return RecordText::kNone;  // no line end among the bytes looked at
  }
  if (IsIntelHexRecord(line)) return RecordText::kIntelHex;
  if (IsSRecord(line)) return RecordText::kSRecord;
  return RecordText::kNone;
}

SourceFormat SourceFormatOf(std::string_view path) {
  const std::string ext = platform::LowerCase(platform::ExtractExtension(path));
  if (ext == ".hex" || ext == ".h00" || ext == ".h01") return SourceFormat::kIntelHex;
  return SourceFormat::kRaw;
}

DyHexToBin::DyHexToBin() : binBuffer_(new std::uint8_t[kMaxLoad]()) {}

bool DyHexToBin::ParseRecord(std::string_view line, SourceError& error) {
  // The record proper: the line without its line end (LF, CR LF or CR). Characters after the
  // checksum are ignored.
  std::size_t length = line.size();
  if (length > 0 && line[length - 1] == '\n') --length;
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length < 11) {
    return BadRecord(
        error, "record is " + std::to_string(length) + " characters long, expected at least 11");
  }
  const char* p = line.data();
  // Fields sit at fixed positions; the record mark (position 0) is not examined.
  auto byteAt = [p](std::size_t at, std::uint8_t& value) {
    const std::uint8_t hi = DigitOf(p[at]);
    const std::uint8_t lo = DigitOf(p[at + 1]);
    value = static_cast<std::uint8_t>((hi << 4) | lo);
    return (hi | lo) < 16;  // kNotDigit has its high bits set
  };
  std::uint8_t count = 0;
  std::uint8_t addressHi = 0;
  std::uint8_t addressLo = 0;
  std::uint8_t type = 0;
  if (!byteAt(1, count)) return NotDigit(error, "byte count", line, 1);
  if (!byteAt(3, addressHi)) return NotDigit(error, "address", line, 3);
  if (!byteAt(5, addressLo)) return NotDigit(error, "address", line, 5);
  if (!byteAt(7, type)) return NotDigit(error, "record type", line, 7);
  const std::size_t need = 11 + 2 * static_cast<std::size_t>(count);
  if (length < need) {
    return BadRecord(error, "record is " + std::to_string(length) + " characters long, expected " +
                                std::to_string(need) + " for " + DataBytes(count));
  }
  std::array<std::uint8_t, 255> data;
  unsigned sum = 0u + count + addressHi + addressLo + type;
  for (std::size_t i = 0; i < count; ++i) {
    if (!byteAt(9 + 2 * i, data[i])) return NotDigit(error, "data", line, 9 + 2 * i);
    sum += data[i];
  }
  std::uint8_t checksum = 0;
  const std::size_t checksumAt = need - 2;
  if (!byteAt(checksumAt, checksum)) return NotDigit(error, "checksum", line, checksumAt);
  if (((sum + checksum) & 0xFF) != 0) {
    return BadRecord(error, "checksum " + Hex(checksum, 2) + " does not match, expected " +
                                Hex((0x100 - (sum & 0xFF)) & 0xFF, 2));
  }

  std::size_t wantCount = 0;
  switch (type) {
    case kData:
      wantCount = count;
      break;
    case kEndOfFile:
      wantCount = 0;
      break;
    case kExtendedSegment:
    case kExtendedLinear:
      wantCount = 2;
      break;
    case kStartSegment:
    case kStartLinear:
      wantCount = 4;
      break;
    default:
      return BadRecord(error, "record type " + Hex(type, 2) + " is unknown, expected 00 to 05");
  }
  if (count != wantCount) {
    return BadRecord(error, std::string(TypeName(type)) + " has " + DataBytes(count) +
                                ", expected " + std::to_string(wantCount));
  }

  const std::uint32_t address = (static_cast<std::uint32_t>(addressHi) << 8) | addressLo;
  switch (type) {
    case kEndOfFile:
      endOfFile_ = true;
      return true;
    case kExtendedSegment:
      upperBase_ = ((static_cast<std::uint32_t>(data[0]) << 8) | data[1]) << 4;
      return true;
    case kExtendedLinear:
      upperBase_ = ((static_cast<std::uint32_t>(data[0]) << 8) | data[1]) << 16;
      return true;
    case kStartSegment:
    case kStartLinear:
      return true;  // an entry point: nothing to store
    default:
      break;
  }

  // A data record. One bank holds one 64 KiB window: the byte at 0xFFFF is
  // dropped as a raw source's 65,536th is, anything beyond is an error.
  const std::uint32_t end = address + count;
  if (count > 0 && end > static_cast<std::uint32_t>(kBankSize)) {
    return BadRecord(error, "data at " + Hex(address, 4) + " of " + std::to_string(count) +
                                " bytes reaches " + Hex(end - 1, 5) + ", expected at most FFFF");
  }
  if (!haveData_) {
    haveData_ = true;
    dataBase_ = upperBase_;
    dataLine_ = line_;
  } else if (upperBase_ != dataBase_) {
    return BadRecord(error, "data under upper address " + Hex(upperBase_, 8) + ", expected " +
                                Hex(dataBase_, 8) + " as for the first data record (line " +
                                std::to_string(dataLine_) + ")");
  }
  const std::uint32_t stored = std::min(end, static_cast<std::uint32_t>(kMaxLoad));
  if (stored > address) std::memcpy(binBuffer_.get() + address, data.data(), stored - address);
  binLength_ = std::max(binLength_, static_cast<std::int32_t>(stored));
  return true;
}

bool DyHexToBin::ReadHexFile(const std::string& path, SourceError& error) {
  platform::InputFile file;
  if (!file.Open(path)) return Unreadable(error, file.Reason());
  std::memset(binBuffer_.get(), 0, kMaxLoad);
  binLength_ = 0;
  endOfFile_ = false;
  upperBase_ = 0;
  haveData_ = false;
  line_ = 0;

  static_assert(kMaxRecordChars < LineReader::kChunk);
  LineReader lines(file, kMaxRecordChars);
  LineReader::Line line;
  // Lines shorter than 5 characters, line end included, are skipped.
  while (!endOfFile_ && lines.Next(line)) {
    line_ = line.number;
    if (line.text.size() >= 5 && !ParseRecord(line.text, error)) {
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

// An Intel HEX source is decoded whole before the bank is touched.
bool LoadIntelHexSource(const std::string& path, std::uint8_t* bank, std::int32_t& loadedCount,
                        SourceError& error) {
  DyHexToBin reader;
  if (!reader.ReadHexFile(path, error)) return false;
  loadedCount = reader.BinLength();
  std::memcpy(bank, reader.BinBuffer(), static_cast<std::size_t>(loadedCount));
  return true;
}

}  // namespace

bool LoadSource(const std::string& path, std::uint8_t* bank, std::int32_t& loadedCount,
                SourceError& error, std::vector<Note>* notes, FileRole file) {
  loadedCount = 0;
  error = SourceError{};
  switch (SourceFormatOf(path)) {
    case SourceFormat::kRaw:
      return LoadRawSource(path, bank, loadedCount, error, notes, file);
    case SourceFormat::kIntelHex:
      return LoadIntelHexSource(path, bank, loadedCount, error);
  }
  return false;  // not reached: every format has its case above
}

}  // namespace krm
