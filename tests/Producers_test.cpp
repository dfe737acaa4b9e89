// Intel HEX written by tools nobody here wrote: binutils' objcopy, srecord's
// srec_cat and Python's intelhex. Every file must load into exactly the bank
// that the producer's own conversion to binary gives (0x00 in gaps below the
// loaded count, 0xFF above), and so pack into the same container as that
// binary packed raw. A missing producer fails the test: tools/test.sh installs
// them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/Container.h"
#include "hex/Hextobin.h"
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
};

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

}  // namespace
}  // namespace krm
