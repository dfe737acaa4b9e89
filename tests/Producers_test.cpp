// Sources written by tools nobody here wrote: binutils' objcopy, srecord's
// srec_cat, Python's intelhex and the Cortex-M0+ cross compiler. Every Intel
// HEX file must load into exactly the bank that the producer's own conversion
// to binary gives (0x00 in gaps below the loaded count, 0xFF above), and so
// pack into the same container as that binary packed raw; S-records and ELF
// files into the bytes their producers wrote, gaps erased. What Krmpack's
// messages tell users to run is run here too. A missing producer fails the
// test: tools/test.sh installs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <tuple>

#include "common/Container.h"
#include "hex/Hextobin.h"
#include "tests/Failures.h"
#include "tests/TestSupport.h"
#include "tests/ToolRun.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The first executable of that name on PATH, then in /usr/bin.
fs::path FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

class Producers : public test::ToolRun {
 protected:
  // Runs a producer in bin(); the test fails when it is missing or fails.
  void Produce(const std::string& name, const std::vector<std::string>& args) {
    const fs::path tool = name == "python3" && fs::exists("/usr/bin/python3")
                              ? fs::path("/usr/bin/python3")  // where Debian's intelhex lives
                              : FindTool(name);
    ASSERT_FALSE(tool.empty()) << "producer not installed: " << name;
    const auto r = test::RunProcess(tool, args, bin());
    ASSERT_EQ(r.status, 0) << tool << ": " << r.err << r.out;
  }
  void Objcopy(const std::vector<std::string>& args) { Produce("objcopy", args); }
  void SrecCat(const std::vector<std::string>& args) { Produce("srec_cat", args); }

  // hexName must load into the bank that binName (the producer's conversion,
  // from address 0) gives, and the two must pack into identical containers.
  void ExpectSameBank(const std::string& hexName, const std::string& binName,
                      std::int32_t wantCount) {
    const Bytes producer = test::ReadFile(bin() / binName);
    Bytes want(kBankSize, 0xFF);
    const auto n = std::min<std::size_t>(producer.size(), kMaxLoad);
    std::copy_n(producer.begin(), n, want.begin());
    EXPECT_EQ(static_cast<std::int32_t>(n), wantCount);  // the producer put the data there

    Bytes bank(kBankSize, 0xFF);
    const SourceLoad load = LoadSource((bin() / hexName).string(), bank.data());
    ASSERT_TRUE(load.Loaded()) << hexName << " line " << load.error.line << ": "
                               << load.error.reason;
    EXPECT_EQ(load.loadedCount, wantCount);
    EXPECT_TRUE(bank == want) << hexName << " does not load as " << binName;

    const auto h = Pack({"hex.krm", hexName});
    const auto b = Pack({"bin.krm", binName});
    ASSERT_EQ(h.status, 0) << h.out;
    ASSERT_EQ(b.status, 0) << b.out;
    EXPECT_TRUE(test::ReadFile(bin() / "hex.krm") == test::ReadFile(bin() / "bin.krm"));
  }

  std::string Text(const std::string& name) {
    const Bytes b = test::ReadFile(bin() / name);
    return std::string(b.begin(), b.end());
  }

  // The bank that the source in bin() loads into, erased first.
  Bytes Bank(const std::string& name) {
    Bytes bank(kBankSize, 0xFF);
    const SourceLoad load = LoadSource((bin() / name).string(), bank.data());
    EXPECT_TRUE(load.Loaded()) << name << " line " << load.error.line;
    return bank;
  }

  // A command of words split at blanks, as a message shows it, run in bin().
  void RunCommand(const std::string& command) {
    std::istringstream words(command);
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    ASSERT_FALSE(args.empty());
    const std::string tool = args.front();
    args.erase(args.begin());
    Produce(tool, args);
  }

  // Builds name.elf in bin() from C and a linker script with the Cortex-M0+
  // cross compiler.
  void CrossCompile(const std::string& name, const std::string& c, const std::string& script) {
    test::WriteText(bin() / (name + ".c"), c);
    test::WriteText(bin() / (name + ".ld"), script);
    Produce("arm-none-eabi-gcc",
            {"-mcpu=cortex-m0plus", "-mthumb", "-Os", "-nostdlib", "-ffreestanding", "-T",
             name + ".ld", name + ".c", "-o", name + ".elf"});
  }
};

// A firmware's C: a vector table, code, constants, initialised data and
// zeroed data.
const std::string kFirmwareC =
    "const char table[64] = \"krmpack table of constants, stored in flash after the code\";\n"
    "int counter = 42;\n"
    "char buffer[256];\n"
    "int data_words[8] = {1, 2, 3, 4, 5, 6, 7, 8};\n"
    "int main(void) { buffer[counter] = table[counter]; return data_words[3] + counter; }\n"
    "void Reset_Handler(void) { main(); for (;;); }\n"
    "__attribute__((section(\".vectors\"))) void (*const vectors[])(void) = {\n"
    "    (void (*)(void))0x20001000, Reset_Handler};\n";

// Flash at 0x08000000, RAM at 0x20000000: .rodata aligned to 256 bytes after
// the code (a gap between them), .data run from RAM and loaded from flash
// after .rodata (its load address is not its address), .bss in RAM. extra:
// more output sections.
std::string LinkerScript(const std::string& extra = "") {
  return "MEMORY { FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 128K\n"
         "         RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 8K }\n"
         "ENTRY(Reset_Handler)\n"
         "SECTIONS {\n"
         "  .text : { KEEP(*(.vectors)) *(.text*) } > FLASH\n"
         "  .rodata : ALIGN(256) { *(.rodata*) } > FLASH\n"
         "  .data : { *(.data*) } > RAM AT > FLASH\n"
         "  .bss : { *(.bss*) *(COMMON) } > RAM\n" +
         extra + "}\n";
}

TEST_F(Producers, ObjcopyFromBinaryInput) {
  struct Case {
    std::size_t size;
    std::int32_t count;
  };
  // 65,536 bytes reach the bank's last byte, which is dropped.
  for (const Case& c : {Case{1, 1}, Case{1000, 1000}, Case{65535, 65535}, Case{65536, 65535}}) {
    SCOPED_TRACE(c.size);
    test::WriteFile(bin() / "in.bin",
                    test::RandomBytes(c.size, static_cast<std::uint32_t>(c.size)));
    Objcopy({"-I", "binary", "-O", "ihex", "in.bin", "fw.hex"});
    Objcopy({"-I", "ihex", "-O", "binary", "fw.hex", "back.bin"});
    ASSERT_EQ(test::ReadFile(bin() / "back.bin"), test::ReadFile(bin() / "in.bin"));
    ExpectSameBank("fw.hex", "back.bin", c.count);
  }
}

// A small program with an entry point, linked at address 0 with its data
// further up, so the file carries a gap and a start address record.
TEST_F(Producers, ObjcopyFromAnElfWithAnEntryPoint) {
  test::WriteFile(bin() / "blob.bin", test::RandomBytes(3000, 3));
  test::WriteText(bin() / "prog.s",
                  ".section .text\n.globl _start\n_start:\n  .incbin \"blob.bin\"\n  nop\n"
                  ".section .data\n  .ascii \"krmpack data\"\n  .fill 700, 1, 0x5a\n");
  Produce("as", {"-o", "prog.o", "prog.s"});
  struct Case {
    const char* entry;
    const char* record;  // the start record the entry point gives
  };
  for (const Case& c :
       {Case{"0x1234", ":0400000300001234"}, Case{"0x08001234", ":0400000508001234"}}) {
    SCOPED_TRACE(c.entry);
    Produce(FindTool("ld"),
            {"-N", "-Ttext=0x0", "-Tdata=0x6000", "-e", c.entry, "-o", "prog.elf", "prog.o"});
    Objcopy({"-O", "ihex", "prog.elf", "prog.h00"});
    EXPECT_NE(Text("prog.h00").find(c.record), std::string::npos) << Text("prog.h00");
    Objcopy({"-I", "ihex", "-O", "binary", "prog.h00", "prog.bin"});
    ExpectSameBank("prog.h00", "prog.bin", 0x6000 + 12 + 700);
  }
}

TEST_F(Producers, SrecCatWithEveryRecordSize) {
  test::WriteFile(bin() / "a.bin", test::RandomBytes(5000, 4));
  test::WriteFile(bin() / "b.bin", test::RandomBytes(777, 5));
  for (const int size : {1, 2, 16, 32, 123, 128, 254, 255}) {
    SCOPED_TRACE(size);
    // Two blocks with a gap between them and below them, and a start address.
    SrecCat({"a.bin", "-binary", "-offset", "0x100", "b.bin", "-binary", "-offset", "0xF000",
             "-execution-start-address=0x1234", "-o", "fw.h01", "-intel",
             "-obs=" + std::to_string(size)});
    const std::string text = Text("fw.h01");
    EXPECT_EQ(text.substr(0, 16), ":020000040000FA\n");
    char head[8];
    std::snprintf(head, sizeof head, "\n:%02X", size);
    EXPECT_NE(text.find(head), std::string::npos) << "no record of " << size << " bytes";
    SrecCat({"fw.h01", "-intel", "-o", "fw.bin", "-binary"});
    ExpectSameBank("fw.h01", "fw.bin", 0xF000 + 777);
  }
}

TEST_F(Producers, PythonIntelhexWithGapsAndCrLf) {
  const fs::path python =
      fs::exists("/usr/bin/python3") ? fs::path("/usr/bin/python3") : FindTool("python3");
  Produce(python,
          {"-c",
           "from intelhex import IntelHex\n"
           "import random\n"
           "random.seed(6)\n"
           "ih = IntelHex()\n"
           "for base, n in ((0x10, 300), (0x4000, 4096), (0xFFF0, 16)):\n"
           "    for i in range(n): ih[base + i] = random.randrange(256)\n"
           "ih.start_addr = {'EIP': 0x08000101}\n"
           "ih.write_hex_file('py.hex', write_start_addr=True, eolstyle='CRLF', byte_count=64)\n"
           "ih.padding = 0x00\n"
           "ih.tobinfile('py.bin', start=0)\n"});
  const std::string text = Text("py.hex");
  EXPECT_NE(text.find(":0400000508000101ED\r\n"), std::string::npos);
  // The data reaches 0xFFFF, whose byte is dropped.
  ExpectSameBank("py.hex", "py.bin", 0xFFFF);
}

// The cross compiler's firmware, with code, constants after a gap, and
// .data's load image after them (run from RAM, loaded from flash), and what
// objcopy and srec_cat make of it: S-records of every address length and
// their Intel HEX load the same firmware bytes where its sections put them;
// in the gaps S-records leave the bank erased and Intel HEX has 0x00, and the
// ELF file the bytes of its segments (the linker's 0x00 between sections).
TEST_F(Producers, ACrossCompiledElfAndItsConversionsLoadOneFirmware) {
  CrossCompile("app", kFirmwareC, LinkerScript());
  const auto readelf =
      test::RunProcess(FindTool("arm-none-eabi-readelf"), {"-lW", "app.elf"}, bin());
  ASSERT_EQ(readelf.status, 0) << readelf.err;
  // Two loadable segments at least, .data's at its RAM address, loaded from
  // flash.
  EXPECT_TRUE(
      std::regex_search(readelf.out, std::regex("LOAD +0x[0-9a-f]+ 0x20000000 0x0800[0-9a-f]{4} ")))
      << readelf.out;
  const std::regex load("\\bLOAD\\b");
  EXPECT_GE(std::distance(std::sregex_iterator(readelf.out.begin(), readelf.out.end(), load),
                          std::sregex_iterator()),
            2)
      << readelf.out;
  Produce("arm-none-eabi-objcopy", {"-O", "srec", "app.elf", "app.srec"});
  Produce("arm-none-eabi-objcopy", {"-O", "ihex", "app.elf", "app.hex"});
  // S19 and S28 hold 16- and 24-bit addresses: the firmware moved to 0.
  SrecCat(
      {"app.srec", "-offset", "-0x08000000", "-o", "app.s19", "-Motorola", "-address-length=2"});
  SrecCat(
      {"app.srec", "-offset", "-0x08000000", "-o", "app.s28", "-Motorola", "-address-length=3"});
  SrecCat({"app.srec", "-o", "app.s37", "-Motorola", "-address-length=4"});
  for (const auto& [name, type] : {std::pair<const char*, const char*>{"app.s19", "\nS1"},
                                   {"app.s28", "\nS2"},
                                   {"app.s37", "\nS3"}}) {
    EXPECT_NE(Text(name).find(type), std::string::npos) << name;
  }
  // Where the sections put bytes, as objcopy reads the S-records back: filled
  // with 0x00 and with 0xFF, the two binaries differ in the gaps alone.
  Objcopy({"-I", "srec", "-O", "binary", "--gap-fill", "0x00", "app.srec", "zeros.bin"});
  Objcopy({"-I", "srec", "-O", "binary", "--gap-fill", "0xFF", "app.srec", "erased.bin"});
  const Bytes zeros = test::ReadFile(bin() / "zeros.bin");
  const Bytes erased = test::ReadFile(bin() / "erased.bin");
  ASSERT_EQ(zeros.size(), erased.size());
  ASSERT_GT(
      std::count(erased.begin(), erased.end(), 0xFF) - std::count(zeros.begin(), zeros.end(), 0xFF),
      100)
      << "no gap between the sections";
  const auto bankOf = [](const Bytes& bytes) {
    Bytes bank(kBankSize, 0xFF);
    std::copy(bytes.begin(), bytes.end(), bank.begin());
    return bank;
  };
  for (const char* name : {"app.srec", "app.s19", "app.s28", "app.s37"}) {
    EXPECT_TRUE(test::SameBytes(Bank(name), bankOf(erased))) << name;
  }
  EXPECT_TRUE(test::SameBytes(Bank("app.hex"), bankOf(zeros)));
  // The gaps lie inside the code's segment, whose bytes the linker fills
  // with 0x00.
  EXPECT_TRUE(test::SameBytes(Bank("app.elf"), bankOf(zeros)));

  // And each packs into the container of its image.
  for (const auto& [name, image] : {std::pair<const char*, const Bytes*>{"app.srec", &erased},
                                    {"app.s19", &erased},
                                    {"app.s28", &erased},
                                    {"app.s37", &erased},
                                    {"app.hex", &zeros},
                                    {"app.elf", &zeros}}) {
    SCOPED_TRACE(name);
    const auto r = Pack({"app.krm", name});
    EXPECT_EQ(r.out, test::kKrmpackHead + "Create app.krm success.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(test::SameBytes(test::ReadFile(bin() / "app.krm"),
                                test::ReferenceContainer(test::PackedImage(*image))));
  }
}

// Krmunpack --hex and --srec with --base: a programmer reading the files (as
// objdump and objcopy do) finds each bank at the load address, and Krmpack
// packs the two files back into the container they came from.
TEST_F(Producers, BankFilesFromALoadAddressReadBackThere) {
  CrossCompile("app", kFirmwareC, LinkerScript());
  Produce("arm-none-eabi-objcopy", {"-O", "srec", "app.elf", "app.srec"});
  SrecCat({"app.srec", "-offset", "0x100", "-o", "second.s37", "-Motorola", "-address-length=4"});
  ASSERT_EQ(Pack({"fw.krm", "app.elf", "second.s37"}).status, 0);
  const Bytes container = test::ReadFile(bin() / "fw.krm");
  test::WriteFile(*this / "fw.krm", container);
  const Bytes bank0 = Bank("app.elf");
  const Bytes bank1 = Bank("second.s37");
  for (const auto& [option, names, format] :
       {std::tuple<const char*, std::pair<const char*, const char*>, const char*>{
            "--hex", {"fw.h00", "fw.h01"}, "ihex"},
        {"--srec", {"fw.bank0.srec", "fw.bank1.srec"}, "srec"}}) {
    SCOPED_TRACE(option);
    const auto u = Unpack({option, "--base", "0x08000000", "--force", "fw.krm"});
    ASSERT_EQ(u.status, 0) << u.err;
    for (const auto& [name, bank] :
         {std::pair<const char*, const Bytes*>{names.first, &bank0}, {names.second, &bank1}}) {
      SCOPED_TRACE(name);
      test::WriteFile(bin() / name, test::ReadFile(*this / name));
      const auto objdump = test::RunProcess(FindTool("objdump"), {"-h", "-b", format, name}, bin());
      ASSERT_EQ(objdump.status, 0) << objdump.err;
      // The lowest section is at the bank's first byte for Intel HEX, which
      // writes every byte; S-records begin with the first record of 16 bytes
      // that are not all 0xFF.
      const auto used = static_cast<std::size_t>(
          std::find_if(bank->begin(), bank->end(), [](std::uint8_t b) { return b != 0xFF; }) -
          bank->begin());
      const std::size_t first = std::string(format) == "ihex" ? 0 : used / 16 * 16;
      char address[16];
      std::snprintf(address, sizeof address, "%08zx", 0x08000000 + first);
      EXPECT_TRUE(std::regex_search(
          objdump.out, std::regex(std::string(" 0 \\.sec1 +[0-9a-f]+ +") + address + " ")))
          << objdump.out;
      Objcopy({"-I", format, "-O", "binary", "--gap-fill", "0xFF", name, "back.bin"});
      const Bytes back = test::ReadFile(bin() / "back.bin");
      ASSERT_LE(first + back.size(), kBankSize);
      EXPECT_TRUE(
          std::equal(back.begin(), back.end(), bank->begin() + static_cast<std::ptrdiff_t>(first)));
    }
    const auto p = Pack({"again.krm", names.first, names.second});
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_EQ(p.err, "");
    EXPECT_TRUE(test::SameBytes(test::ReadFile(bin() / "again.krm"), container));
  }
}

// Firmware in two 64 KiB windows that two banks hold, as Intel HEX, as
// S-records and as an ELF file: Krmpack's error says how to split it, and
// running what it says gives the container of both windows, each byte where
// it belongs, the gaps erased, nothing under the signature block.
TEST_F(Producers, FirmwareInTwoWindowsIsSplitAsTheErrorSays) {
  const Bytes low = test::RandomBytes(0xC000, 51);
  const Bytes high = test::RandomBytes(0x2000, 52);
  test::WriteFile(bin() / "low.bin", low);
  test::WriteFile(bin() / "high.bin", high);
  const std::vector<std::string> both = {"low.bin",  "-binary", "-offset", "0x08000000",
                                         "high.bin", "-binary", "-offset", "0x08010000"};
  std::vector<std::string> toHex = both;
  toHex.insert(toHex.end(), {"-o", "fw.hex", "-intel"});
  SrecCat(toHex);
  std::vector<std::string> toSrec = both;
  toSrec.insert(toSrec.end(), {"-o", "fw.srec"});
  SrecCat(toSrec);
  CrossCompile("two",
               "__attribute__((section(\".upper\"), used)) const char upper[300] = "
               "\"the second window's table\";\n" +
                   kFirmwareC,
               LinkerScript("  .upper 0x08010000 : { KEEP(*(.upper)) } > FLASH\n"));
  // The ELF file's two windows as its toolchain writes them out.
  Produce("arm-none-eabi-objcopy",
          {"-O", "binary", "--gap-fill", "0xFF", "-R", ".upper", "two.elf", "two-low.bin"});
  Produce("arm-none-eabi-objcopy", {"-O", "binary", "-j", ".upper", "two.elf", "two-high.bin"});

  const std::regex hint(
      "and a bank holds one: give each window its own source, e\\.g\\. (objcopy [^,]+, then )?(.+) "
      "for bank 0 and (.+) for bank 1 \\(S-records keep the gaps erased\\), and pack the "
      "two\\.\n$");
  struct Case {
    std::string source;
    std::string stem;
    Bytes bank0;
    Bytes bank1;
  };
  for (const Case& c : {Case{"fw.hex", "fw", low, high}, Case{"fw.srec", "fw", low, high},
                        Case{"two.elf", "two", test::ReadFile(bin() / "two-low.bin"),
                             test::ReadFile(bin() / "two-high.bin")}}) {
    SCOPED_TRACE(c.source);
    const auto r = Pack({"fw.krm", c.source});
    ASSERT_EQ(r.status, 1);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, hint)) << r.out;
    if (m[1].matched) RunCommand(m[1].str().substr(0, m[1].str().size() - 7));  // ", then "
    RunCommand(m[2]);
    RunCommand(m[3]);
    const auto p = Pack({"fw.krm", c.stem + ".bank0.srec", c.stem + ".bank1.srec"});
    EXPECT_EQ(p.out, test::kKrmpackHead + "Create fw.krm success.\n");
    EXPECT_EQ(p.err, "");
    EXPECT_TRUE(test::SameBytes(test::ReadFile(bin() / "fw.krm"),
                                test::ReferenceContainer(test::PackedImage(c.bank0, c.bank1))));
  }
}

// Firmware that two banks cannot hold is told why, with no commands to run:
// 200 KiB spans four windows; 100 KiB fills its first window to the end,
// where bank 0 holds the signature block.
TEST_F(Producers, FirmwareThatDoesNotFitIsToldWhy) {
  struct Case {
    std::size_t size;
    std::string why;  // after the span
  };
  for (const Case& c : {
           Case{200 * 1024,
                "4 windows of 64 KiB, 0x08000000-0x08031FFF, and a container holds two, one in "
                "each bank: the firmware does not fit in one container.\n"},
           Case{100 * 1024,
                "2 windows of 64 KiB, 0x08000000-0x08018FFF, and the first one's data reaches "
                "0x0800FFFF, into its last 16 bytes (0xFFF0-0xFFFF), which bank 0 gives the "
                "signature block: the firmware does not fit in one container unless its first "
                "window's part is linked below 0x0800FFF0.\n"},
       }) {
    SCOPED_TRACE(c.size);
    test::WriteFile(bin() / "big.bin", test::RandomBytes(c.size, 53));
    SrecCat({"big.bin", "-binary", "-offset", "0x08000000", "-o", "big.hex", "-intel"});
    test::WriteFile(bin() / "big.krm", {'o', 'l', 'd'});
    const auto r = Pack({"big.krm", "big.hex"});
    EXPECT_EQ(r.status, 1);
    // srec_cat's records of 32 bytes after its 04 record: the second window's
    // first at line 2051.
    EXPECT_EQ(r.out, test::kKrmpackHead +
                         "Error : 005.\nbig.hex line 2051: data under upper address 08010000, "
                         "expected 08000000 as for the first data record (line 2); the file's "
                         "data spans " +
                         c.why);
    EXPECT_EQ(test::ReadFile(bin() / "big.krm"), (Bytes{'o', 'l', 'd'}));
  }
}

// 1 KiB of code and 16 bytes of configuration 60 KiB above it, as Intel HEX:
// the gap is packed as 0x00, with a warning (an error under --strict, which
// writes nothing); packed as the S-records the warning suggests, the gap
// stays erased and nothing is said.
TEST_F(Producers, ZerosForAnIntelHexGapAreWarnedOfAndTheHintKeepsItErased) {
  const Bytes code = test::RandomBytes(1024, 54);
  const Bytes config = test::RandomBytes(16, 55);
  test::WriteFile(bin() / "code.bin", code);
  test::WriteFile(bin() / "config.bin", config);
  SrecCat({"code.bin", "-binary", "-offset", "0x08000000", "config.bin", "-binary", "-offset",
           "0x0800F000", "-o", "fw.hex", "-intel"});
  const std::string warning =
      "fw.hex leaves 60,416 bytes below its highest record that no record wrote, and Intel HEX "
      "has them packed into bank 0 as 0x00 (the largest gap 0x08000400-0x0800EFFF, 60,416 "
      "bytes); to keep them erased (0xFF), pack the firmware as S-records (srec_cat fw.hex -intel "
      "-o fw.srec) or from its ELF file\n";
  Bytes zeroFilled = code;
  zeroFilled.resize(0xF000, 0x00);
  zeroFilled.insert(zeroFilled.end(), config.begin(), config.end());
  auto r = Pack({"fw.krm", "fw.hex"});
  EXPECT_EQ(r.out, test::kKrmpackHead + "Create fw.krm success.\n");
  EXPECT_EQ(r.err, "Krmpack: warning: " + warning);
  EXPECT_EQ(r.status, 0);
  const Bytes packed = test::ReadFile(bin() / "fw.krm");
  EXPECT_TRUE(test::SameBytes(packed, test::ReferenceContainer(test::PackedImage(zeroFilled))));
  r = Pack({"--strict", "fw.krm", "fw.hex"});
  EXPECT_EQ(r.out, test::kKrmpackHead +
                       "Error : 007.\nfw.krm was not written: 1 warning, which is an error under "
                       "--strict (on standard error)\n");
  EXPECT_EQ(r.err, "Krmpack: error (--strict): " + warning);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::ReadFile(bin() / "fw.krm"), packed);

  RunCommand("srec_cat fw.hex -intel -o fw.srec");
  r = Pack({"--strict", "fw.krm", "fw.srec"});
  EXPECT_EQ(r.out, test::kKrmpackHead + "Create fw.krm success.\n");
  EXPECT_EQ(r.err, "");
  Bytes erased = code;
  erased.resize(0xF000, 0xFF);
  erased.insert(erased.end(), config.begin(), config.end());
  EXPECT_TRUE(test::SameBytes(test::ReadFile(bin() / "fw.krm"),
                              test::ReferenceContainer(test::PackedImage(erased))));
}

}  // namespace
}  // namespace krm
