// Krmunpack as its own process: exact standard output and error, exit status
// and files. Names are taken relative to the working directory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <tuple>

#include "common/Container.h"
#include "tests/Failures.h"
#include "tests/TestSupport.h"
#include "tests/ToolRun.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::EmptyContainer;
using test::kWellFormed;
using test::LastByteWarning;
using test::PackedContainer;
using test::ReferenceContainer;
using Json = nlohmann::json;

// text with every from replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

class KrmunpackRun : public test::ToolRun {
 protected:
  void StandardOutputThatCannotBeWritten(test::StandardOutput output, const std::string& reason);
};

TEST_F(KrmunpackRun, HelpAndVersion) {
  auto r = Unpack({"--help"});
  EXPECT_EQ(r.out.rfind("Usage: Krmunpack [--hex[=16|32] | --srec[=16|32]] [--base ADDRESS] "
                        "[--force]\n                 [--output-dir DIR] CONTAINER\n",
                        0),
            0u);
  EXPECT_NE(r.out.find("  --srec[=N]    extract as Motorola S-records"), std::string::npos);
  EXPECT_NE(r.out.find("  --base ADDRESS\n"), std::string::npos);
  EXPECT_NE(r.out.find("Exit status: 0 all is well"), std::string::npos);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  r = Unpack({"--version"});
  EXPECT_EQ(r.out, "Krmunpack 1.0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(Files().empty());
}

TEST_F(KrmunpackRun, CommandLineMistakesAreStatus2) {
  test::WriteFile(*this / "c.krm", EmptyContainer());
  struct Case {
    std::vector<std::string> args;
    std::string what;
  };
  for (const Case& c : {
           Case{{}, "no container given"},
           Case{{"--force"}, "no container given"},
           Case{{"--bogus", "c.krm"}, "unknown option '--bogus'"},
           Case{{"c.krm", "d.krm"}, "one container at a time; 'd.krm' is one too many"},
           Case{{"--info", "--verify", "c.krm"}, "--info and --verify exclude each other"},
           Case{{"--hex=24", "c.krm"}, "--hex takes 16 or 32 bytes per record, not '24'"},
           Case{{"--srec=8", "c.krm"}, "--srec takes 16 or 32 bytes per record, not '8'"},
           Case{{"--srec", "--hex", "c.krm"}, "--srec and --hex exclude each other"},
           Case{{"--srec", "--base", "0x08000800", "c.krm"},
                "--base takes the address of a bank's first byte, a multiple of 0x10000 up to "
                "0xFFFF0000, in hexadecimal after 0x or in decimal (0x08000000 or 134217728), not "
                "'0x08000800'"},
           Case{{"--hex", "--base=0x1FFFF0000", "c.krm"},
                "--base takes the address of a bank's first byte, a multiple of 0x10000 up to "
                "0xFFFF0000, in hexadecimal after 0x or in decimal (0x08000000 or 134217728), not "
                "'0x1FFFF0000'"},
           Case{{"--base", "0x08000000", "c.krm"},
                "'--base' applies only to --hex and --srec, whose records carry addresses"},
           Case{{"--verify", "--base=0x08000000", "c.krm"}, "'--base' applies only to extraction"},
           Case{{"--verify", "--hex", "c.krm"}, "'--hex' applies only to extraction"},
           Case{{"--force", "--info", "c.krm"}, "'--force' applies only to extraction"},
           Case{{"--info", "--output-dir", "out", "c.krm"},
                "'--output-dir' applies only to extraction"},
           Case{{"c.krm", "--output-dir"}, "--output-dir takes a folder"},
           Case{{"--output-dir=", "c.krm"}, "--output-dir takes a folder"},
           Case{{"-"}, "extraction from standard input ('-') needs --output-dir DIR"},
           Case{{"--compare", "-", "-"}, "standard input ('-') holds one container, not both"},
           Case{{"--verify", "c.krm", "--manifest"},
                "--manifest takes a file: --manifest FILE or --manifest=FILE"},
           Case{{"--info", "--manifest", "m.json", "c.krm"},
                "'--manifest' applies only to --verify and to writing a manifest (no mode "
                "option)"},
           Case{{"--manifest", "m.json", "--hex", "c.krm"}, "'--hex' applies only to extraction"},
           Case{{"--manifest", "m.json", "--json", "c.krm"},
                "'--json' applies only to --info, --verify and --compare"},
           Case{{"--verify", "--manifest", "m.json", "--target", "t", "c.krm"},
                "'--target' applies only to writing a manifest: Krmunpack --manifest FILE "
                "--target VALUE CONTAINER"},
           Case{{"--manifest", "m.json", "--firmware-version", std::string(65, '1'), "c.krm"},
                "'--firmware-version' holds 65 characters: it takes 1 to 64 characters of "
                "printable ASCII (space to ~)"},
           Case{{"--manifest", "m.json", "--target=a\x01", "c.krm"},
                "'--target' holds the byte 0x01 at character 2, which is not printable ASCII: it "
                "takes 1 to 64 characters of printable ASCII (space to ~)"},
           Case{{"--manifest", "m.json", "c.krm", "--target"},
                "'--target' needs a value: it takes 1 to 64 characters of printable ASCII (space "
                "to ~)"},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto r = Unpack(c.args);
    EXPECT_EQ(r.err, "Krmunpack: " + c.what + "\nTry 'Krmunpack --help'.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"c.krm"}));
}

TEST_F(KrmunpackRun, UnreadableContainerIsStatus2) {
  fs::create_directory(*this / "dir.krm");
  for (const auto& [name, reason] :
       {std::pair<std::string, std::string>{"nope.krm", "No such file or directory"},
        {"dir.krm", "not a regular file"},
        {"nope/c.krm", "No such file or directory"}}) {
    const auto r = Unpack({"--verify", name});
    EXPECT_EQ(r.err, "Krmunpack: " + name + ": cannot read: " + reason + "\n");
    EXPECT_EQ(r.status, 2);
  }
  // "--" ends the options: a container named like one.
  test::WriteFile(*this / "--info", EmptyContainer());
  const auto r = Unpack({"--verify", "--", "--info"});
  EXPECT_EQ(r.out, "--info" + kWellFormed);
  EXPECT_EQ(r.status, 0);
}

struct Damage {
  const char* name;
  Bytes container;
  std::string what;  // after "Krmunpack: c.krm: "
};

// Each damaged container and the one line that names what is wrong and where.
std::vector<Damage> DamagedContainers() {
  const Bytes& good = EmptyContainer();  // 98,562 bytes
  std::vector<Damage> cases;
  auto changed = [&good](std::size_t offset, std::uint8_t value) {
    Bytes c = good;
    c[offset] = value;
    return c;
  };
  cases.push_back({"empty file",
                   {},
                   "the file is 0 bytes long and ends at offset 0x0, inside the 256-byte header"});
  cases.push_back({"truncated header", Bytes(good.begin(), good.begin() + 100),
                   "the file is 100 bytes long and ends at offset 0x64, inside the 256-byte "
                   "header"});
  cases.push_back({"wrong magic", changed(4, 'X'),
                   "header byte at offset 0x04 is 0x58, expected 0x4B (the magic \"ORN KRM "
                   "V1.0\")"});
  cases.push_back({"magic's zero", changed(12, ' '),
                   "header byte at offset 0x0C is 0x20, expected 0x00 (a zero)"});
  cases.push_back(
      {"zeros", changed(31, 0x01), "header byte at offset 0x1F is 0x01, expected 0x00 (a zero)"});
  cases.push_back({"counting run", changed(0x80, 0x81),
                   "header byte at offset 0x80 is 0x81, expected 0x80 (the run 0x20 to 0xFF)"});
  cases.push_back({"counting run end", changed(0xFF, 0x00),
                   "header byte at offset 0xFF is 0x00, expected 0xFF (the run 0x20 to 0xFF)"});
  // Stream byte 300 starts at bit 2,400, a code boundary after 400 bytes of
  // 0xFF (6 bits each).
  for (std::uint8_t p = 0; p <= 4; ++p) {
    char what[128];
    std::snprintf(what, sizeof what,
                  "code stream: the bits 0x%02X at offset 0x22C bit 0 start no code (after 400 "
                  "of 131,072 bytes)",
                  p);
    cases.push_back({"dead pattern", changed(256 + 300, p), what});
  }
  // Cut 11 bytes short: the last boundary is at bit 786,358 of the stream,
  // and the two bits left there, 01, begin the code of 0xF.
  cases.push_back({"cut inside a code", Bytes(good.begin(), good.end() - 11),
                   "code stream ends inside a code at offset 0x180F6 bit 6 (after 131,057 of "
                   "131,072 bytes)"});
  // Cut 10 bytes short: one bit, 0, is left after the last whole code.
  cases.push_back({"cut at a code's end", Bytes(good.begin(), good.end() - 10),
                   "code stream ends at offset 0x180F7 bit 7, after 131,059 of 131,072 bytes"});
  Bytes longer = good;
  longer.push_back(0x00);
  cases.push_back(
      {"one extra byte", longer, "1 byte left over after the last code, from offset 0x18102"});
  Bytes muchLonger = good;
  muchLonger.resize(good.size() + 300000, 0x5A);  // more than any container
  cases.push_back({"far too long", muchLonger,
                   "300,000 bytes left over after the last code, from offset 0x18102"});
  // The last byte holds 5 code bits and 3 fill bits.
  cases.push_back({"fill bits",
                   changed(good.size() - 1, static_cast<std::uint8_t>(good.back() | 1)),
                   "code stream: fill bit 7 of the last byte, at offset 0x18101, is 1, expected "
                   "0"});
  // Bytes after it: the byte that holds the last code is not the last one.
  Bytes fillAndMore = cases.back().container;
  fillAndMore.push_back(0x00);
  cases.push_back({"fill bits, and a byte after", fillAndMore,
                   "code stream: fill bit 7 of the byte that holds the last code, at offset "
                   "0x18101, is 1, expected 0"});
  Bytes image = test::PackedImage({});
  image[kSumOffset] = 0x73;
  cases.push_back({"wrong sum byte", ReferenceContainer(image),
                   "signature sum byte at image offset 0xFFFE is 0x73, expected 0x72"});
  image = test::PackedImage({});
  image[kXorOffset] = 0xAB;
  cases.push_back({"wrong XOR byte", ReferenceContainer(image),
                   "signature XOR byte at image offset 0xFFFF is 0xAB, expected 0xAA"});
  image = test::PackedImage({});
  image[0xFFF3] = 0x00;
  cases.push_back({"wrong sample", ReferenceContainer(image),
                   "signature sample 3 at image offset 0xFFF3 is 0x00, expected 0xFF, the byte "
                   "at 0x03C0"});
  image = test::PackedImage({});
  image[0x0DC0] = 0x12;  // bank 0 changed after the block was stamped
  cases.push_back({"changed sampled byte", ReferenceContainer(image),
                   "signature sample 13 at image offset 0xFFFD is 0xFF, expected 0x12, the byte "
                   "at 0x0DC0"});
  return cases;
}

TEST_F(KrmunpackRun, DamagedContainersAreStatus1WithTheFaultAndItsPlace) {
  test::FailureLimit limit;
  for (const Damage& d : DamagedContainers()) {
    if (limit.Reached()) break;
    SCOPED_TRACE(d.name);
    test::WriteFile(*this / "c.krm", d.container);
    auto r = Unpack({"--verify", "c.krm"});
    EXPECT_EQ(r.err, "Krmunpack: c.krm: " + d.what + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    // Extraction refuses the same container and writes nothing.
    r = Unpack({"c.krm"});
    EXPECT_EQ(r.err, "Krmunpack: c.krm: " + d.what + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Files(), (std::vector<std::string>{"c.krm"}));
  }
}

// A source given where a container belongs: the fault line says what the file
// looks like, in every mode; JSON's fault and container_fault stay the
// container's fault alone. A file that looks like nothing of the kind, or a
// container damaged after its magic, gets no such words.
TEST_F(KrmunpackRun, ASourceGivenAsAContainerIsSaidToBeOne) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string fault;  // after "Krmunpack: FILE: "
    std::string hint;
    unsigned offset = 0;  // container_fault's
  };
  Bytes magicKept = EmptyContainer();
  magicKept[20] = 0x01;
  const std::string asSource = ", a source rather than a container: Krmpack packs it into one";
  for (const Case& c : {
           Case{"app.hex", test::AsBytes(":020000040800F2\r\n:0400000001020304F2\r\n"),
                "header byte at offset 0x00 is 0x3A, expected 0x4F (the magic \"ORN KRM V1.0\")",
                "; the file looks like Intel HEX text" + asSource},
           Case{"app.s19", test::AsBytes(test::SRecord('1', 0, {1, 2}) + "\r\n"),
                "header byte at offset 0x00 is 0x53, expected 0x4F (the magic \"ORN KRM V1.0\")",
                "; the file looks like Motorola S-record text" + asSource},
           Case{"app.elf",
                test::ElfFile({.segments = {{.address = 0x08000000, .data = Bytes(300, 7)}}}),
                "header byte at offset 0x00 is 0x7F, expected 0x4F (the magic \"ORN KRM V1.0\")",
                "; the file looks like an ELF file" + asSource},
           Case{"short.hex", test::AsBytes(":00000001FF\n"),
                "header byte at offset 0x00 is 0x3A, expected 0x4F (the magic \"ORN KRM V1.0\")",
                "; the file looks like Intel HEX text" + asSource},
           Case{"app.bin", test::RandomBytes(500, 9),
                "header byte at offset 0x00 is 0x7E, expected 0x4F (the magic \"ORN KRM V1.0\")",
                ""},
           Case{"damaged.krm", magicKept,
                "header byte at offset 0x14 is 0x01, expected 0x00 (a zero)", "", 20},
       }) {
    SCOPED_TRACE(c.name);
    test::WriteFile(*this / c.name, c.bytes);
    const std::string line = "Krmunpack: " + std::string(c.name) + ": " + c.fault + c.hint + "\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--info", c.name}, {"--verify", c.name}, {c.name}}) {
      SCOPED_TRACE(args[0]);
      const auto r = Unpack(args);
      EXPECT_EQ(r.err, line);
      EXPECT_EQ(r.status, 1);
    }
    const auto r = Unpack({"--verify", "--json", c.name});
    EXPECT_EQ(r.err, line);
    const Json j = Json::parse(r.out);
    EXPECT_EQ(j["fault"], std::string(c.name) + ": " + c.fault);
    EXPECT_EQ(j["container_fault"]["offset"], c.offset);
    fs::remove(*this / c.name);
  }
  EXPECT_TRUE(Files().empty());
}

// Without its sources, --verify can tell that a container is well formed,
// never that it holds the right firmware: it says so.
TEST_F(KrmunpackRun, VerifyWithoutSourcesSaysWhatItCanTell) {
  test::WriteFile(*this / "c.krm", EmptyContainer());
  const auto r = Unpack({"--verify", "c.krm"});
  EXPECT_EQ(r.out, "c.krm" + kWellFormed);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(KrmunpackRun, InfoShowsTheChecksAndWhereEachBankHoldsData) {
  // Bank 0: 0x0000-0x0BFF used (0x0400-0x07FF all 0x00), then a lone 0x12 at
  // 0x2000; bank 1: 0x10 bytes at 0x8000 and a byte that no source can set.
  Bytes bank0(0xC00, 0x00);
  for (std::size_t i = 0; i < 0x400; ++i) bank0[i] = static_cast<std::uint8_t>(i % 0xF0);
  bank0.resize(0x2001, 0xFF);
  bank0[0x2000] = 0x12;
  Bytes bank1(0x8010, 0xFF);
  std::fill(bank1.begin() + 0x8000, bank1.end(), 0x5A);
  Bytes image = test::PackedImage(bank0, bank1);
  image[kImageSize - 1] = 0x01;
  test::WriteFile(*this / "fw.krm", ReferenceContainer(image));
  const auto r = Unpack({"--info", "fw.krm"});
  EXPECT_EQ(r.out,
            "Container  fw.krm, 98,315 bytes\n"
            "Header     valid: \"ORN KRM V1.0\", zeros, 0x20 to 0xFF\n"
            "Stream     98,059 bytes, decoded to 131,072 bytes: 74.8% of the image (1.34:1)\n"
            "Signature  stored      C0 D0 E0 00 00 00 00 00 00 00 00 00 FF FF EE 5A\n"
            "           recomputed  C0 D0 E0 00 00 00 00 00 00 00 00 00 FF FF EE 5A  matches\n"
            "CRC-32     image B32D958C, bank 0 80179C20, bank 1 60A37DB0\n"
            "Bank 0     3,073 bytes other than 0xFF below the signature block, 2 ranges\n"
            "           0x0000-0x0BFF  3,072 bytes\n"
            "           0x2000-0x2000  1 byte\n"
            "           0x0000  ###.....+.......\n"
            "           0x4000  ................\n"
            "           0x8000  ................\n"
            "           0xC000  ................\n"
            "Bank 1     17 bytes other than 0xFF, 2 ranges\n"
            "           0x8000-0x800F  16 bytes\n"
            "           0xFFFF-0xFFFF  1 byte\n"
            "           0x0000  ................\n"
            "           0x4000  ................\n"
            "           0x8000  +...............\n"
            "           0xC000  ...............+\n"
            "           last byte 0xFFFF holds 0x01: no Krmpack source can set it\n"
            "Map        one cell per KiB: '.' erased, '+' partly used, '#' fully used\n"
            "Verdict    valid\n");
  // As extraction does, it warns of the byte that no source can set.
  EXPECT_EQ(r.err, LastByteWarning("fw.krm", "01"));
  EXPECT_EQ(r.status, 0);

  // A damaged container: --info says as much as it can, then fails.
  Bytes cut = EmptyContainer();
  cut.resize(cut.size() - 11);
  test::WriteFile(*this / "cut.krm", cut);
  const auto bad = Unpack({"--info", "cut.krm"});
  const std::string what =
      "code stream ends inside a code at offset 0x180F6 bit 6 (after 131,057 of 131,072 bytes)";
  EXPECT_EQ(bad.out,
            "Container  cut.krm, 98,551 bytes\n"
            "Header     valid: \"ORN KRM V1.0\", zeros, 0x20 to 0xFF\n"
            "Stream     invalid: " +
                what + "\nVerdict    invalid\n");
  EXPECT_EQ(bad.err, "Krmunpack: cut.krm: " + what + "\n");
  EXPECT_EQ(bad.status, 1);

  // A signature block that does not match: both blocks, the byte that
  // differs, and the banks, since the image itself decoded.
  Bytes image2 = test::PackedImage({});
  image2[kXorOffset] = 0xAB;
  test::WriteFile(*this / "sig.krm", ReferenceContainer(image2));
  const auto sig = Unpack({"--info", "sig.krm"});
  const std::string sigWhat = "signature XOR byte at image offset 0xFFFF is 0xAB, expected 0xAA";
  EXPECT_NE(sig.out.find("Signature  stored      FF FF FF FF FF FF FF FF FF FF FF FF FF FF 72 AB\n"
                         "           recomputed  FF FF FF FF FF FF FF FF FF FF FF FF FF FF 72 AA"
                         "  differs\n"
                         "           " +
                         sigWhat +
                         "\nCRC-32     image 854DD812, bank 0 3C800DA5, bank 1 DEAB7E4E"
                         "\nBank 0     erased below the signature block\n"
                         "Bank 1     erased\n"),
            std::string::npos)
      << sig.out;
  EXPECT_NE(sig.out.find("Verdict    invalid\n"), std::string::npos);
  EXPECT_EQ(sig.err, "Krmunpack: sig.krm: " + sigWhat + "\n");
  EXPECT_EQ(sig.status, 1);
}

TEST_F(KrmunpackRun, ExtractsBothBanksAndNeverOverwritesWithoutForce) {
  const Bytes bank0 = test::RandomBytes(5000, 31);
  Bytes bank1(0x100, 0x00);
  bank1.resize(0x300, 0xFF);  // erased bytes below the last used one stay
  bank1.push_back(0x42);
  test::WriteFile(*this / "fw.krm", PackedContainer(bank0, bank1));
  auto r = Unpack({"fw.krm"});
  EXPECT_EQ(r.out, "fw.bank0.bin: bank 0, 5,000 bytes\nfw.bank1.bin: bank 1, 769 bytes\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(*this / "fw.bank0.bin"), bank0);
  EXPECT_EQ(test::ReadFile(*this / "fw.bank1.bin"), bank1);

  // A second run finds the files and leaves them alone; no temporary file.
  test::WriteFile(*this / "fw.bank1.bin", {'m', 'i', 'n', 'e'});
  r = Unpack({"fw.krm"});
  EXPECT_EQ(r.err, "Krmunpack: fw.bank0.bin: exists; use --force to replace it\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 2);
  fs::remove(*this / "fw.bank0.bin");
  r = Unpack({"fw.krm"});
  EXPECT_EQ(r.err, "Krmunpack: fw.bank1.bin: exists; use --force to replace it\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Files(), (std::vector<std::string>{"fw.bank1.bin", "fw.krm"}));
  EXPECT_EQ(test::ReadFile(*this / "fw.bank1.bin"), (Bytes{'m', 'i', 'n', 'e'}));

  r = Unpack({"--force", "fw.krm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(*this / "fw.bank0.bin"), bank0);
  EXPECT_EQ(test::ReadFile(*this / "fw.bank1.bin"), bank1);
  EXPECT_EQ(Files(), (std::vector<std::string>{"fw.bank0.bin", "fw.bank1.bin", "fw.krm"}));

#ifndef _WIN32  // symbolic links need privileges on Windows
  // A dangling link counts as taken too.
  fs::remove(*this / "fw.bank0.bin");
  fs::create_symlink("nowhere", *this / "fw.bank0.bin");
  r = Unpack({"fw.krm"});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(fs::exists(*this / "nowhere"));
#endif
}

TEST_F(KrmunpackRun, ExtractsIntelHexWith16Or32ByteRecords) {
  Bytes bank0(0x22);
  for (std::size_t i = 0; i < bank0.size(); ++i) bank0[i] = static_cast<std::uint8_t>(i);
  bank0[0x10] = 0xFF;  // an erased byte below the last one is written out
  fs::create_directory(*this / "out");
  test::WriteFile(*this / "out" / "fw.img", PackedContainer(bank0));
  auto r = Unpack({"--hex", "out/fw.img"});
  EXPECT_EQ(r.out, "out/fw.h00: bank 0, 34 bytes\nout/fw.h01: bank 1, 0 bytes\n");
  EXPECT_EQ(r.status, 0);
  const std::string h00_16 =
      ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
      ":10001000FF1112131415161718191A1B1C1D1E1F79\r\n"
      ":0200200020219D\r\n"
      ":00000001FF\r\n";
  EXPECT_EQ(test::ReadFile(*this / "out" / "fw.h00"), test::AsBytes(h00_16));
  const std::string eof = ":00000001FF\r\n";
  EXPECT_EQ(test::ReadFile(*this / "out" / "fw.h01"), test::AsBytes(eof));

  r = Unpack({"--hex=32", "--force", "out/fw.img"});
  EXPECT_EQ(r.status, 0);
  const std::string h00_32 =
      ":20000000000102030405060708090A0B0C0D0E0FFF1112131415161718191A1B1C1D1E1F01\r\n"
      ":0200200020219D\r\n"
      ":00000001FF\r\n";
  EXPECT_EQ(test::ReadFile(*this / "out" / "fw.h00"), test::AsBytes(h00_32));
  EXPECT_EQ(test::ListDir(*this / "out"), (std::vector<std::string>{"fw.h00", "fw.h01", "fw.img"}));
}

// S-records leave out the records that hold 0xFF alone; with --base the
// records carry each bank's load address (S3 records, or Intel HEX's extended
// linear address record). Every bank file packs back, through Krmpack, into
// the container it came from.
TEST_F(KrmunpackRun, ExtractsSRecordsAndLoadAddresses) {
  Bytes bank0;
  for (std::uint8_t i = 0; i < 0x10; ++i) bank0.push_back(i);
  bank0.resize(0x20, 0xFF);  // a whole record's bytes erased
  for (std::uint8_t i = 0x20; i < 0x32; ++i) bank0.push_back(i);
  const Bytes bank1 = {0xAB};
  const Bytes container = PackedContainer(bank0, bank1);
  test::WriteFile(*this / "fw.krm", container);
  test::WriteFile(bin() / "fw.krm", container);
  struct Case {
    std::vector<std::string> args;
    std::string bank0Name;
    std::string bank1Name;
    std::string bank0Text;
    std::string bank1Text;
  };
  for (const Case& c : {
           Case{{"--srec"},
                "fw.bank0.srec",
                "fw.bank1.srec",
                "S0030000FC\r\n"
                "S1130000000102030405060708090A0B0C0D0E0F74\r\n"
                "S1130020202122232425262728292A2B2C2D2E2F54\r\n"
                "S1050030303169\r\n"
                "S5030003F9\r\n"
                "S9030000FC\r\n",
                "S0030000FC\r\nS1040000AB50\r\nS5030001FB\r\nS9030000FC\r\n"},
           Case{{"--srec=32", "--base", "0x08000000"},
                "fw.bank0.srec",
                "fw.bank1.srec",
                "S0030000FC\r\n"
                "S32508000000000102030405060708090A0B0C0D0E0FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF6A\r\n"
                "S31708000020202122232425262728292A2B2C2D2E2F3031E7\r\n"
                "S5030002FA\r\n"
                "S70500000000FA\r\n",
                "S0030000FC\r\nS30608000000AB46\r\nS5030001FB\r\nS70500000000FA\r\n"},
           Case{{"--hex", "--base=134217728"},
                "fw.h00",
                "fw.h01",
                ":020000040800F2\r\n"
                ":10000000000102030405060708090A0B0C0D0E0F78\r\n"
                ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0\r\n"
                ":10002000202122232425262728292A2B2C2D2E2F58\r\n"
                ":0200300030316D\r\n"
                ":00000001FF\r\n",
                ":020000040800F2\r\n:01000000AB54\r\n:00000001FF\r\n"},
       }) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.push_back("--force");
    args.push_back("fw.krm");
    const auto r = Unpack(args);
    EXPECT_EQ(r.out, c.bank0Name + ": bank 0, 50 bytes\n" + c.bank1Name + ": bank 1, 1 byte\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::ReadFile(*this / c.bank0Name), test::AsBytes(c.bank0Text));
    EXPECT_EQ(test::ReadFile(*this / c.bank1Name), test::AsBytes(c.bank1Text));
    // Krmpack takes them back by their names.
    for (const std::string& name : {c.bank0Name, c.bank1Name}) {
      test::WriteFile(bin() / name, test::ReadFile(*this / name));
    }
    const auto p = Pack({"again.krm", c.bank0Name, c.bank1Name});
    EXPECT_EQ(p.out, test::kKrmpackHead + "Create again.krm success.\n");
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(test::ReadFile(bin() / "again.krm"), container);
  }
  // An erased bank: no data record, and no byte for the bank packed back.
  test::WriteFile(*this / "empty.krm", PackedContainer({}));
  const auto r = Unpack({"--srec", "--base", "0xFFFF0000", "empty.krm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(*this / "empty.bank1.srec"),
            test::AsBytes("S0030000FC\r\nS5030000FC\r\nS70500000000FA\r\n"));
}

TEST_F(KrmunpackRun, WarnsWhenBank1HoldsALastByteNoSourceCanSet) {
  Bytes image = test::PackedImage({1, 2, 3});
  image[kImageSize - 1] = 0x12;
  test::WriteFile(*this / "odd.krm", ReferenceContainer(image));
  const auto r = Unpack({"odd.krm"});
  EXPECT_EQ(r.out, "odd.bank0.bin: bank 0, 3 bytes\nodd.bank1.bin: bank 1, 65,536 bytes\n");
  EXPECT_EQ(r.err, LastByteWarning("odd.krm", "12"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(*this / "odd.bank1.bin"),
            Bytes(image.begin() + kBank1Offset, image.end()));
}

// The bank files are put in place one after the other: a failure on the
// second leaves the first, but never a temporary file.
TEST_F(KrmunpackRun, OutputThatCannotBeWrittenIsStatus2AndLeavesNoTemporaryFile) {
  test::WriteFile(*this / "fw.krm", PackedContainer({1, 2, 3}));
  fs::create_directory(*this / "fw.bank1.bin");
  const auto r = Unpack({"--force", "fw.krm"});
  EXPECT_EQ(r.err, "Krmunpack: fw.bank1.bin: cannot write: Is a directory\n");
  EXPECT_EQ(r.status, 2);
  // Bank 0 went in place first and is taken back out: never half a pair.
  EXPECT_EQ(Files(), (std::vector<std::string>{"fw.bank1.bin", "fw.krm"}));
  EXPECT_TRUE(fs::is_empty(*this / "fw.bank1.bin"));
}

// Standard output full or closed (reason: the system's words for it).
// Extraction's result is its bank files: in place, they are status 0, and
// standard error says what became of their list. Where standard output holds
// the result, it is lost: status 2, after what standard error has to say
// anyway.
void KrmunpackRun::StandardOutputThatCannotBeWritten(test::StandardOutput output,
                                                     const std::string& reason) {
  const Bytes bank0 = {1, 2, 3};
  test::WriteFile(*this / "fw.krm", PackedContainer(bank0));
  test::WriteFile(*this / "a.bin", bank0);
  Bytes image = test::PackedImage(bank0);
  image[kImageSize - 1] = 0x12;
  test::WriteFile(*this / "odd.krm", ReferenceContainer(image));
  const std::string oddWarning = LastByteWarning("odd.krm", "12");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files = {};  // extraction: the bank files
    std::string before = "";              // what standard error says first
  };
  const std::vector<Case> cases = {
      {{"--force", "fw.krm"}, {"fw.bank0.bin", "fw.bank1.bin"}},
      {{"--hex", "--force", "odd.krm"}, {"odd.h00", "odd.h01"}, oddWarning},
      {{"--info", "fw.krm"}},
      {{"--info", "--json", "odd.krm"}, {}, oddWarning},
      {{"--verify", "fw.krm"}},
      {{"--verify", "fw.krm", "a.bin"}},
      {{"--verify", "--json", "fw.krm", "a.bin"}},
      {{"--compare", "fw.krm", "fw.krm"}},
      {{"--compare", "fw.krm", "odd.krm"}, {}, oddWarning},  // status 1 with its report
      {{"--compare", "--json", "fw.krm", "fw.krm"}},
      {{"--version"}},
  };
  for (const Case& c : cases) {
    std::string trace = reason + ":";
    for (const std::string& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    if (c.files.empty()) {
      const auto r = Unpack(c.args, output);
      EXPECT_EQ(r.err, c.before + "Krmunpack: standard output: " + reason + "\n");
      EXPECT_EQ(r.status, 2);
      continue;
    }
    // The bank files are those of a run whose standard output is read.
    ASSERT_EQ(Unpack(c.args).status, 0);
    std::vector<Bytes> written;
    for (const std::string& name : c.files) {
      written.push_back(test::ReadFile(*this / name));
      fs::remove(*this / name);
    }
    const auto r = Unpack(c.args, output);
    EXPECT_EQ(r.err, c.before + "Krmunpack: standard output: " + reason +
                         "; the bank files are in place\n");
    EXPECT_EQ(r.status, 0);
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(test::ReadFile(*this / c.files[i]), written[i]) << c.files[i];
      fs::remove(*this / c.files[i]);
    }
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.bin", "fw.krm", "odd.krm"}));
}

TEST_F(KrmunpackRun, StandardOutputClosed) {
  StandardOutputThatCannotBeWritten(test::StandardOutput::kClosed, "Bad file descriptor");
}

TEST_F(KrmunpackRun, StandardOutputFull) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows programs have no /dev/full to write to";
#else
  StandardOutputThatCannotBeWritten(test::StandardOutput::kFull, "No space left on device");
#endif
}

// "-" reads the container from standard input (a pipe here), in every mode
// that reads one: each reports what it reports of the same file, under the
// name "standard input" ("-" in JSON's "container", as named). A pipe has no
// length to look up: it is read to its end, also past a fault.
TEST_F(KrmunpackRun, StandardInputIsTheContainerNamedDash) {
  const Bytes bank0 = test::RandomBytes(5000, 7);
  Bytes image = test::PackedImage(bank0, {1, 2, 3});
  image[kImageSize - 1] = 0x12;  // a warning too
  const Bytes odd = ReferenceContainer(image);
  const Bytes& good = EmptyContainer();
  Bytes longer = good;
  longer.resize(good.size() + 300000, 0x5A);
  Bytes dead = good;
  dead[256 + 300] = 0x02;
  test::WriteFile(*this / "a.bin", bank0);
  struct Case {
    const char* name;
    Bytes container;
  };
  for (const Case& c : {Case{"valid, with a warning", odd}, Case{"empty", {}},
                        Case{"dead pattern", dead}, Case{"300,000 bytes left over", longer}}) {
    SCOPED_TRACE(c.name);
    test::WriteFile(*this / "c.krm", c.container);
    struct Mode {
      std::vector<std::string> options;
      std::vector<std::string> sources;
    };
    for (const Mode& mode :
         {Mode{{"--info"}, {}}, Mode{{"--info", "--json"}, {}}, Mode{{"--verify"}, {}},
          Mode{{"--verify", "--json"}, {}}, Mode{{"--verify"}, {"a.bin"}},
          Mode{{"--verify", "--json"}, {"a.bin"}}}) {
      const auto run = [this, &mode](const std::string& container, const Bytes* input) {
        std::vector<std::string> args = mode.options;
        args.push_back(container);
        args.insert(args.end(), mode.sources.begin(), mode.sources.end());
        return input != nullptr ? UnpackFrom(*input, args) : Unpack(args);
      };
      const auto file = run("c.krm", nullptr);
      const auto piped = run("-", &c.container);
      SCOPED_TRACE(mode.options.back() + (mode.sources.empty() ? "" : " with a source"));
      const auto named = [](std::string text) {
        text = Replaced(text, "\"container\": \"c.krm\"", "\"container\": \"-\"");
        return Replaced(text, "c.krm", "standard input");
      };
      EXPECT_EQ(piped.out, named(file.out));
      EXPECT_EQ(piped.err, named(file.err));
      EXPECT_EQ(piped.status, file.status);
      EXPECT_NE(file.out + file.err, "");
    }
  }

  // Extraction into a folder of its own, raw and Intel HEX: the files of the
  // same container as a file.
  test::WriteFile(*this / "c.krm", odd);
  fs::create_directory(*this / "out");
  auto r = UnpackFrom(odd, {"--output-dir", "out", "-"});
  EXPECT_EQ(r.out,
            "out/stdin.bank0.bin: bank 0, 5,000 bytes\n"
            "out/stdin.bank1.bin: bank 1, 65,536 bytes\n");
  EXPECT_EQ(r.err, LastByteWarning("standard input", "12"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(*this / "out" / "stdin.bank0.bin"), bank0);
  r = UnpackFrom(odd, {"--hex", "--output-dir=out/", "-"});
  EXPECT_EQ(r.out, "out/stdin.h00: bank 0, 5,000 bytes\nout/stdin.h01: bank 1, 65,536 bytes\n");
  ASSERT_EQ(Unpack({"--hex", "c.krm"}).status, 0);
  EXPECT_EQ(test::ReadFile(*this / "out" / "stdin.h00"), test::ReadFile(*this / "c.h00"));
  EXPECT_EQ(test::ReadFile(*this / "out" / "stdin.h01"), test::ReadFile(*this / "c.h01"));

  // --compare takes standard input for either container.
  r = UnpackFrom(good, {"--compare", "-", "c.krm"});
  EXPECT_EQ(r.out.rfind("standard input and c.krm differ: ", 0), 0u) << r.out;
  EXPECT_EQ(r.status, 1);
  r = UnpackFrom(odd, {"--compare", "c.krm", "-"});
  EXPECT_EQ(r.out, "c.krm and standard input hold the same image\n");
  EXPECT_EQ(r.status, 0);
}

// --output-dir: the bank files in that folder, named after the container
// without its folder; the folder must be there.
TEST_F(KrmunpackRun, OutputDirHoldsTheBankFiles) {
  fs::create_directories(*this / "in");
  fs::create_directories(*this / "out");
  const Bytes bank0 = {1, 2, 3};
  test::WriteFile(*this / "in" / "fw.v2.krm", PackedContainer(bank0));
  auto r = Unpack({"--output-dir", "out", "in/fw.v2.krm"});
  EXPECT_EQ(r.out, "out/fw.v2.bank0.bin: bank 0, 3 bytes\nout/fw.v2.bank1.bin: bank 1, 0 bytes\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(*this / "out" / "fw.v2.bank0.bin"), bank0);
  EXPECT_EQ(test::ListDir(*this / "in"), (std::vector<std::string>{"fw.v2.krm"}));
  // As beside the container: an existing file stays without --force.
  r = Unpack({"--output-dir=out/", "in/fw.v2.krm"});
  EXPECT_EQ(r.err, "Krmunpack: out/fw.v2.bank0.bin: exists; use --force to replace it\n");
  EXPECT_EQ(r.status, 2);
  r = Unpack({"--hex", "--output-dir", "nope", "in/fw.v2.krm"});
  EXPECT_EQ(r.err, "Krmunpack: nope/fw.v2.h00: cannot write: No such file or directory\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(Files(), (std::vector<std::string>{"in", "out"}));
}

// Krmpack, then Krmunpack (raw, and Intel HEX), then Krmpack again: the same
// container, for sources of every shape and for the bundled example.
TEST_F(KrmunpackRun, ExtractedBanksRepackThroughKrmpackToTheSameContainer) {
  struct Case {
    const char* name;
    std::vector<std::string> sources;  // given to Krmpack, from bin/
  };
  Bytes full(65536);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = static_cast<std::uint8_t>(i);
  Bytes gaps(40000, 0xFF);  // erased runs between data
  for (std::size_t i = 0; i < gaps.size(); i += 3000) gaps[i] = static_cast<std::uint8_t>(i);
  test::WriteFile(bin() / "empty.bin", {});
  test::WriteFile(bin() / "small.bin", test::RandomBytes(3000, 41));
  test::WriteFile(bin() / "long.bin", test::RandomBytes(70000, 42));
  test::WriteFile(bin() / "zeros.bin", Bytes(65536, 0x00));
  test::WriteFile(bin() / "full.bin", full);
  test::WriteFile(bin() / "gaps.bin", gaps);
  for (const char* name : {"example.h00", "example.h01"}) {
    fs::copy_file(fs::path(KRM_EXAMPLES_DIR) / name, bin() / name);
  }
  for (const Case& c : {
           Case{"empty", {"empty.bin"}},
           Case{"one source", {"small.bin"}},
           Case{"two sources", {"long.bin", "zeros.bin"}},
           Case{"full banks", {"full.bin", "full.bin"}},
           Case{"erased gaps", {"gaps.bin", "gaps.bin"}},
           Case{"bundled example", {"example.h00", "example.h01"}},
       }) {
    std::vector<std::string> args = {"first.krm"};
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    auto r = Pack(args);
    ASSERT_EQ(r.status, 0) << c.name << r.out;
    const Bytes first = test::ReadFile(bin() / "first.krm");
    for (const auto& [option, bank0, bank1] : {std::tuple<std::string, std::string, std::string>{
                                                   "--", "first.bank0.bin", "first.bank1.bin"},
                                               {"--hex", "first.h00", "first.h01"},
                                               {"--hex=32", "first.h00", "first.h01"}}) {
      SCOPED_TRACE(std::string(c.name) + " " + option);
      r = Unpack({"--force", option, "../bin/first.krm"});
      ASSERT_EQ(r.status, 0) << r.err;
      r = Pack({"again.krm", bank0, bank1});
      ASSERT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(test::ReadFile(bin() / "again.krm"), first);
    }
  }
}

}  // namespace
}  // namespace krm
