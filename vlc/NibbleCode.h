// The fixed nibble code table, the one copy that every encoder and decoder of
// the code stream reads. Stored as three parallel rows, in the order in which a
// nibble is searched for: nibble value, code value (right-aligned), code length.
#pragma once

#include <array>
#include <cstdint>

namespace krm {

inline constexpr std::array<std::uint8_t, 16> kNibbleValues = {
    0x00, 0x01, 0x0F, 0x02, 0x08, 0x0C, 0x07, 0x04, 0x09, 0x03, 0x0B, 0x0A, 0x05, 0x0E, 0x0D, 0x06};
inline constexpr std::array<std::uint8_t, 16> kCodeValues = {
    0x01, 0x02, 0x03, 0x02, 0x03, 0x02, 0x03, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x06, 0x07, 0x05};
inline constexpr std::array<std::uint8_t, 16> kCodeLengths = {1, 3, 3, 4, 4, 5, 5, 7,
                                                              7, 8, 8, 8, 8, 8, 8, 8};

// No code is longer than this, so one code completes at most one output byte.
inline constexpr int kMaxCodeLength = 8;

}  // namespace krm
