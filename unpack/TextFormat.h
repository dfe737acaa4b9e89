// Number and text formatting shared by Krmunpack's messages and reports.
#pragma once

#include <cstddef>
#include <string>

namespace krm::text {

// printf into a string, for short texts (at most 511 bytes).
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string
Format(const char* format, ...);

// Offsets and counts go through %lX and %lu: every C library of the hosts
// knows those.
inline unsigned long L(std::size_t value) {
  return static_cast<unsigned long>(value);
}

// 131072 -> "131,072".
std::string Grouped(std::size_t n);
// "1 byte", "131,072 bytes".
std::string Bytes(std::size_t n);

}  // namespace krm::text
