#include "hex/RecordText.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "hex/HexDigits.h"
#include "hex/IntelHexSource.h"
#include "platform/platform.h"
#include "reader/krm_format.h"

namespace krm {

namespace {

// The bytes that the hexadecimal digits of text stand for, two digits a byte,
// into bytes (at least text.size() / 2 long). False when text holds a
// character that is not a digit, or an odd number of them.
bool DecodeDigits(std::string_view text, std::uint8_t* bytes) {
  if (text.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    if (!HexByte(text.data(), i, bytes[i / 2])) return false;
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
  return n == 5u + bytes[0] && bytes[3] <= DyHexToBin::kStartLinear && SumOf(bytes.data(), n) == 0;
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

Content ContentOf(std::string_view head, bool whole) {
  using Kind = Content::Kind;
  if (head.starts_with("\x7F"
                       "ELF")) {
    return {.kind = Kind::kElf};
  }
  if (head.starts_with(std::string_view(KRMR_MAGIC, KRMR_MAGIC_SIZE))) {
    return {.kind = Kind::kContainer};
  }
  switch (RecordTextOf(head, whole)) {
    case RecordText::kIntelHex:
      return {.kind = Kind::kIntelHex};
    case RecordText::kSRecord:
      return {.kind = Kind::kSRecord};
    case RecordText::kNone:
      break;
  }
  const std::string_view looked = head.substr(0, kContentHead);
  const std::size_t from = looked.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  // Record text that holds a stray byte is damaged text, not binary.
  if (from < looked.size() && (looked[from] == ':' || looked[from] == 'S')) return {};
  for (std::size_t i = from; i < looked.size(); ++i) {
    const auto c = static_cast<unsigned char>(looked[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F) {
      return {.kind = Kind::kBinary, .offset = static_cast<std::uint32_t>(i), .byte = c};
    }
  }
  return {};
}

Content ContentOfFile(const std::string& path) {
  platform::InputFile file;
  if (!file.Open(path)) return {};
  char head[kContentHead];
  std::size_t got = 0;
  const bool read = file.Read(head, sizeof head, got);
  // One more byte tells whether the head is the whole file.
  char more = 0;
  std::size_t after = 0;
  const bool whole =
      read && got < sizeof head ? true : read && file.Read(&more, 1, after) && after == 0;
  file.Close();
  if (!read) return {};
  return ContentOf(std::string_view(head, got), whole);
}

}  // namespace krm
