#include "hex/HexDigits.h"

#ifdef KRM_HEX_SSE2
#include <emmintrin.h>
#endif

namespace krm {

bool DecodePairsPlain(const char* text, std::size_t n, std::uint8_t* out, unsigned& sum) {
  unsigned bad = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t hi = DigitOf(text[2 * i]);
    const std::uint8_t lo = DigitOf(text[2 * i + 1]);
    bad |= hi | lo;  // kNotDigit has its high bits set
    out[i] = static_cast<std::uint8_t>((hi << 4) | lo);
    sum += out[i];
  }
  return bad < 16;
}

#ifdef KRM_HEX_SSE2

namespace {

#if defined(__GNUC__) && !defined(__x86_64__)
// A 32-bit build is not compiled for SSE2 as a whole; these functions are.
#define KRM_TARGET_SSE2 __attribute__((target("sse2")))
#else
#define KRM_TARGET_SSE2
#endif

// The 16 digits at text as 8 bytes, each byte in the low half of a 16-bit
// lane. Clears bits of valid (one per character) for characters that are no
// digits.
KRM_TARGET_SSE2 inline __m128i DecodeSixteen(const char* text, int& valid) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  // Signed compares: bytes from 0x80 up are below every digit.
  const __m128i decimal = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                        _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), c));
  // A-F and a-f are the same letters with bit 5 set.
  const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                       _mm_cmpgt_epi8(_mm_set1_epi8('f' + 1), lower));
  valid &= _mm_movemask_epi8(_mm_or_si128(decimal, letter));
  // A digit's value is its low four bits, plus 9 for a letter.
  const __m128i value =
      _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
  // Each 16-bit lane holds a pair, its high digit in the low byte.
  return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(value, 4), _mm_set1_epi16(0x00FF)),
                      _mm_srli_epi16(value, 8));
}

KRM_TARGET_SSE2 inline void StoreEight(std::uint8_t* out, __m128i bytes) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(bytes, bytes));
}

// The sums of the 8 bytes, in the two 64-bit halves.
KRM_TARGET_SSE2 inline __m128i SumEight(__m128i bytes) {
  return _mm_sad_epu8(bytes, _mm_setzero_si128());
}

}  // namespace

KRM_TARGET_SSE2 bool DecodePairsSse2(const char* text, std::size_t n, std::uint8_t* out,
                                     unsigned& sum) {
  if (n < 8) return DecodePairsPlain(text, n, out, sum);
  int valid = 0xFFFF;
  __m128i sums = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i bytes = DecodeSixteen(text + 2 * i, valid);
    StoreEight(out + i, bytes);
    sums = _mm_add_epi64(sums, SumEight(bytes));
  }
  if (i < n) {
    // The last 16 digits, which overlap the ones before: the bytes decoded
    // twice are left out of the sum.
    const std::size_t again = i - (n - 8);
    const __m128i bytes = DecodeSixteen(text + 2 * (n - 8), valid);
    StoreEight(out + (n - 8), bytes);
    const __m128i fresh = _mm_cmpgt_epi16(_mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7),
                                          _mm_set1_epi16(static_cast<short>(again - 1)));
    sums = _mm_add_epi64(sums, SumEight(_mm_and_si128(bytes, fresh)));
  }
  sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums)) +
         static_cast<unsigned>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  return valid == 0xFFFF;
}

#endif

}  // namespace krm
