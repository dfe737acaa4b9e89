#include "unpack/TextFormat.h"

#include <cstdarg>
#include <cstdio>

namespace krm::text {

std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string Grouped(std::size_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string Bytes(std::size_t n) {
  return Grouped(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace krm::text
