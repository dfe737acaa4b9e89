// Writing Motorola S-records: data records with 16-bit (S1) or 32-bit (S3)
// addresses, the header before them and the count and end records after.
// Digits are upper case, lines end in CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace krm {

// Appends one record of type ('0' to '9') for the n bytes at data, at address
// in as many bytes as the type has (S0, S1, S5, S9: 2; S2, S6, S8: 3; S3,
// S7: 4). n must leave room for the address and the checksum in 255 bytes.
void AppendSRecord(std::string& out, char type, std::uint32_t address, const std::uint8_t* data,
                   std::size_t n);

// Appends data records ('1' or '3') for the n bytes at data, the first at
// address, each of recordSize bytes (1 to 250; the last may hold fewer), and
// leaves out every record whose bytes are all 0xFF, which a bank holds
// anyway. address + n must not pass 0x10000 for S1, 0x100000000 for S3.
// Returns how many records it wrote.
std::size_t AppendSRecordData(std::string& out, char type, std::uint32_t address,
                              const std::uint8_t* data, std::size_t n, std::size_t recordSize);

}  // namespace krm
