// Inside the decoder: splitting a long stream between two decoding chains.
// Included by the decoder's own sources, never by its users.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vlc/Vlcdecode.h"

namespace krm::detail {

struct BitReader;

// Rounds split only when this many bytes are left.
inline constexpr std::size_t kSplitMinBytes = 1024;

// One split: reader and done are the first chain's state, at a byte start,
// with count bytes to decode in all into out. Returns whether the second
// chain's bytes were taken; either way reader and done stay a valid state for
// going on with one chain. counts, when given, is told how the round went.
bool SplitRound(const std::uint8_t* stream, std::size_t size, std::uint8_t* out, std::size_t count,
                BitReader& reader, std::size_t& done, DecodeSplitCounts* counts);

}  // namespace krm::detail
