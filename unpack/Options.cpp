#include "unpack/Options.h"

#include "unpack/UnpackMessages.h"

namespace krm {

namespace umsg = unpackmsg;

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  auto fail = [&parsed](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };
  bool modeGiven = false;
  bool endOfOptions = false;
  bool haveContainer = false;
  std::string extractOnly;  // the first extraction option seen, for a misuse
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!endOfOptions && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        endOfOptions = true;
      } else if (a == "--help" || a == "-h") {
        o.mode = Mode::kHelp;
        return parsed;
      } else if (a == "--version") {
        o.mode = Mode::kVersion;
        return parsed;
      } else if (a == "--info" || a == "--verify") {
        const Mode mode = a == "--info" ? Mode::kInfo : Mode::kVerify;
        if (modeGiven && o.mode != mode) return fail(umsg::ConflictingModes());
        o.mode = mode;
        modeGiven = true;
      } else if (a == "--force") {
        o.force = true;
        if (extractOnly.empty()) extractOnly = a;
      } else if (a == "--hex" || a.rfind("--hex=", 0) == 0) {
        o.format = BankFormat::kIntelHex16;
        if (a != "--hex") {
          const std::string value = a.substr(6);
          if (value != "16" && value != "32") return fail(umsg::BadRecordSize(value));
          if (value == "32") o.format = BankFormat::kIntelHex32;
        }
        if (extractOnly.empty()) extractOnly = a;
      } else {
        return fail(umsg::UnknownOption(a));
      }
      continue;
    }
    if (haveContainer) return fail(umsg::TooManyContainers(a));
    o.container = a;
    haveContainer = true;
  }
  if (!haveContainer) return fail(umsg::NoContainer());
  if (o.mode != Mode::kExtract && !extractOnly.empty()) {
    return fail(umsg::ExtractOnlyOption(extractOnly));
  }
  return parsed;
}

}  // namespace krm
