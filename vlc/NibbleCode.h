// The fixed nibble code table as the C++ units read it: three parallel rows,
// in the order in which a nibble is searched for: nibble value, code value
// (right-aligned), code length. The rows are taken from the one copy of the
// table, reader/krm_format.h, which the C reader library is built from too.
#pragma once

#include <array>
#include <cstdint>

#include "reader/krm_format.h"

namespace krm {

inline constexpr std::array<std::uint8_t, 16> kNibbleValues = {KRMR_NIBBLE_CODE(KRMR_NIBBLE_OF)};
inline constexpr std::array<std::uint8_t, 16> kCodeValues = {KRMR_NIBBLE_CODE(KRMR_CODE_OF)};
inline constexpr std::array<std::uint8_t, 16> kCodeLengths = {KRMR_NIBBLE_CODE(KRMR_LENGTH_OF)};

// No code is longer than this, so one code completes at most one output byte.
inline constexpr int kMaxCodeLength = KRMR_MAX_CODE_LENGTH;

}  // namespace krm
