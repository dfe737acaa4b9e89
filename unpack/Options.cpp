#include "unpack/Options.h"

#include <utility>

#include "hex/HexDigits.h"
#include "unpack/ContainerReader.h"

namespace krm {

namespace {

constexpr std::string_view kOutputDir = "--output-dir";
constexpr std::string_view kCrc32 = "--crc32";
constexpr std::string_view kBase = "--base";
constexpr std::string_view kManifest = "--manifest";
constexpr std::string_view kFirmwareVersion = "--firmware-version";
constexpr std::string_view kTarget = "--target";

// --base's address: hexadecimal after "0x" (in either case), or decimal; a
// multiple of 0x10000 (a bank is one 64 KiB window), at most 0xFFFF0000, so
// that every address of the bank fits in 32 bits.
std::optional<std::uint32_t> BaseOf(std::string_view text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hex) text.remove_prefix(2);
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const std::uint8_t digit = DigitOf(c);
    if (digit == kNotDigit || (!hex && digit > 9)) return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
  }
  if (value > 0xFFFF0000ull || (value & 0xFFFF) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// A CRC-32 as a person copies it: 1 to 8 hexadecimal digits, in either case,
// after an optional "0x".
std::optional<std::uint32_t> Crc32Of(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const std::uint8_t digit = DigitOf(c);
    if (digit == kNotDigit) return std::nullopt;
    value = value << 4 | digit;
  }
  return value;
}

// option VALUE or option=VALUE at args[i], which is one of them; i moves past
// VALUE. False when no value follows.
bool ValueOf(const std::vector<std::string>& args, std::size_t& i, std::string_view option,
             std::string& value) {
  if (args[i] == option) {
    if (i + 1 == args.size()) return false;
    value = args[++i];
  } else {
    value = args[i].substr(option.size() + 1);
  }
  return true;
}

// Whether a is option or option=VALUE.
bool Takes(const std::string& a, std::string_view option) {
  return a.rfind(option, 0) == 0 && (a.size() == option.size() || a[option.size()] == '=');
}

// What is wrong with the manifest's options once the mode is known: --manifest
// with --info or --compare; writing a manifest with an option of the bank
// files; a manifest's field where no manifest is written, or one that the
// manifest does not take (the firmware version's first).
std::optional<OptionsFault> ManifestOptionsFault(const Options& o, const std::string& bankOnly,
                                                 const std::string& fieldOnly) {
  using Kind = OptionsFault::Kind;
  if (o.manifest && o.mode != Mode::kVerify && o.mode != Mode::kManifest) {
    return OptionsFault{
        .kind = Kind::kManifestOption, .argument = std::string(kManifest), .first = {}};
  }
  if (o.mode == Mode::kManifest && !bankOnly.empty()) {
    return OptionsFault{.kind = Kind::kExtractOnlyOption, .argument = bankOnly, .first = {}};
  }
  if (!fieldOnly.empty() && o.mode != Mode::kManifest) {
    return OptionsFault{.kind = Kind::kManifestFieldOption, .argument = fieldOnly, .first = {}};
  }
  for (const auto& [option, value] :
       {std::pair{kFirmwareVersion, &o.firmwareVersion}, std::pair{kTarget, &o.target}}) {
    if (!*value) continue;
    const UserTextFault text = CheckUserText(**value);
    if (text.kind == UserTextFault::Kind::kNone) continue;
    return OptionsFault{.kind = Kind::kBadUserText,
                        .argument = std::string(option),
                        .first = {},
                        .value = **value,
                        .userText = text};
  }
  return std::nullopt;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  using Kind = OptionsFault::Kind;
  auto fail = [&parsed](Kind kind, std::string argument = "", std::string first = "") {
    parsed.fault =
        OptionsFault{.kind = kind, .argument = std::move(argument), .first = std::move(first)};
    return parsed;
  };
  std::string modeOption;  // the option that chose the mode, for a conflict
  bool endOfOptions = false;
  std::string extractOnly;  // the first extraction option seen, for a misuse
  std::string verifyOnly;   // the first --verify option seen, for a misuse
  std::string bankOnly;     // the first option of the bank files seen, for a misuse
  std::string fieldOnly;    // the first manifest field seen, for a misuse
  std::string textFormat;   // --hex or --srec, once given
  bool baseGiven = false;
  std::vector<std::string> files;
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
          return fail(Kind::kConflictingModes, a, modeOption);
        }
        o.mode = a == "--info" ? Mode::kInfo : a == "--verify" ? Mode::kVerify : Mode::kCompare;
        modeOption = a;
      } else if (a == "--json") {
        o.json = true;
      } else if (a == "--force") {
        o.force = true;
        if (extractOnly.empty()) extractOnly = a;
      } else if (Takes(a, "--hex") || Takes(a, "--srec")) {
        const bool srec = Takes(a, "--srec");
        const std::string option = srec ? "--srec" : "--hex";
        if (!textFormat.empty() && textFormat != option) {
          return fail(Kind::kConflictingModes, option, textFormat);
        }
        textFormat = option;
        o.format = srec ? BankFormat::kSRecord16 : BankFormat::kIntelHex16;
        if (a != option) {
          const std::string value = a.substr(option.size() + 1);
          if (value != "16" && value != "32") return fail(Kind::kBadRecordSize, value, option);
          if (value == "32") o.format = srec ? BankFormat::kSRecord32 : BankFormat::kIntelHex32;
        }
        if (extractOnly.empty()) extractOnly = a;
        if (bankOnly.empty()) bankOnly = a;
      } else if (Takes(a, kBase)) {
        std::string value;
        const bool given = ValueOf(args, i, kBase, value);
        const std::optional<std::uint32_t> base = BaseOf(value);
        if (!given || !base) return fail(Kind::kBadBase, value);
        o.base = *base;
        baseGiven = true;
        if (extractOnly.empty()) extractOnly = kBase;
        if (bankOnly.empty()) bankOnly = kBase;
      } else if (Takes(a, kOutputDir)) {
        if (!ValueOf(args, i, kOutputDir, o.outputDir) || o.outputDir.empty()) {
          return fail(Kind::kOutputDirNeedsAFolder);
        }
        if (extractOnly.empty()) extractOnly = kOutputDir;
        if (bankOnly.empty()) bankOnly = kOutputDir;
      } else if (Takes(a, kCrc32)) {
        std::string value;
        const bool given = ValueOf(args, i, kCrc32, value);
        o.imageCrc = Crc32Of(value);
        if (!given || !o.imageCrc) return fail(Kind::kBadCrc32, value);
        verifyOnly = kCrc32;
      } else if (Takes(a, kManifest)) {
        std::string value;
        if (!ValueOf(args, i, kManifest, value) || value.empty()) {
          return fail(Kind::kManifestNeedsAFile);
        }
        o.manifest = std::move(value);
      } else if (Takes(a, kFirmwareVersion) || Takes(a, kTarget)) {
        const std::string_view option = Takes(a, kTarget) ? kTarget : kFirmwareVersion;
        std::string value;
        if (!ValueOf(args, i, option, value)) {
          parsed.fault = OptionsFault{
              .kind = Kind::kBadUserText, .argument = std::string(option), .first = {}};
          return parsed;
        }
        (option == kTarget ? o.target : o.firmwareVersion) = std::move(value);
        if (fieldOnly.empty()) fieldOnly = option;
      } else {
        return fail(Kind::kUnknownOption, a);
      }
      continue;
    }
    files.push_back(a);
  }
  if (files.empty()) return fail(Kind::kNoContainer);
  o.container = files[0];
  // --manifest without a mode writes one.
  if (o.manifest && o.mode == Mode::kExtract) o.mode = Mode::kManifest;
  switch (o.mode) {
    case Mode::kVerify:
      // The container, then the sources it is to match.
      if (files.size() > 3) return fail(Kind::kTooManySources, files[3]);
      o.sources.assign(files.begin() + 1, files.end());
      break;
    case Mode::kCompare:
      if (files.size() < 2) return fail(Kind::kCompareNeedsTwo);
      if (files.size() > 2) return fail(Kind::kCompareTooMany, files[2]);
      o.other = files[1];
      // Standard input can be read once.
      if (o.container == kStandardInput && o.other == kStandardInput) {
        return fail(Kind::kStandardInputTwice);
      }
      break;
    default:
      if (files.size() > 1) return fail(Kind::kTooManyContainers, files[1]);
      break;
  }
  if (const auto fault = ManifestOptionsFault(o, bankOnly, fieldOnly)) {
    parsed.fault = *fault;
    return parsed;
  }
  if (o.mode != Mode::kExtract && o.mode != Mode::kManifest && !extractOnly.empty()) {
    return fail(Kind::kExtractOnlyOption, extractOnly);
  }
  if (o.mode != Mode::kVerify && !verifyOnly.empty()) {
    return fail(Kind::kVerifyOnlyOption, verifyOnly);
  }
  if ((o.mode == Mode::kExtract || o.mode == Mode::kManifest) && o.json) {
    return fail(Kind::kJsonNeedsAReport);
  }
  // Raw bank files hold no address.
  if (baseGiven && o.format == BankFormat::kRaw) return fail(Kind::kBaseNeedsRecords);
  // Bank files go beside the container they come from, and standard input
  // is beside nothing.
  if (o.mode == Mode::kExtract && o.container == kStandardInput && o.outputDir.empty()) {
    return fail(Kind::kStandardInputNeedsOutputDir);
  }
  return parsed;
}

}  // namespace krm
