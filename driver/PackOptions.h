// Krmpack's options: a table of what each is called, whether it takes a
// value and what it sets, and the parsing of a command line into the options
// and the positional arguments. Nothing here prints: what is wrong is a
// value (OptionFault), which the run words (packmsg::OptionFaultText).
//
// Options stand before the positional arguments, in the GNU long form:
// "--name", and for one that takes a value "--name VALUE" or "--name=VALUE".
// The first argument that is not an option ends them, and so does "--",
// which is dropped; a lone "-" and the empty argument are names.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Manifest.h"

namespace krm {

// What the options of one run set.
struct PackOptions {
  bool strict = false;             // --strict: every warning is an error
  bool fromCurrentFolder = false;  // --cwd: relative names from the current folder
  bool help = false;               // --help
  bool version = false;            // --version
  // --manifest FILE: the manifest written beside the container, named as
  // ObjectFile is; --firmware-version and --target: the user's fields in it.
  std::optional<std::string> manifest{};
  std::optional<std::string> firmwareVersion{};
  std::optional<std::string> target{};
};

// The first thing wrong with the options of a command line.
struct OptionFault {
  enum class Kind {
    kNone,
    kUnknown,          // an argument before the names that begins with "-" and is no option
    kMissingValue,     // an option that takes a value is the last argument
    kUnexpectedValue,  // "--name=VALUE" for an option that takes none
    kNeedsManifest,    // option: a manifest's field (--target) given without --manifest
    kBadUserText,      // option: its value (argument) is no firmware version or target: userText
  };
  Kind kind = Kind::kNone;
  std::string argument;      // as typed
  std::string option;        // kMissingValue, kUnexpectedValue: the option's name, "--strict"
  UserTextFault userText{};  // kBadUserText

  explicit operator bool() const { return kind != Kind::kNone; }
};

// One option: its name with its dashes, whether it takes a value, and what it
// sets in Options (value is empty for an option that takes none).
template <class Options>
struct OptionRow {
  std::string_view name;
  bool takesValue = false;
  void (*set)(Options& options, std::string_view value) = nullptr;
};

// A command line split: the options it set, and entry 0 followed by the
// positional arguments; or the fault that makes it wrong, and then no args.
template <class Options>
struct ParsedCommandLine {
  Options options{};
  std::vector<std::string> args;
  OptionFault fault;
};

// args[0] is the executable's path; the options are looked for from args[1]
// on, by their exact names in table.
template <class Options>
ParsedCommandLine<Options> ParseOptions(std::span<const OptionRow<Options>> table,
                                        const std::vector<std::string>& args) {
  ParsedCommandLine<Options> parsed;
  std::size_t i = args.empty() ? 0 : 1;
  const auto faulty = [&parsed](OptionFault::Kind kind, const std::string& arg,
                                std::string_view option) {
    parsed.fault = {.kind = kind, .argument = arg, .option = std::string(option)};
    return parsed;
  };
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;
    // "--name=VALUE": the name before the first "="; a short "-x" never has one.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string_view name = std::string_view(arg).substr(0, equals);
    const OptionRow<Options>* row = nullptr;
    for (const OptionRow<Options>& s : table) {
      if (s.name == name) row = &s;
    }
    if (row == nullptr) return faulty(OptionFault::Kind::kUnknown, arg, {});
    std::string_view value;
    if (equals != std::string::npos) {
      if (!row->takesValue) return faulty(OptionFault::Kind::kUnexpectedValue, arg, name);
      value = std::string_view(arg).substr(equals + 1);
    } else if (row->takesValue) {
      if (i + 1 == args.size()) return faulty(OptionFault::Kind::kMissingValue, arg, name);
      value = args[++i];
    }
    row->set(parsed.options, value);
  }
  if (!args.empty()) parsed.args.push_back(args[0]);
  parsed.args.insert(parsed.args.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return parsed;
}

// Krmpack's options, in the order --help lists them.
std::span<const OptionRow<PackOptions>> PackOptionTable();

// Krmpack's command line: ParseOptions with PackOptionTable, then the
// manifest's options checked (CheckManifestOptions).
ParsedCommandLine<PackOptions> ParsePackCommandLine(const std::vector<std::string>& args);

// What is wrong with the manifest's options of options: a firmware version or
// a target without --manifest (kNeedsManifest), or one that CheckUserText
// refuses (kBadUserText); the firmware version's fault first.
OptionFault CheckManifestOptions(const PackOptions& options);

}  // namespace krm
