#include "hex/Hextobin.h"

#include <algorithm>
#include <array>
#include <cstdio>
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

bool BadRecord(SourceError& error, std::string reason) {
  error.kind = SourceError::Kind::kBadRecord;
  error.reason = std::move(reason);
  return false;
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8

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

}  // namespace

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
  auto byteAt = [p](std::size_t at, std::uint8_t& value) { return HexByte(p, at, value); };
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
  if (end == kBankSize) {  // the last data byte is 0xFFFF's
    if (!lastAddress_) lastAddress_ = LastAddress{.line = line_};
    lastAddress_->byte = data[count - 1];
  }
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
  lastAddress_.reset();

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
void LoadIntelHexSource(const std::string& path, std::uint8_t* bank, SourceLoad& load) {
  DyHexToBin reader;
  if (!reader.ReadHexFile(path, load.error)) return;
  load.loadedCount = reader.BinLength();
  std::memcpy(bank, reader.BinBuffer(), static_cast<std::size_t>(load.loadedCount));
  if (const auto& last = reader.LastAddressData()) {
    load.notes.push_back(SourceNote{.kind = SourceNote::Kind::kLastAddressNotPacked,
                                    .line = last->line,
                                    .lastByte = last->byte});
  }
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
  return load;
}

}  // namespace krm
