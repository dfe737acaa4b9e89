// Number and text formatting shared by Krmunpack's messages and reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace krm::text {

// printf into a string, for short texts (at most 511 bytes).
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char* format, ...);

// value in upper-case hexadecimal digits, at least digits of them:
// Hex(0x22C) -> "22C", Hex(0x3C0, 4) -> "03C0".
std::string Hex(std::uint64_t value, int digits = 1);
// n bytes, two upper-case hexadecimal digits each, with separator between
// them: "C0 D0 E0" with " ".
std::string HexBytes(const std::uint8_t* bytes, std::size_t n, const char* separator);

// "1 byte", "131,072 bytes".
std::string Bytes(std::size_t n);

}  // namespace krm::text
