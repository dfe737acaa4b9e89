/*
 * Puts numbers, byte strings and byte counts into the forms that messages and reports share;
 * HexBytes builds on Hex, and Bytes on platform::Grouped.
 */
#include "unpack/TextFormat.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace krm::text {

std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 511 bytes and still ends in a zero, so the array is not overrun.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string Hex(std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Works from the lowest digit, putting each in front: Hex(0x3C0, 4) adds 0, C, 3, then a 0 to
  // fill up.
  for (; value != 0 || digits > 0; value >>= 4, --digits)
    text.insert(text.begin(), kDigits[value & 0xF]);
  return text;
}

std::string HexBytes(const std::uint8_t* bytes, std::size_t n, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) text += separator;
    text += Hex(bytes[i], 2);
  }
  return text;
}

std::string Bytes(std::size_t n) {
  return platform::Grouped(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace krm::text
