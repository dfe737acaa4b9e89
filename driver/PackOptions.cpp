/*
 * Turns Krmpack's command line into options in two passes. The generic parser walks the arguments
 * and lets the matching row's function store each value; a second check then judges the manifest
 * fields together, so --target may stand before --manifest. A caller tests the fault before it
 * uses the names.
 */
#include "driver/PackOptions.h"

#include <utility>

namespace krm {

namespace {

// The functions capture nothing, so they convert to the row's plain pointer. Each one assigns, so
// a repeated option keeps its last value.
constexpr OptionRow<PackOptions> kTable[] = {
    {"--strict", false, [](PackOptions& o, std::string_view) { o.strict = true; }},
    {"--cwd", false, [](PackOptions& o, std::string_view) { o.fromCurrentFolder = true; }},
    {"--help", false, [](PackOptions& o, std::string_view) { o.help = true; }},
    {"--version", false, [](PackOptions& o, std::string_view) { o.version = true; }},
    {"--manifest", true, [](PackOptions& o, std::string_view v) { o.manifest = std::string(v); }},
    {"--firmware-version", true,
     [](PackOptions& o, std::string_view v) { o.firmwareVersion = std::string(v); }},
    {"--target", true, [](PackOptions& o, std::string_view v) { o.target = std::string(v); }},
};

}  // namespace

std::span<const OptionRow<PackOptions>> PackOptionTable() {
  return kTable;
}

ParsedCommandLine<PackOptions> ParsePackCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine<PackOptions> parsed = ParseOptions(PackOptionTable(), args);
  if (!parsed.fault) {
    if (OptionFault fault = CheckManifestOptions(parsed.options)) {
      parsed.fault = std::move(fault);
      // A fault comes with no names, just as when ParseOptions finds one itself.
      parsed.args.clear();
    }
  }
  return parsed;
}

OptionFault CheckManifestOptions(const PackOptions& options) {
  const std::pair<std::string_view, const std::optional<std::string>*> fields[] = {
      {"--firmware-version", &options.firmwareVersion},
      {"--target", &options.target},
  };
  for (const auto& [name, value] : fields) {
    // Asks whether the option was given, not whether it has text: --target= stores an empty string
    // and is still checked.
    if (!*value) continue;
    OptionFault fault{.argument = **value, .option = std::string(name)};
    if (!options.manifest) {
      fault.kind = OptionFault::Kind::kNeedsManifest;
      return fault;
    }
    fault.userText = CheckUserText(**value);
    if (fault.userText.kind != UserTextFault::Kind::kNone) {
      fault.kind = OptionFault::Kind::kBadUserText;
      return fault;
    }
  }
  return {};
}

}  // namespace krm
