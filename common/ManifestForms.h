// The forms of a manifest's values that its writing (Manifest.cpp) and its
// reading (ManifestRead.cpp) share: CRC-32s as text, text as a JSON string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace krm::manifest_forms {

// 8 upper-case hexadecimal digits.
inline std::string Crc32Text(std::uint32_t crc) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (std::size_t i = 8; i-- > 0; crc >>= 4) text[i] = kDigits[crc & 0xF];
  return text;
}

// text as a JSON string, in ASCII: nlohmann-json's escapes (\uXXXX for
// control characters, DEL and everything beyond ASCII; U+FFFD for each byte
// that is not UTF-8).
inline std::string Quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace krm::manifest_forms
