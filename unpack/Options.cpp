#include "unpack/Options.h"

#include "unpack/ContainerReader.h"
#include "unpack/UnpackMessages.h"

namespace krm {

namespace {

constexpr std::string_view kOutputDir = "--output-dir";

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  auto fail = [&parsed](std::string error) {
    parsed.error = std::move(error);
    return parsed;
  };
  std::string modeOption;  // the option that chose the mode, for a conflict
  bool endOfOptions = false;
  std::string extractOnly;  // the first extraction option seen, for a misuse
  std::vector<std::string> files;
  // --output-dir DIR or --output-dir=DIR; false when no folder is given.
  const auto outputDir = [&](std::size_t& i) {
    const std::string& a = args[i];
    if (a == kOutputDir) {
      if (i + 1 == args.size()) return false;
      o.outputDir = args[++i];
    } else {
      o.outputDir = a.substr(kOutputDir.size() + 1);
    }
    return !o.outputDir.empty();
  };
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
      } else if (a == "--info" || a == "--verify" || a == "--compare") {
        if (!modeOption.empty() && modeOption != a) {
          return fail(unpackmsg::ConflictingModes(modeOption, a));
        }
        o.mode = a == "--info" ? Mode::kInfo : a == "--verify" ? Mode::kVerify : Mode::kCompare;
        modeOption = a;
      } else if (a == "--json") {
        o.json = true;
      } else if (a == "--force") {
        o.force = true;
        if (extractOnly.empty()) extractOnly = a;
      } else if (a == "--hex" || a.rfind("--hex=", 0) == 0) {
        o.format = BankFormat::kIntelHex16;
        if (a != "--hex") {
          const std::string value = a.substr(6);
          if (value != "16" && value != "32") return fail(unpackmsg::BadRecordSize(value));
          if (value == "32") o.format = BankFormat::kIntelHex32;
        }
        if (extractOnly.empty()) extractOnly = a;
      } else if (a == kOutputDir || a.rfind(std::string(kOutputDir) + "=", 0) == 0) {
        if (!outputDir(i)) return fail(unpackmsg::OutputDirNeedsAFolder());
        if (extractOnly.empty()) extractOnly = kOutputDir;
      } else {
        return fail(unpackmsg::UnknownOption(a));
      }
      continue;
    }
    files.push_back(a);
  }
  if (files.empty()) return fail(unpackmsg::NoContainer());
  o.container = files[0];
  switch (o.mode) {
    case Mode::kVerify:
      // The container, then the sources it is to match.
      if (files.size() > 3) return fail(unpackmsg::TooManySources(files[3]));
      o.sources.assign(files.begin() + 1, files.end());
      break;
    case Mode::kCompare:
      if (files.size() < 2) return fail(unpackmsg::CompareNeedsTwo());
      if (files.size() > 2) return fail(unpackmsg::CompareTooMany(files[2]));
      o.other = files[1];
      // Standard input can be read once.
      if (o.container == kStandardInput && o.other == kStandardInput) {
        return fail(unpackmsg::StandardInputTwice());
      }
      break;
    default:
      if (files.size() > 1) return fail(unpackmsg::TooManyContainers(files[1]));
      break;
  }
  if (o.mode != Mode::kExtract && !extractOnly.empty()) {
    return fail(unpackmsg::ExtractOnlyOption(extractOnly));
  }
  if (o.mode == Mode::kExtract && o.json) return fail(unpackmsg::JsonNeedsAReport());
  // Bank files go beside the container they come from, and standard input
  // is beside nothing.
  if (o.mode == Mode::kExtract && o.container == kStandardInput && o.outputDir.empty()) {
    return fail(unpackmsg::StandardInputNeedsOutputDir());
  }
  return parsed;
}

}  // namespace krm
