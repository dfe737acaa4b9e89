#include "unpack/TextFormat.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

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
  return platform::Grouped(n);
}

std::string Bytes(std::size_t n) {
  return Grouped(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace krm::text
