// Hexadecimal digits as the record formats write them: 0-9, A-F and a-f. The
// one decoder of the text formats, for the Intel HEX reader's hot loop and for
// the record-text check alike; and DecodePairs, which decodes a record's run
// of digits 16 at a time where the CPU has SSE2.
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

// Decodes the n bytes that the 2n digits at text stand for, high digit first,
// into out, and adds their values to sum. Reads text[0, 2n) and nothing past
// it. False when any of the characters is no digit; out and sum are then not
// to be used, and which character it is, HexByte tells.
bool DecodePairsPlain(const char* text, std::size_t n, std::uint8_t* out, unsigned& sum);

// The same, 8 bytes at a time with SSE2: every x86-64 CPU has it, and so has
// every CPU that a 32-bit Windows build runs on.
#if defined(__x86_64__) || defined(_M_X64) || \
    ((defined(__i386__) || defined(_M_IX86)) && defined(_WIN32))
#define KRM_HEX_SSE2 1
bool DecodePairsSse2(const char* text, std::size_t n, std::uint8_t* out, unsigned& sum);
#endif

// What the Intel HEX reader decodes with: SSE2 where the build has it.
inline bool DecodePairs(const char* text, std::size_t n, std::uint8_t* out, unsigned& sum) {
#ifdef KRM_HEX_SSE2
  return DecodePairsSse2(text, n, out, sum);
#else
  return DecodePairsPlain(text, n, out, sum);
#endif
}

}  // namespace krm
