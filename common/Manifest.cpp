#include "common/Manifest.h"

#include "common/ManifestForms.h"

namespace krm {

namespace {

using manifest_forms::Crc32Text;
using manifest_forms::Quoted;

std::string OrNull(const std::optional<std::string>& text) {
  return text ? Quoted(*text) : "null";
}

}  // namespace

std::string_view KindName(SourceFormat format) {
  return SourceFormatName(format);
}

std::string ManifestText(const Manifest& m) {
  std::string t;
  const auto line = [&t](int level, std::string_view text) {
    t.append(static_cast<std::size_t>(2 * level), ' ');
    t += text;
    t += '\n';
  };
  // Appended piece by piece: gcc 12 at -O3 warns of an overlap (-Wrestrict)
  // inside "..." + std::string&&, which is not there.
  const auto member = [&t](int level, std::string_view key, const std::string& value,
                           bool last = false) {
    t.append(static_cast<std::size_t>(2 * level), ' ');
    t += '"';
    t += key;
    t += "\": ";
    t += value;
    if (!last) t += ',';
    t += '\n';
  };
  line(0, "{");
  member(1, "format", Quoted(kManifestFormat));
  member(1, "format_version", std::to_string(m.formatVersion));
  line(1, "\"tool\": {");
  member(2, "name", Quoted(m.toolName));
  member(2, "version", Quoted(m.toolVersion), true);
  line(1, "},");
  member(1, "firmware_version", OrNull(m.firmwareVersion));
  member(1, "target", OrNull(m.target));
  line(1, "\"container\": {");
  member(2, "name", Quoted(m.container.name));
  member(2, "size", std::to_string(m.container.size));
  member(2, "sha256", Quoted(platform::HexText(m.container.sha256)), true);
  line(1, "},");
  line(1, "\"image\": {");
  member(2, "size", std::to_string(m.image.size));
  member(2, "sha256", Quoted(platform::HexText(m.image.sha256)));
  line(2, "\"crc32\": {");
  member(3, "image", Quoted(Crc32Text(m.image.crc32)));
  member(3, "bank0", Quoted(Crc32Text(m.image.bank0Crc32)));
  member(3, "bank1", Quoted(Crc32Text(m.image.bank1Crc32)), true);
  line(2, "}");
  line(1, "},");
  if (m.sources.empty()) {
    line(1, "\"sources\": []");
  } else {
    line(1, "\"sources\": [");
    for (std::size_t i = 0; i < m.sources.size(); ++i) {
      const ManifestSource& s = m.sources[i];
      line(2, "{");
      member(3, "name", Quoted(s.name));
      member(3, "kind", Quoted(s.kind));
      member(3, "size", std::to_string(s.size));
      member(3, "sha256", Quoted(platform::HexText(s.sha256)), true);
      line(2, i + 1 == m.sources.size() ? "}" : "},");
    }
    line(1, "]");
  }
  line(0, "}");
  return t;
}

UserTextFault CheckUserText(std::string_view text) {
  UserTextFault fault;
  if (text.empty()) {
    fault.kind = UserTextFault::Kind::kEmpty;
    return fault;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte > 0x7E) {
      fault.kind = UserTextFault::Kind::kNotPrintable;
      fault.offset = i;
      fault.byte = byte;
      return fault;
    }
  }
  if (text.size() > kUserTextLimit) {
    fault.kind = UserTextFault::Kind::kTooLong;
    fault.length = text.size();
  }
  return fault;
}

}  // namespace krm
