// Inside the decoder: splitting a long stream between two decoding chains,
// and how often each way of ending a round was taken. Included by the
// decoder's own sources and its tests, never by its users.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vlc/Vlcdecode.h"

namespace krm::detail {

struct BitReader;

// How the long-stream split of a decoding fared: rounds whose second chain's
// bytes were taken in step or a nibble out of step, and rounds given up.
struct DecodeSplitCounts {
  std::size_t inStep = 0;
  std::size_t outOfStep = 0;
  std::size_t gaveUp = 0;
};

// TVLCCDecompress::DecodeInto, adding to splits, when given, how the split of
// a long stream went.
bool DecodeIntoCounting(const std::uint8_t* stream, std::size_t size, std::uint8_t* out,
                        std::size_t count, DecodeError& error, DecodeSplitCounts* splits);

// Rounds split only when this many bytes are left.
inline constexpr std::size_t kSplitMinBytes = 1024;

// One split: reader and done are the first chain's state, at a byte start,
// with count bytes to decode in all into out. Returns whether the second
// chain's bytes were taken; either way reader and done stay a valid state for
// going on with one chain. counts, when given, is told how the round went.
bool SplitRound(const std::uint8_t* stream, std::size_t size, std::uint8_t* out, std::size_t count,
                BitReader& reader, std::size_t& done, DecodeSplitCounts* counts);

}  // namespace krm::detail
