#include "hex/HexWriter.h"

namespace krm {

namespace {

void AppendByte(std::string& out, unsigned value, std::uint8_t& sum) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[(value >> 4) & 0x0F];
  out += kDigits[value & 0x0F];
  sum = static_cast<std::uint8_t>(sum + value);
}

}  // namespace

void AppendHexRecords(std::string& out, std::uint16_t address, const std::uint8_t* data,
                      std::size_t n, std::size_t recordSize) {
  std::size_t at = 0;
  while (at < n) {
    // A recordSize of 0 would never advance the loop, and a length above 255 would not fit the two
    // count digits.
    const std::size_t length = n - at < recordSize ? n - at : recordSize;
    const unsigned where = (address + at) & 0xFFFFu;
    std::uint8_t sum = 0;
    out += ':';
    AppendByte(out, static_cast<unsigned>(length), sum);
    AppendByte(out, where >> 8, sum);
    AppendByte(out, where & 0xFF, sum);
    AppendByte(out, 0x00, sum);  // data record
    for (std::size_t i = 0; i < length; ++i) AppendByte(out, data[at + i], sum);
    std::uint8_t ignored = 0;
    // Brings the record's byte sum to 0 modulo 256: 04 00 00 00 01 02 03 04 sum to 0x0E, so F2
    // follows; for a sum of 0 the cast turns 0x100 into 00.
    AppendByte(out, static_cast<std::uint8_t>(0x100 - sum), ignored);
    out += "\r\n";
    at += length;
  }
}

void AppendHexUpperAddress(std::string& out, std::uint16_t upper) {
  std::uint8_t sum = 0;
  out += ':';
  AppendByte(out, 2, sum);
  AppendByte(out, 0, sum);
  AppendByte(out, 0, sum);
  AppendByte(out, 0x04, sum);  // extended linear address
  AppendByte(out, static_cast<unsigned>(upper) >> 8, sum);
  AppendByte(out, static_cast<unsigned>(upper) & 0xFF, sum);
  std::uint8_t ignored = 0;
  AppendByte(out, static_cast<std::uint8_t>(0x100 - sum), ignored);
  out += "\r\n";
}

}  // namespace krm
