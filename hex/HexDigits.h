// Hexadecimal digits as the record formats write them: 0-9, A-F and a-f. The
// one decoder of the text formats, for the Intel HEX reader's hot loop and for
// the record-text check alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace krm {

inline constexpr std::uint8_t kNotDigit = 0xFF;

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

inline std::uint8_t DigitOf(char c) {
  return kDigit[static_cast<unsigned char>(c)];
}

// The byte that the two digits at text[at] stand for, high digit first. False
// when either is not a digit (value is then not to be used).
inline bool HexByte(const char* text, std::size_t at, std::uint8_t& value) {
  const std::uint8_t hi = DigitOf(text[at]);
  const std::uint8_t lo = DigitOf(text[at + 1]);
  value = static_cast<std::uint8_t>((hi << 4) | lo);
  return (hi | lo) < 16;  // kNotDigit has its high bits set
}

}  // namespace krm
