// Krmpack as its own process: exact standard output, exit status and files.
// Each test runs a copy of the executable from a scratch directory's bin/, with
// another folder as the working directory, since names resolve against the
// executable's directory and never against the working directory.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <functional>

#include "driver/Container.h"
#include "hex/Hextobin.h"
#include "tests/RoundTripCheck.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const std::string& kHead = test::kKrmpackHead;
const std::string kUsage = kHead + "Error : 001.\nKrmpack ObjectFile SoueceFile1 SourceFile2\n";
// The executable's file name, as copied into each test's bin/.
const std::string kExe = fs::path(KRMPACK_EXE).filename().string();

// Standard output is a text stream: on Windows every line feed arrives as CR LF.
std::string Stdout(const std::string& text) {
  return test::TextModeBytes(text);
}
// So is standard error, where the warnings go.
std::string Stderr(const std::string& text) {
  return test::TextModeBytes(text);
}
const std::string kWarning = "Krmpack: warning: ";

class KrmpackRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(bin());
    fs::create_directory(cwd());
    fs::copy_file(KRMPACK_EXE, bin() / kExe);
  }
  fs::path bin() const { return dir_ / "bin"; }
  fs::path cwd() const { return dir_ / "elsewhere"; }
  test::ProcessResult Run(const std::vector<std::string>& args) {
    return test::RunProcess(bin() / kExe, args, cwd());
  }
  // The container that packing these bank contents must give. Every one of
  // them also has to round-trip through Krmunpack's extraction.
  static Bytes Expected(const Bytes& s1, const Bytes& s2 = {}) {
    const Bytes image = test::PackedImage(s1, s2);
    const Bytes c = test::ReferenceContainer(image);
    test::ExpectRoundTrip(c, image);
    return c;
  }
  test::TempDir dir_;
};

TEST_F(KrmpackRun, TooFewArgumentsIsError001WithStatus2) {
  test::WriteFile(bin() / "out.krm", {'o', 'l', 'd'});
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"out.krm"}}) {
    const auto r = Run(args);
    EXPECT_EQ(r.out, Stdout(kUsage));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_EQ(test::ReadFile(bin() / "out.krm"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "out.krm"}));
}

TEST_F(KrmpackRun, SourceFile1ThatFailsTheExistenceTestIsError002) {
  test::WriteFile(bin() / "out.krm", {'o', 'l', 'd'});
  test::WriteFile(cwd() / "here.bin", {1, 2, 3});  // only in the working directory
  test::WriteFile(dir_ / "abs.bin", {1, 2, 3});
  fs::create_directory(bin() / "dir.bin");
  // A full path (with its drive on Windows) is appended like any name.
  const std::string full = (dir_ / "abs.bin").string();
  std::vector<std::string> sources = {"missing.bin", "here.bin", "dir.bin", full, "100%s %d.bin"};
  std::vector<std::string> names = {kExe, "dir.bin", "out.krm"};
#ifndef _WIN32
  ASSERT_EQ(mkfifo((bin() / "fifo.bin").c_str(), 0600), 0);
  fs::create_symlink("loop.bin", bin() / "loop.bin");
  sources.insert(sources.end(), {"fifo.bin", "loop.bin"});
  names = {kExe, "dir.bin", "fifo.bin", "loop.bin", "out.krm"};
#endif
  for (const std::string& src : sources) {
    const auto r = Run({"out.krm", src, "ignored.bin"});
    EXPECT_EQ(r.out, Stdout(kHead + "Error : 002.\n" + src + " not exists.")) << src;
    EXPECT_EQ(r.status, 1) << src;
  }
  EXPECT_EQ(test::ReadFile(bin() / "out.krm"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(test::ListDir(bin()), names);
}

TEST_F(KrmpackRun, PacksSourcesFromTheExecutablesDirectory) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Bytes bank0;
    Bytes bank1;
    std::string err = "";  // the warnings about what was not packed
  };
  // The warning lines these cases give, spelled out.
  auto tail = [](const std::string& name, const char* size, char bank, const char* rest) {
    return kWarning + name + " holds " + size + " bytes; its first 65,535 were packed into bank " +
           bank + " and the last " + rest + "\n";
  };
  auto dropped = [](const std::string& name) {
    return kWarning + "SourceFile2 " + name +
           " is not an existing file; it was dropped and bank 1 is left erased\n";
  };
  auto block = [](const std::string& name) {
    return kWarning + "15 bytes that " + name +
           " put at 0xFFF0-0xFFFE of bank 0 were replaced by the signature block\n";
  };
  const Bytes a = test::RandomBytes(4000, 11);
  const Bytes b = test::RandomBytes(70000, 12);
  const Bytes full = test::RandomBytes(65536, 13);
  test::WriteFile(bin() / "a.bin", a);
  test::WriteFile(bin() / "my fw 100%s.bin", a);
  test::WriteFile(bin() / "b.bin", b);
  test::WriteFile(bin() / "full.bin", full);
  test::WriteFile(bin() / "empty.bin", {});
  fs::create_directory(bin() / "dir.bin");
  fs::create_directory(bin() / "sub");
  test::WriteFile(bin() / "sub" / "a.bin", a);
  for (const Case& c : {
           Case{"one source", {"o.krm", "a.bin"}, a, {}},
           Case{"two sources",
                {"o.krm", "a.bin", "b.bin"},
                a,
                b,
                tail("b.bin", "70,000", '1', "4,465 were not")},
           Case{"missing second", {"o.krm", "a.bin", "nope.bin"}, a, {}, dropped("nope.bin")},
           Case{"directory second", {"o.krm", "a.bin", "dir.bin"}, a, {}, dropped("dir.bin")},
           Case{"extra arguments",
                {"o.krm", "a.bin", "b.bin", "x", "y"},
                a,
                b,
                tail("b.bin", "70,000", '1', "4,465 were not")},
           Case{"same file twice",
                {"o.krm", "full.bin", "full.bin"},
                full,
                full,
                tail("full.bin", "65,536", '0', "byte was not") + block("full.bin") +
                    tail("full.bin", "65,536", '1', "byte was not")},
           Case{"70,000 bytes",
                {"o.krm", "b.bin"},
                b,
                {},
                tail("b.bin", "70,000", '0', "4,465 were not") + block("b.bin")},
           Case{"empty", {"o.krm", "empty.bin"}, {}, {}},
           Case{"spaces and percent", {"out %d %s.krm", "my fw 100%s.bin"}, a, {}},
           Case{"subfolder",
                {"sub/o.krm", "sub/a.bin", "sub/../b.bin"},
                a,
                b,
                tail("sub/../b.bin", "70,000", '1', "4,465 were not")},
       }) {
    SCOPED_TRACE(c.name);
    const auto r = Run(c.args);
    EXPECT_EQ(r.out, Stdout(kHead + "Create " + c.args[0] + " success.\n"));
    EXPECT_EQ(r.err, Stderr(c.err));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::ReadFile(bin() / c.args[0]), Expected(c.bank0, c.bank1));
    fs::remove(bin() / c.args[0]);
  }
  EXPECT_FALSE(fs::exists(cwd() / "o.krm"));
  EXPECT_TRUE(fs::is_empty(cwd()));
}

TEST_F(KrmpackRun, ContainerReplacesAnExistingFileAndMayReplaceItsSource) {
  const Bytes a = test::RandomBytes(300, 21);
  test::WriteFile(bin() / "fw.bin", a);
  test::WriteFile(bin() / "o.krm", Bytes(500000, 0x11));  // longer than any container
  auto r = Run({"o.krm", "fw.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(bin() / "o.krm"), Expected(a));
  r = Run({"fw.bin", "fw.bin", "fw.bin"});
  EXPECT_EQ(r.out, Stdout(kHead + "Create fw.bin success.\n"));
  EXPECT_EQ(test::ReadFile(bin() / "fw.bin"), Expected(a, a));
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "fw.bin", "o.krm"}));
}

TEST_F(KrmpackRun, ContainerThatCannotBeWrittenIsError004) {
  test::WriteFile(bin() / "fw.bin", {1, 2, 3});
  fs::create_directory(bin() / "outdir");
  struct Case {
    std::string object;
    std::string reason;
  };
  for (const Case& c :
       {Case{"no/such/dir/o.krm", "No such file or directory"}, Case{"outdir", "Is a directory"}}) {
    const auto r = Run({c.object, "fw.bin"});
    EXPECT_EQ(r.out, Stdout(kHead + "Error : 004.\n" + c.object +
                            " cannot be written: " + c.reason + "\n"));
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_TRUE(fs::is_empty(bin() / "outdir"));
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "fw.bin", "outdir"}));
}

TEST_F(KrmpackRun, PacksIntelHexSourcesIntoTheirBanks) {
  // Bank 0 with a gap below its highest record, bank 1 from a lower-case name.
  test::WriteText(bin() / "fw.h00",
                  ":020000040000FA\r\n:0400000001020304F2\r\n:0100080011E6\r\n"
                  ":0400000300001234B3\r\n:00000001FF\r\n");
  test::WriteText(bin() / "fw.H01", ":02FFFD00DEAD77\n");
  test::WriteText(bin() / "fw.h02", ":0400000001020304F2\n");  // not a HEX name: raw
  const Bytes bank0 = {1, 2, 3, 4, 0, 0, 0, 0, 0x11};
  Bytes bank1(0xFFFF, 0x00);
  bank1[0xFFFD] = 0xDE;
  bank1[0xFFFE] = 0xAD;
  const Bytes raw = test::ReadFile(bin() / "fw.h02");
  struct Case {
    std::vector<std::string> args;
    Bytes bank0;
    Bytes bank1;
  };
  for (const Case& c : {Case{{"o.krm", "fw.h00", "fw.H01"}, bank0, bank1},
                        Case{{"o.krm", "fw.h02", "fw.h00"}, raw, bank0}}) {
    const auto r = Run(c.args);
    EXPECT_EQ(r.out, Stdout(kHead + "Create o.krm success.\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::ReadFile(bin() / "o.krm"), Expected(c.bank0, c.bank1));
  }
}

TEST_F(KrmpackRun, FailingHexRecordIsError005AndWritesNothing) {
  test::WriteText(bin() / "good.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
  test::WriteText(bin() / "bad sum.h00",
                  ":0400000001020304F2\r\n:0400040005060708DB\r\n:00000001FF\r\n");
  test::WriteText(bin() / "short.h01", ":0400000001020304F2\nabc\r\n");
  test::WriteText(bin() / "span.hex",
                  ":0400000001020304F2\n:020000040001F9\n:0400000001020304F2\n");
  // Saved by an editor that puts a UTF-8 byte-order mark first.
  test::WriteText(bin() / "bom.hex", "\xEF\xBB\xBF:0400000001020304F2\r\n:00000001FF\r\n");
  test::WriteFile(bin() / "out.krm", {'o', 'l', 'd'});
  struct Case {
    std::vector<std::string> args;
    std::string detail;
  };
  for (const Case& c : {
           Case{{"out.krm", "bad sum.h00"},
                "bad sum.h00 line 2: checksum DB does not match, expected DE.\n"},
           Case{{"out.krm", "good.hex", "short.h01"},
                "short.h01 line 2: record is 3 characters long, expected at least 11.\n"},
           Case{{"out.krm", "span.hex", "good.hex"},
                "span.hex line 3: data under upper address 00010000, expected 00000000 as for "
                "the first data record (line 1).\n"},
           Case{{"new.krm", "bad sum.h00"},
                "bad sum.h00 line 2: checksum DB does not match, expected DE.\n"},
           Case{{"out.krm", "good.hex", "bom.hex"},
                "bom.hex line 1: byte count at column 2 holds byte BB, expected a hexadecimal "
                "digit; the file begins with a UTF-8 byte-order mark (EF BB BF): save it without "
                "one.\n"},
       }) {
    SCOPED_TRACE(c.args[1]);
    const auto r = Run(c.args);
    EXPECT_EQ(r.out, Stdout(kHead + "Error : 005.\n" + c.detail));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_EQ(test::ReadFile(bin() / "out.krm"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(test::ListDir(bin()),
            (std::vector<std::string>{kExe, "bad sum.h00", "bom.hex", "good.hex", "out.krm",
                                      "short.h01", "span.hex"}));
}

TEST_F(KrmpackRun, PacksTheBundledExamplePair) {
  for (const char* name : {"example.h00", "example.h01"}) {
    fs::copy_file(fs::path(KRM_EXAMPLES_DIR) / name, bin() / name);
  }
  const auto r = Run({"example.krm", "example.h00", "example.h01"});
  EXPECT_EQ(r.out, Stdout(kHead + "Create example.krm success.\n"));
  EXPECT_EQ(r.status, 0);
  // Bank 1: a 64-byte table at 0x0000, then a version string at 0x4000.
  Bytes bank1(0x4000 + 28, 0x00);
  for (std::size_t i = 0; i < 64; ++i) bank1[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::string version = "example bank 1, version 1.0";
  std::copy(version.begin(), version.end(), bank1.begin() + 0x4000);
  Bytes bank(kImageSize / 2, 0xFF);
  std::int32_t count = 0;
  SourceError error;
  ASSERT_TRUE(LoadSource((bin() / "example.h00").string(), bank.data(), count, error));
  EXPECT_EQ(count, 1913);
  EXPECT_EQ(test::ReadFile(bin() / "example.krm"),
            Expected(Bytes(bank.begin(), bank.begin() + count), bank1));
}

#ifdef _WIN32

// The base directory comes from the system with backslashes; names may use
// either separator, since the file system takes both.
TEST_F(KrmpackRun, BackslashNamesResolveFromTheExecutablesDirectory) {
  const Bytes a = test::RandomBytes(1000, 31);
  const Bytes b = test::RandomBytes(2000, 32);
  fs::create_directory(bin() / "sub");
  test::WriteFile(bin() / "sub" / "a.bin", a);
  test::WriteFile(bin() / "b.bin", b);
  const auto r = Run({"sub\\o.krm", "sub\\a.bin", "sub\\..\\b.bin"});
  EXPECT_EQ(r.out, Stdout(kHead + "Create sub\\o.krm success.\n"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(bin() / "sub" / "o.krm"), Expected(a, b));
}

// The command line reaches the tool as the C runtime splits it, with no
// wildcard expansion: "*" and "?" stay in the argument, and the existence test
// never matches them as a pattern.
TEST_F(KrmpackRun, WildcardsAreNeverExpanded) {
  const Bytes a1 = test::RandomBytes(500, 41);
  test::WriteFile(bin() / "a1.bin", a1);
  test::WriteFile(cwd() / "a1.bin", a1);  // where the runtime would expand them
  for (const std::string src : {"a*.bin", "a?.bin", "*"}) {
    const auto r = Run({"o.krm", src});
    EXPECT_EQ(r.out, Stdout(kHead + "Error : 002.\n" + src + " not exists.")) << src;
    EXPECT_EQ(r.status, 1) << src;
  }
  // Expanded, "a?.bin" would become a second source "a1.bin" in bank 1.
  auto r = Run({"o.krm", "a1.bin", "a?.bin"});
  EXPECT_EQ(r.out, Stdout(kHead + "Create o.krm success.\n"));
  EXPECT_EQ(test::ReadFile(bin() / "o.krm"), Expected(a1));
  r = Run({"o*.krm", "a1.bin"});
  EXPECT_EQ(r.out, Stdout(kHead + "Error : 004.\no*.krm cannot be written: Invalid argument\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "a1.bin", "o.krm"}));
}

// A full path with a drive is appended to the base directory like any other
// name, so it names nothing: no container is written anywhere.
TEST_F(KrmpackRun, DriveLetterObjectIsAppendedAndFails) {
  test::WriteFile(bin() / "fw.bin", {1, 2, 3});
  const std::string object = (dir_ / "o.krm").string();
  ASSERT_EQ(object.substr(1, 2), ":\\");
  const auto r = Run({object, "fw.bin"});
  const std::string start = Stdout(kHead + "Error : 004.\n" + object + " cannot be written: ");
  EXPECT_EQ(r.out.substr(0, start.size()), start);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir_ / "o.krm"));
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "fw.bin"}));
}

// A file that another program holds open with no sharing (an editor, a
// flashing tool) exists but cannot be read, nor replaced: errors 003 and 004,
// and the held file is left as it was.
TEST_F(KrmpackRun, FilesHeldOpenElsewhereAreErrors003And004) {
  test::WriteFile(bin() / "fw.bin", {1, 2, 3});
  test::WriteFile(bin() / "held", {'o', 'l', 'd'});
  const HANDLE held = CreateFileA((bin() / "held").string().c_str(), GENERIC_READ | GENERIC_WRITE,
                                  0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto read = Run({"o.krm", "held"});
  const auto write = Run({"held", "fw.bin"});
  CloseHandle(held);
  EXPECT_EQ(read.out, Stdout(kHead + "Error : 003.\nheld cannot be read: Permission denied\n"));
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(write.out, Stdout(kHead + "Error : 004.\nheld cannot be written: Permission denied\n"));
  EXPECT_EQ(write.status, 1);
  EXPECT_EQ(test::ReadFile(bin() / "held"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "fw.bin", "held"}));
}

// The executable's full path is asked for with a buffer that grows as needed,
// so a long base directory resolves whole (MAX_PATH bounds what can be started).
TEST_F(KrmpackRun, LongBaseDirectory) {
  fs::path deep = bin();
  for (int i = 0; i < 4; ++i) deep /= std::string(40, static_cast<char>('a' + i));
  fs::create_directories(deep);
  ASSERT_GT((deep / kExe).string().size(), 200u);
  ASSERT_LT((deep / kExe).string().size(), 260u);
  fs::copy_file(KRMPACK_EXE, deep / kExe);
  const Bytes a = test::RandomBytes(100, 51);
  test::WriteFile(deep / "fw.bin", a);
  const auto r = test::RunProcess(deep / kExe, {"o.krm", "fw.bin"}, cwd());
  EXPECT_EQ(r.out, Stdout(kHead + "Create o.krm success.\n"));
  EXPECT_EQ(test::ReadFile(deep / "o.krm"), Expected(a));
}

#endif

}  // namespace
}  // namespace krm
