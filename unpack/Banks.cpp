/*
 * Turns one bank of a decoded image into the contents of a source file, and measures where its
 * bytes other than 0xFF lie. For extraction, BankFile gets a trimmed view from RawBankFile, whose
 * length comes from SourceLength, then formats it through BankAsHex or BankAsSRecords or copies it
 * raw. The counting, range and map functions read the bank directly up to the limit they are
 * given. No state is kept between calls.
 */
#include "unpack/Banks.h"

#include "hex/HexWriter.h"
#include "hex/SRecordWriter.h"

namespace krm {

// Scans back from limit, so 0xFF bytes between used ones still count; a wholly erased bank gives
// 0.
std::size_t SourceLength(const std::uint8_t* bank, std::size_t limit) {
  std::size_t length = limit;
  while (length > 0 && bank[length - 1] == kErased) --length;
  return length;
}

std::size_t UsedBytes(const std::uint8_t* bank, std::size_t limit) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < limit; ++i) used += bank[i] != kErased ? 1 : 0;
  return used;
}

std::vector<ByteRange> UsedRanges(const std::uint8_t* bank, std::size_t limit,
                                  std::size_t mergeGap) {
  std::vector<ByteRange> ranges;
  std::size_t i = 0;
  while (i < limit) {
    if (bank[i] == kErased) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    std::size_t gap = 0;
    // end moves only on a used byte, so a range never includes its trailing gap. With mergeGap 2
    // and bytes used at 0, 2 and 5, the ranges are {0, 3} and {5, 6}.
    for (std::size_t j = end; j < limit && gap < mergeGap; ++j) {
      if (bank[j] == kErased) {
        ++gap;
      } else {
        gap = 0;
        end = j + 1;
      }
    }
    ranges.push_back({i, end});
    i = end;
  }
  return ranges;
}

std::string BankMap(const std::uint8_t* bank, std::size_t limit) {
  constexpr std::size_t kCell = 1024;
  std::string map;
  for (std::size_t cell = 0; cell < kBankSize; cell += kCell) {
    // A cell wholly past limit gets end <= cell, counts nothing and shows as '.'.
    const std::size_t end = cell + kCell < limit ? cell + kCell : limit;
    std::size_t used = 0;
    for (std::size_t i = cell; i < end; ++i) used += bank[i] != kErased ? 1 : 0;
    map += used == 0 ? '.' : (end > cell && used == end - cell ? '#' : '+');
  }
  return map;
}

std::string BankAsHex(const std::uint8_t* bank, std::size_t length, std::size_t recordSize,
                      std::uint32_t base) {
  std::string text;
  // Record addresses restart at 0, so only base's upper half is written: 0x08010000 gives 0x0801.
  if (base != 0) AppendHexUpperAddress(text, static_cast<std::uint16_t>(base >> 16));
  AppendHexRecords(text, 0, bank, length, recordSize);
  text += kHexEndOfFile;
  return text;
}

std::string BankAsSRecords(const std::uint8_t* bank, std::size_t length, std::size_t recordSize,
                           std::uint32_t base) {
  std::string text;
  AppendSRecord(text, '0', 0, nullptr, 0);
  // 16-bit addresses where they do, 32-bit ones above.
  const bool wide = base != 0;
  const std::size_t records =
      AppendSRecordData(text, wide ? '3' : '1', base, bank, length, recordSize);
  AppendSRecord(text, '5', static_cast<std::uint32_t>(records), nullptr, 0);
  AppendSRecord(text, wide ? '7' : '9', 0, nullptr, 0);
  return text;
}

// The span points into image and must not outlive it.
std::span<const std::uint8_t> RawBankFile(const std::uint8_t* image, int bank) {
  const std::uint8_t* data = image + (bank == 0 ? 0 : kBank1Offset);
  return {data, SourceLength(data, SourceLimit(bank))};
}

std::string BankFile(const std::uint8_t* image, int bank, BankFormat format, std::uint32_t base) {
  const std::span<const std::uint8_t> bytes = RawBankFile(image, bank);
  switch (format) {
    case BankFormat::kIntelHex16:
      return BankAsHex(bytes.data(), bytes.size(), 16, base);
    case BankFormat::kIntelHex32:
      return BankAsHex(bytes.data(), bytes.size(), 32, base);
    case BankFormat::kSRecord16:
      return BankAsSRecords(bytes.data(), bytes.size(), 16, base);
    case BankFormat::kSRecord32:
      return BankAsSRecords(bytes.data(), bytes.size(), 32, base);
    case BankFormat::kRaw:
      break;
  }
  // Raw output carries no addresses, so base is ignored; the explicit size keeps zero bytes.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace krm
