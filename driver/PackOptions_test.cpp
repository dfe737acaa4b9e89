// The parsing of command lines into options and names: a table of command
// lines against what each sets, keeps as names, or finds wrong; with a table
// of options that has one taking a value, and with Krmpack's own.
#include "driver/PackOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/Messages.h"

namespace krm {
namespace {

using Args = std::vector<std::string>;
using Kind = OptionFault::Kind;

struct Chosen {
  bool flag = false;
  int values = 0;  // how many times --value was given
  std::string value;
};

constexpr OptionRow<Chosen> kChosen[] = {
    {"--flag", false, [](Chosen& c, std::string_view) { c.flag = true; }},
    {"--value", true,
     [](Chosen& c, std::string_view v) {
       c.value = std::string(v);
       ++c.values;
     }},
};

TEST(ParseOptions, CommandLinesIntoOptionsAndNames) {
  struct Case {
    Args args;  // after entry 0
    Args names;
    bool flag = false;
    std::string value = "";
    int values = 0;
  };
  for (const Case& c : {
           Case{{}, {}},
           Case{{"o.krm", "a.bin"}, {"o.krm", "a.bin"}},
           Case{{"--flag", "o.krm", "a.bin"}, {"o.krm", "a.bin"}, true},
           Case{{"--flag", "--flag"}, {}, true},
           // Only before the first name.
           Case{{"o.krm", "--flag", "--bogus"}, {"o.krm", "--flag", "--bogus"}},
           // "--" ends them and goes; a second one is a name.
           Case{{"--", "--flag", "a.bin"}, {"--flag", "a.bin"}},
           Case{{"--flag", "--", "--", "-x"}, {"--", "-x"}, true},
           Case{{"o.krm", "--", "a.bin"}, {"o.krm", "--", "a.bin"}},
           // A lone "-" and the empty argument are names.
           Case{{"-", "--flag"}, {"-", "--flag"}},
           Case{{"", "--flag"}, {"", "--flag"}},
           // A value: the next argument, whatever it is, or after the first "=".
           Case{{"--value", "v", "o.krm"}, {"o.krm"}, false, "v", 1},
           Case{{"--value", "--flag", "o.krm"}, {"o.krm"}, false, "--flag", 1},
           Case{{"--value", "-"}, {}, false, "-", 1},
           Case{{"--value=a=b", "o.krm"}, {"o.krm"}, false, "a=b", 1},
           Case{{"--value=", "--flag"}, {}, true, "", 1},
           Case{{"--value", "", "o.krm"}, {"o.krm"}, false, "", 1},
           Case{{"--value=1", "--value", "2", "--flag"}, {}, true, "2", 2},
       }) {
    Args line = {"/bin/tool"};
    line.insert(line.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = ParseOptions<Chosen>(kChosen, line);
    EXPECT_FALSE(parsed.fault) << parsed.fault.argument;
    Args names = {"/bin/tool"};
    names.insert(names.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(parsed.args, names);
    EXPECT_EQ(parsed.options.flag, c.flag);
    EXPECT_EQ(parsed.options.value, c.value);
    EXPECT_EQ(parsed.options.values, c.values);
  }
}

TEST(ParseOptions, TheFirstWrongOptionIsTheFault) {
  struct Case {
    Args args;
    Kind kind;
    std::string argument;
    std::string option = "";
  };
  for (const Case& c : {
           Case{{"-o", "x.krm", "a.hex"}, Kind::kUnknown, "-o"},
           Case{{"--bogus"}, Kind::kUnknown, "--bogus"},
           Case{{"--fla"}, Kind::kUnknown, "--fla"},      // no abbreviations
           Case{{"-flag"}, Kind::kUnknown, "-flag"},      // one dash
           Case{{"-flag=1"}, Kind::kUnknown, "-flag=1"},  // one dash: no value either
           Case{{"---flag"}, Kind::kUnknown, "---flag"},
           Case{{"--FLAG"}, Kind::kUnknown, "--FLAG"},  // names keep their case
           Case{{"--flag", "--bogus", "--value"}, Kind::kUnknown, "--bogus"},
           Case{{"--bogus=1", "--value"}, Kind::kUnknown, "--bogus=1"},
           Case{{"--value"}, Kind::kMissingValue, "--value", "--value"},
           Case{{"--flag", "--value"}, Kind::kMissingValue, "--value", "--value"},
           Case{{"--flag=1", "o.krm"}, Kind::kUnexpectedValue, "--flag=1", "--flag"},
           Case{{"--flag=", "o.krm"}, Kind::kUnexpectedValue, "--flag=", "--flag"},
       }) {
    Args line = {"/bin/tool"};
    line.insert(line.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = ParseOptions<Chosen>(kChosen, line);
    EXPECT_EQ(parsed.fault.kind, c.kind);
    EXPECT_EQ(parsed.fault.argument, c.argument);
    EXPECT_EQ(parsed.fault.option, c.option);
    EXPECT_TRUE(parsed.args.empty());
  }
}

// Krmpack's own names, each setting its own field and no other.
TEST(ParseOptions, KrmpacksOptions) {
  struct Case {
    Args args;
    PackOptions set;
  };
  for (const Case& c : {
           Case{{"o.krm", "a.bin"}, {}},
           Case{{"--strict", "o.krm", "a.bin"}, {.strict = true}},
           Case{{"--cwd", "o.krm", "a.bin"}, {.fromCurrentFolder = true}},
           Case{{"--help"}, {.help = true}},
           Case{{"--version"}, {.version = true}},
           Case{{"--cwd", "--strict", "--", "o.krm"}, {.strict = true, .fromCurrentFolder = true}},
           Case{{"--manifest", "m.json", "o.krm"}, {.manifest = "m.json"}},
           Case{{"--manifest=m.json", "--firmware-version", "1.0", "--target=t", "o.krm"},
                {.manifest = "m.json", .firmwareVersion = "1.0", .target = "t"}},
           // The last of each counts; a user field of exactly the limit is taken.
           Case{{"--manifest=a", "--manifest=b", "--target", std::string(64, '~'), "o.krm"},
                {.manifest = "b", .target = std::string(64, '~')}},
       }) {
    Args line = {"/bin/Krmpack"};
    line.insert(line.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = ParsePackCommandLine(line);
    ASSERT_FALSE(parsed.fault) << parsed.fault.argument;
    EXPECT_EQ(parsed.options.strict, c.set.strict);
    EXPECT_EQ(parsed.options.fromCurrentFolder, c.set.fromCurrentFolder);
    EXPECT_EQ(parsed.options.help, c.set.help);
    EXPECT_EQ(parsed.options.version, c.set.version);
    EXPECT_EQ(parsed.options.manifest, c.set.manifest);
    EXPECT_EQ(parsed.options.firmwareVersion, c.set.firmwareVersion);
    EXPECT_EQ(parsed.options.target, c.set.target);
  }
}

// A manifest's field needs --manifest, and a value that the manifest takes:
// the first fault, the firmware version's before the target's, with the
// option and its value.
TEST(ParseOptions, KrmpacksManifestFields) {
  struct Case {
    Args args;
    Kind kind;
    std::string option;
    std::string argument;
    UserTextFault::Kind text = UserTextFault::Kind::kNone;
  };
  for (const Case& c : {
           Case{{"--target", "t", "o.krm"}, Kind::kNeedsManifest, "--target", "t"},
           Case{{"--target", "", "--firmware-version", "v", "o.krm"},
                Kind::kNeedsManifest,
                "--firmware-version",
                "v"},
           Case{{"--manifest", "m", "--target", std::string(65, 'x')},
                Kind::kBadUserText,
                "--target",
                std::string(65, 'x'),
                UserTextFault::Kind::kTooLong},
           Case{{"--manifest", "m", "--target", "\x7F", "--firmware-version", ""},
                Kind::kBadUserText,
                "--firmware-version",
                "",
                UserTextFault::Kind::kEmpty},
           Case{{"--manifest", "m", "--target", "a\nb"},
                Kind::kBadUserText,
                "--target",
                "a\nb",
                UserTextFault::Kind::kNotPrintable},
       }) {
    Args line = {"/bin/Krmpack"};
    line.insert(line.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto parsed = ParsePackCommandLine(line);
    EXPECT_EQ(parsed.fault.kind, c.kind);
    EXPECT_EQ(parsed.fault.option, c.option);
    EXPECT_EQ(parsed.fault.argument, c.argument);
    EXPECT_EQ(parsed.fault.userText.kind, c.text);
    EXPECT_TRUE(parsed.args.empty());
  }
}

// --help lists every option of the table, one a line.
TEST(ParseOptions, HelpListsEveryOption) {
  const std::string help = packmsg::HelpText("/opt/krm/bin/");
  for (const OptionRow<PackOptions>& option : PackOptionTable()) {
    EXPECT_NE(help.find("\n  " + std::string(option.name) + " "), std::string::npos) << option.name;
  }
}

}  // namespace
}  // namespace krm
