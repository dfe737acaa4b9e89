#include "driver/PackOptions.h"

namespace krm {

namespace {

constexpr OptionSpec<PackOptions> kTable[] = {
    {"--strict", false, [](PackOptions& o, std::string_view) { o.strict = true; }},
    {"--cwd", false, [](PackOptions& o, std::string_view) { o.fromCurrentFolder = true; }},
    {"--help", false, [](PackOptions& o, std::string_view) { o.help = true; }},
    {"--version", false, [](PackOptions& o, std::string_view) { o.version = true; }},
};

}  // namespace

std::span<const OptionSpec<PackOptions>> PackOptionTable() {
  return kTable;
}

ParsedCommandLine<PackOptions> ParsePackCommandLine(const std::vector<std::string>& args) {
  return ParseOptions(PackOptionTable(), args);
}

}  // namespace krm
