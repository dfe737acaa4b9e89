/*
 * Builds each record as text in one pass, summing its bytes as their digits are appended, and cuts
 * longer data into such records.
 */
#include "hex/SRecordWriter.h"

#include <algorithm>

namespace krm {

namespace {

constexpr std::size_t kAddressBytes[] = {2, 2, 3, 4, 2, 2, 3, 4, 3, 2};

void AppendByte(std::string& out, unsigned value, unsigned& sum) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[(value >> 4) & 0x0F];
  out += kDigits[value & 0x0F];
  sum += value & 0xFF;
}

}  // namespace

void AppendSRecord(std::string& out, char type, std::uint32_t address, const std::uint8_t* data,
                   std::size_t n) {
  const std::size_t addressBytes = kAddressBytes[static_cast<std::size_t>(type - '0')];
  unsigned sum = 0;
  out += 'S';
  out += type;
  // The count covers address, data and checksum: 2 + 4 + 1 gives 07 for four bytes in an S1
  // record.
  AppendByte(out, static_cast<unsigned>(addressBytes + n + 1), sum);
  for (std::size_t i = addressBytes; i-- > 0;) AppendByte(out, (address >> (8 * i)) & 0xFF, sum);
  for (std::size_t i = 0; i < n; ++i) AppendByte(out, data[i], sum);
  // The checksum is not part of its own sum, so that byte's addition is discarded; a sum of 0x11
  // is written as EE.
  unsigned ignored = 0;
  AppendByte(out, ~sum & 0xFF, ignored);
  out += "\r\n";
}

std::size_t AppendSRecordData(std::string& out, char type, std::uint32_t address,
                              const std::uint8_t* data, std::size_t n, std::size_t recordSize) {
  std::size_t records = 0;
  for (std::size_t at = 0; at < n; at += recordSize) {
    const std::size_t length = std::min(recordSize, n - at);
    const std::uint8_t* bytes = data + at;
    // Skipped records still advance at, so later ones keep their true addresses, but they are not
    // counted.
    if (std::all_of(bytes, bytes + length, [](std::uint8_t b) { return b == 0xFF; })) continue;
    AppendSRecord(out, type, address + static_cast<std::uint32_t>(at), bytes, length);
    ++records;
  }
  return records;
}

}  // namespace krm
