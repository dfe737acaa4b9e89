// Krmunpack's command line read into values: the options, or the fault with
// the argument that shows it. Their words: the end-to-end tests.
#include "unpack/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krm {
namespace {

// The program's name, then args.
std::vector<std::string> Args(const std::vector<std::string>& args) {
  // ParseOptions starts reading at args[1], so a list without a first element for the program's
  // name would lose its first real argument.
  std::vector<std::string> all;
  all.reserve(args.size() + 1);
  all.emplace_back("Krmunpack");
  for (const std::string& a : args) all.push_back(a);
  return all;
}

// Each case breaks one rule of ParseOptions and checks what the fault carries. A fault met while
// the arguments are read wins over those checked after the loop, and these have an order of their
// own: --info with --base=0 breaks both the mode's rule and the one that wants records, and the
// mode's is reported.
TEST(ParseOptions, EachWrongCommandLineIsAFaultWithItsArgument) {
  using Kind = OptionsFault::Kind;
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    // Left out, argument and first stay "", and the checks below then demand that the fault
    // carries none. For kConflictingModes argument is the later option and first the earlier one.
    std::string argument = "";
    std::string first = "";
  };
  // Among the addresses, 0x08000100 fails because its low 16 bits are 0x0100, and 4294967296
  // because it is 0x100000000, above 0xFFFF0000. "0x" alone is too short to count as a prefix, so
  // it is read as decimal and fails at the x. --hex=32 is reported as typed, but --output-dir=out
  // without its value. With --manifest, --force is allowed, so the fault names --hex.
  for (const Case& c : {
           Case{{}, Kind::kNoContainer},
           Case{{"--force", "--"}, Kind::kNoContainer},
           Case{{"c.krm", "--bogus"}, Kind::kUnknownOption, "--bogus"},
           Case{{"a.krm", "b.krm", "c.krm"}, Kind::kTooManyContainers, "b.krm"},
           Case{{"--verify", "c.krm", "s1", "s2", "x", "y"}, Kind::kTooManySources, "x"},
           Case{{"--compare", "c.krm"}, Kind::kCompareNeedsTwo},
           Case{{"--compare", "a", "b", "c"}, Kind::kCompareTooMany, "c"},
           Case{{"--info", "--info", "--compare", "c"},
                Kind::kConflictingModes,
                "--compare",
                "--info"},
           Case{{"--json", "c.krm"}, Kind::kJsonNeedsAReport},
           Case{{"--info", "--hex=32", "--force", "c"}, Kind::kExtractOnlyOption, "--hex=32"},
           Case{{"--info", "--output-dir=out", "c"}, Kind::kExtractOnlyOption, "--output-dir"},
           Case{{"--compare", "--crc32", "1", "a", "b"}, Kind::kVerifyOnlyOption, "--crc32"},
           Case{{"--verify", "--crc32=12G4", "c"}, Kind::kBadCrc32, "12G4"},
           Case{{"--verify", "c", "--crc32"}, Kind::kBadCrc32, ""},
           Case{{"--hex=8", "c"}, Kind::kBadRecordSize, "8", "--hex"},
           Case{{"--srec=64", "c"}, Kind::kBadRecordSize, "64", "--srec"},
           Case{{"--hex", "--srec=32", "c"}, Kind::kConflictingModes, "--srec", "--hex"},
           Case{{"--srec", "--base", "0x08000100", "c"}, Kind::kBadBase, "0x08000100"},
           Case{{"--srec", "--base=0x100000000", "c"}, Kind::kBadBase, "0x100000000"},
           Case{{"--srec", "--base=4294967296", "c"}, Kind::kBadBase, "4294967296"},
           Case{{"--hex", "--base=08000000h", "c"}, Kind::kBadBase, "08000000h"},
           Case{{"--hex", "--base=0x", "c"}, Kind::kBadBase, "0x"},
           Case{{"--hex", "c", "--base"}, Kind::kBadBase, ""},
           Case{{"--base=0x08000000", "c"}, Kind::kBaseNeedsRecords},
           Case{{"--info", "--base=0", "c"}, Kind::kExtractOnlyOption, "--base"},
           Case{{"--output-dir=", "c"}, Kind::kOutputDirNeedsAFolder},
           Case{{"c", "--output-dir"}, Kind::kOutputDirNeedsAFolder},
           Case{{"--compare", "-", "-"}, Kind::kStandardInputTwice},
           Case{{"--force", "-"}, Kind::kStandardInputNeedsOutputDir},
           Case{{"--manifest=", "c"}, Kind::kManifestNeedsAFile},
           Case{{"--verify", "c", "--manifest"}, Kind::kManifestNeedsAFile},
           Case{{"--compare", "--manifest", "m", "a", "b"}, Kind::kManifestOption, "--manifest"},
           Case{{"--manifest", "m", "--output-dir", "o", "c"},
                Kind::kExtractOnlyOption,
                "--output-dir"},
           Case{{"--manifest", "m", "--force", "--hex", "c"}, Kind::kExtractOnlyOption, "--hex"},
           Case{{"--manifest", "m", "a", "b"}, Kind::kTooManyContainers, "b"},
           Case{{"--firmware-version", "1", "c"}, Kind::kManifestFieldOption, "--firmware-version"},
           Case{{"--verify", "--manifest", "m", "--target=t", "c"},
                Kind::kManifestFieldOption,
                "--target"},
           Case{{"--manifest", "m", "--target", "", "c"}, Kind::kBadUserText, "--target"},
       }) {
    // Prints the arguments with any failure in this pass, since all cases share the same checks.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedOptions parsed = ParseOptions(Args(c.args));
    // ASSERT, not EXPECT: the lines below dereference fault, which is undefined when it is empty.
    ASSERT_TRUE(parsed.fault.has_value());
    EXPECT_EQ(parsed.fault->kind, c.kind);
    EXPECT_EQ(parsed.fault->argument, c.argument);
    EXPECT_EQ(parsed.fault->first, c.first);
  }
}

// One p is assigned again for each command line, and each ASSERT on its fault ends the whole test,
// so a failure early on hides the later command lines.
TEST(ParseOptions, GoodCommandLinesGiveTheirValues) {
  ParsedOptions p = ParseOptions(Args({"--verify", "--crc32", "0xabc", "c.krm", "fw.hex"}));
  ASSERT_FALSE(p.fault.has_value());
  EXPECT_EQ(p.options.mode, Mode::kVerify);
  // The prefix is dropped and the digits shift in from the right: 0xA, 0xAB, 0xABC.
  EXPECT_EQ(p.options.imageCrc, 0xABCu);
  EXPECT_EQ(p.options.container, "c.krm");
  EXPECT_EQ(p.options.sources, std::vector<std::string>{"fw.hex"});

  // After "--" a name that begins with '-' is a file; standard input needs a
  // folder for the bank files.
  p = ParseOptions(Args({"--hex=32", "--force", "--output-dir", "out", "--", "-x.krm"}));
  ASSERT_FALSE(p.fault.has_value());
  EXPECT_EQ(p.options.mode, Mode::kExtract);
  // --hex alone selects 16 bytes per record; the value 32 then widens it.
  EXPECT_EQ(p.options.format, BankFormat::kIntelHex32);
  EXPECT_TRUE(p.options.force);
  EXPECT_EQ(p.options.outputDir, "out");
  EXPECT_EQ(p.options.container, "-x.krm");
  // --base in hexadecimal or decimal, the highest window's included.
  struct Base {
    std::vector<std::string> args;
    BankFormat format;
    std::uint32_t base;
  };
  // 134217728 is 0x08000000 in decimal. --base may come before --hex, because the check that it
  // has records to apply to waits until all arguments are read. --hex followed by --hex=32 is no
  // conflict: the option is the same and the later size holds.
  for (const Base& b :
       {Base{{"--srec", "--base", "0x08000000", "c"}, BankFormat::kSRecord16, 0x08000000},
        Base{{"--base=134217728", "--hex=32", "c"}, BankFormat::kIntelHex32, 0x08000000},
        Base{{"--srec=32", "--base=0XFFFF0000", "c"}, BankFormat::kSRecord32, 0xFFFF0000},
        Base{{"--hex", "--base=0", "c"}, BankFormat::kIntelHex16, 0},
        Base{{"--hex", "--hex=32", "c"}, BankFormat::kIntelHex32, 0}}) {
    SCOPED_TRACE(::testing::PrintToString(b.args));
    p = ParseOptions(Args(b.args));
    ASSERT_FALSE(p.fault.has_value());
    EXPECT_EQ(p.options.format, b.format);
    EXPECT_EQ(p.options.base, b.base);
  }
  p = ParseOptions(Args({"--output-dir=out", "-"}));
  ASSERT_FALSE(p.fault.has_value());
  // A lone "-" is one character long, so the loop takes it as a file and not as an option.
  EXPECT_EQ(p.options.container, "-");

  // --manifest without a mode writes one; with --verify it is checked
  // against; --force and the user's fields go with the writing.
  p = ParseOptions(Args(
      {"--manifest", "m.json", "--force", "--firmware-version=1.2", "--target", "board", "-"}));
  ASSERT_FALSE(p.fault.has_value());
  // --manifest turns only the default mode, kExtract, into kManifest. Standard input needs no
  // folder here, as that rule holds for kExtract alone.
  EXPECT_EQ(p.options.mode, Mode::kManifest);
  EXPECT_EQ(p.options.manifest, "m.json");
  EXPECT_TRUE(p.options.force);
  EXPECT_EQ(p.options.firmwareVersion, "1.2");
  EXPECT_EQ(p.options.target, "board");
  EXPECT_EQ(p.options.container, "-");
  p = ParseOptions(Args({"--verify", "--manifest=m.json", "c.krm", "a.h00", "b.h01"}));
  ASSERT_FALSE(p.fault.has_value());
  // --verify has set the mode already, so --manifest leaves it as it is, and the files after the
  // container are sources.
  EXPECT_EQ(p.options.mode, Mode::kVerify);
  EXPECT_EQ(p.options.manifest, "m.json");
  EXPECT_EQ(p.options.sources, (std::vector<std::string>{"a.h00", "b.h01"}));

  // --help wins over whatever follows it, a wrong option included.
  p = ParseOptions(Args({"c.krm", "--help", "--bogus"}));
  // ParseOptions returns at --help, so --bogus is never looked at.
  ASSERT_FALSE(p.fault.has_value());
  EXPECT_EQ(p.options.mode, Mode::kHelp);
}

}  // namespace
}  // namespace krm
