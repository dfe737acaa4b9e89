// Writing Intel HEX: data records in one 16-bit address space, under an
// extended linear address record when they stand above it, then the
// end-of-file record. Lines end in CR LF, digits are upper case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace krm {

inline constexpr std::string_view kHexEndOfFile = ":00000001FF\r\n";

// Appends data records for the n bytes at data, the first at address, each
// record holding recordSize bytes (the last may hold fewer). A record never
// runs past address 0xFFFF: address + n must not exceed 0x10000, and
// recordSize must be 1 to 255.
void AppendHexRecords(std::string& out, std::uint16_t address, const std::uint8_t* data,
                      std::size_t n, std::size_t recordSize);

// Appends an extended linear address record (type 04): the upper 16 bits of
// the addresses of the data records after it.
void AppendHexUpperAddress(std::string& out, std::uint16_t upper);

}  // namespace krm
