// The decoders of a record's run of digit pairs: the plain one, which every
// build has, and SSE2's, where the build has it; each against HexByte, pair
// by pair.
#include "hex/HexDigits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Failures.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

struct Decoder {
  const char* name;
  bool (*decode)(const char*, std::size_t, std::uint8_t*, unsigned&);
};

std::vector<Decoder> Decoders() {
  std::vector<Decoder> decoders = {{"plain", DecodePairsPlain}};
#ifdef KRM_HEX_SSE2
  decoders.push_back({"SSE2", DecodePairsSse2});
#endif
  return decoders;
}

constexpr std::string_view kDigits = "0123456789ABCDEFabcdef";

// Every digit in every place, for every length up to 40 bytes (every remainder
// after the groups of 8) and the longest run, 255 bytes of data and 5 more.
// The text is a heap block of exactly 2n characters, so that a read past it
// shows under the sanitizers.
TEST(DecodePairs, EveryDigitInEveryPlace) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  lengths.push_back(260);
  test::FailureLimit limit;
  for (const Decoder& d : Decoders()) {
    SCOPED_TRACE(d.name);
    for (const std::size_t n : lengths) {
      SCOPED_TRACE(n);
      for (std::size_t shift = 0; shift < kDigits.size(); ++shift) {
        if (limit.Reached()) return;
        std::vector<char> text(2 * n);
        for (std::size_t i = 0; i < text.size(); ++i) {
          text[i] = kDigits[(i * 7 + shift) % kDigits.size()];
        }
        test::Bytes want(n);
        unsigned wantSum = 1000;  // the decoders add to what the sum holds
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_TRUE(HexByte(text.data(), 2 * i, want[i]));
          wantSum += want[i];
        }
        test::Bytes out(n);
        unsigned sum = 1000;
        ASSERT_TRUE(d.decode(text.data(), n, out.data(), sum));
        EXPECT_TRUE(test::SameBytes(out, want));
        EXPECT_EQ(sum, wantSum);
      }
    }
  }
}

// Every byte that is no digit, in every place of runs of several lengths:
// the run fails, whatever stands around it.
TEST(DecodePairs, AnyOtherByteAnywhereFails) {
  for (const Decoder& d : Decoders()) {
    SCOPED_TRACE(d.name);
    for (const std::size_t n : {1u, 7u, 8u, 9u, 16u, 21u, 260u}) {
      SCOPED_TRACE(n);
      std::vector<char> text(2 * n, 'f');
      test::Bytes out(n);
      for (std::size_t at = 0; at < text.size(); ++at) {
        for (int byte = 0; byte < 256; ++byte) {
          const char c = static_cast<char>(byte);
          if (kDigits.find(c) != std::string_view::npos) continue;
          text[at] = c;
          unsigned sum = 0;
          ASSERT_FALSE(d.decode(text.data(), n, out.data(), sum))
              << "byte " << byte << " at " << at;
        }
        text[at] = 'f';
      }
    }
  }
}

}  // namespace
}  // namespace krm
