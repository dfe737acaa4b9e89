// Krmpack as its own process: exact standard output, exit status and files.
// Each test runs a copy of the executable from a scratch directory's bin/, with
// another folder as the working directory, since names that are not full paths
// resolve against the executable's directory and never against the working
// directory.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "common/Container.h"
#include "driver/Krmunit.h"
#include "hex/Hextobin.h"
#include "reader/test/ReaderCases.h"
#include "tests/TestSupport.h"
#include "tests/ToolRun.h"
#include "unpack/Banks.h"
#include "unpack/ContainerReader.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const std::string& kHead = test::kKrmpackHead;
const std::string kUsage = kHead + "Error : 001.\nKrmpack ObjectFile SoueceFile1 SourceFile2\n";
const std::string kWarning = "Krmpack: warning: ";
const std::string kStrictError = "Krmpack: error (--strict): ";
const std::string& kExe = test::ToolRun::kPackExe;

class KrmpackRun : public test::ToolRun {
 protected:
  // file holds the container that packing these bank contents gives, and that
  // container also round-trips through Krmunpack's extraction.
  static void ExpectPacked(const fs::path& file, const Bytes& s1, const Bytes& s2 = {}) {
    const Bytes image = test::PackedImage(s1, s2);
    const Bytes container = test::ReferenceContainer(image);
    EXPECT_EQ(test::ReadFile(file), container) << file;
    ExpectRoundTrip(container, image);
  }

  // The round trip for one container: it decodes to its image, and the banks
  // Krmunpack extracts from it, raw, as Intel HEX and as S-records (from a
  // load address too), pack into it again.
  static void ExpectRoundTrip(const Bytes& container, const Bytes& image) {
    const ContainerContents c = test::ReadContainer(container);
    ASSERT_TRUE(c.Valid());
    ASSERT_TRUE(c.image == image);
    test::TempDir dir;
    const std::string again = (dir / "again.krm").string();
    struct Files {
      const char* bank0;
      const char* bank1;
      BankFormat format;
      std::uint32_t base;
    };
    for (const Files& f : {Files{"fw.bank0.bin", "fw.bank1.bin", BankFormat::kRaw, 0},
                           Files{"fw.h00", "fw.h01", BankFormat::kIntelHex16, 0x08000000},
                           Files{"fw.bank0.srec", "fw.bank1.srec", BankFormat::kSRecord16, 0}}) {
      const std::string bank0 = (dir / f.bank0).string();
      const std::string bank1 = (dir / f.bank1).string();
      test::WriteText(bank0, BankFile(c.image.data(), 0, f.format, f.base));
      test::WriteText(bank1, BankFile(c.image.data(), 1, f.format, f.base));
      BuildError error;
      ASSERT_TRUE(BuildContainer(again, bank0, bank1, error)) << error.Reason();
      EXPECT_TRUE(test::ReadFile(again) == container) << f.bank0;
    }
  }
};

TEST_F(KrmpackRun, TooFewArgumentsIsError001WithStatus2) {
  test::WriteFile(bin() / "out.krm", {'o', 'l', 'd'});
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"out.krm"}}) {
    const auto r = Pack(args);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_EQ(test::ReadFile(bin() / "out.krm"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "out.krm"}));
}

// --help and --version print only what was asked for, on standard output,
// without the banner, whatever else the command line holds, and write nothing.
TEST_F(KrmpackRun, HelpAndVersionPrintAloneWithStatus0) {
  test::WriteFile(bin() / "a.bin", {1, 2, 3});
  const std::string version = "Krmpack " KRM_PROJECT_VERSION "\n";
  const std::string base = (bin() / "").string();
  struct Case {
    std::vector<std::string> args;
    bool help;
  };
  for (const Case& c : {
           Case{{"--help"}, true},
           Case{{"--version"}, false},
           Case{{"--strict", "--help", "o.krm", "a.bin"}, true},
           Case{{"--cwd", "--version", "--", "o.krm", "a.bin"}, false},
           Case{{"--version", "--help"}, true},
       }) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const auto r = Pack(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    if (!c.help) {
      EXPECT_EQ(r.out, version);
      continue;
    }
    EXPECT_TRUE(
        r.out.starts_with("Usage: Krmpack [OPTION]... ObjectFile SourceFile1 [SourceFile2]\n"))
        << r.out;
    EXPECT_NE(r.out.find("that holds Krmpack, " + base + ", unless --cwd"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("docs/krmpack.md"), std::string::npos);
    EXPECT_EQ(r.out.find("Krmpack V1.0"), std::string::npos);
  }
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "a.bin"}));
  EXPECT_TRUE(fs::is_empty(work()));
}

// An argument before the names that begins with "-" and is no option, or an
// option given a value it does not take, is a wrong command line: error 001,
// the argument named, status 2, and nothing packed or replaced.
TEST_F(KrmpackRun, WrongOptionsAreError001WithStatus2) {
  test::WriteFile(bin() / "x.krm", {'o', 'l', 'd'});
  test::WriteText(bin() / "app.hex", ":0400000001020304F2\n");
  const auto unknown = [](const std::string& arg) {
    return "Krmpack has no option " + arg +
           ": see Krmpack --help; a name that begins with - can follow -- (Krmpack -- NAME "
           "...)\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string detail;
  };
  for (const Case& c : {
           Case{{"-o", "x.krm", "app.hex"}, unknown("-o")},
           Case{{"--stirct", "x.krm", "app.hex"}, unknown("--stirct")},
           Case{{"-strict", "x.krm", "app.hex"}, unknown("-strict")},
           Case{{"--str", "x.krm", "app.hex"}, unknown("--str")},
           Case{{"--strict", "--output=x.krm", "app.hex"}, unknown("--output=x.krm")},
           Case{{"--strict=yes", "x.krm", "app.hex"},
                "Krmpack's option --strict takes no value: give --strict, not --strict=yes\n"},
           Case{{"--help=", "x.krm", "app.hex"},
                "Krmpack's option --help takes no value: give --help, not --help=\n"},
       }) {
    SCOPED_TRACE(c.args[0]);
    const auto r = Pack(c.args);
    EXPECT_EQ(r.out, kHead + "Error : 001.\n" + c.detail);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_EQ(test::ReadFile(bin() / "x.krm"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "app.hex", "x.krm"}));
}

// The options end at "--" and at the first name: after them an argument that
// begins with "-" is a name like any other, and a lone "-" always is one.
TEST_F(KrmpackRun, OptionsEndAtDoubleDashAndAtTheFirstName) {
  const Bytes a = test::RandomBytes(1000, 81);
  test::WriteFile(bin() / "a.bin", a);
  struct Case {
    std::vector<std::string> args;
    std::string written;  // the container packed from a.bin alone; empty: none
    std::string out;      // after the rights notice
    std::string err = "";
    int status = 0;
  };
  for (const Case& c : {
           Case{{"--", "-o.krm", "a.bin"}, "-o.krm", "Create -o.krm success.\n"},
           Case{{"--strict", "--", "--strict", "a.bin"}, "--strict", "Create --strict success.\n"},
           Case{{"-", "a.bin"}, "-", "Create - success.\n"},
           Case{{"--", "--", "a.bin"}, "--", "Create -- success.\n"},
           Case{{"o.krm", "a.bin", "--strict"},
                "o.krm",
                "Create o.krm success.\n",
                kWarning +
                    "SourceFile2 --strict is not an existing file; it was dropped and bank 1 is "
                    "left erased\n"},
           Case{{"o.krm", "--cwd"},
                "",
                "Error : 002.\n--cwd not exists.",
                "Krmpack: SourceFile1 was looked for at " + (bin() / "--cwd").string() +
                    " (a name that is not a full path is taken from the folder that holds "
                    "Krmpack)\n",
                1},
           Case{{"--"}, "", kUsage.substr(kHead.size()), "", 2},
           Case{{"--strict", "o.krm"}, "", kUsage.substr(kHead.size()), "", 2},
       }) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const auto r = Pack(c.args);
    EXPECT_EQ(r.out, kHead + c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    if (c.written.empty()) {
      EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "a.bin"}));
      continue;
    }
    ExpectPacked(bin() / c.written, a);
    fs::remove(bin() / c.written);
  }
  EXPECT_TRUE(fs::is_empty(work()));
}

// Under --cwd a name that is not a full path is taken from the current folder
// (a full path still names its file as it is): the container is byte for byte
// the one full paths give, and the executable's folder, which holds other
// files of the same names, plays no part.
TEST_F(KrmpackRun, CwdTakesRelativeNamesFromTheCurrentFolder) {
  const Bytes a = test::RandomBytes(3000, 91);
  const std::string b = ":0400000001020304F2\r\n:00000001FF\r\n";
  fs::create_directory(work() / "sub");
  test::WriteFile(work() / "a.bin", a);
  test::WriteText(work() / "sub" / "b.h01", b);
  fs::create_directory(bin() / "sub");
  test::WriteFile(bin() / "a.bin", test::RandomBytes(3000, 92));
  test::WriteText(bin() / "sub" / "b.h01", ":0400000009090909D8\r\n");
  test::WriteFile(bin() / "missing.bin", {1});
  const std::vector<std::string> beside = test::ListDir(bin());

  const fs::path full = dir_ / "full.krm";
  auto r = Pack({full.string(), (work() / "a.bin").string(), (work() / "sub" / "b.h01").string()});
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectPacked(full, a, {1, 2, 3, 4});
  const Bytes container = test::ReadFile(full);

  for (const auto& args : {
           std::vector<std::string>{"--cwd", "o.krm", "a.bin", "sub/b.h01"},
           std::vector<std::string>{"--cwd", "--strict", "sub/../o.krm", "./a.bin", "sub/b.h01"},
           std::vector<std::string>{"--cwd", "o.krm", (work() / "a.bin").string(), "sub/b.h01"},
       }) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    r = Pack(args);
    const std::string& object = args[1] == "--strict" ? args[2] : args[1];
    EXPECT_EQ(r.out, kHead + "Create " + object + " success.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::ReadFile(work() / "o.krm"), container);
    fs::remove(work() / "o.krm");
  }
  // A full ObjectFile under --cwd.
  r = Pack({"--cwd", full.string(), "a.bin"});
  EXPECT_EQ(r.status, 0);
  ExpectPacked(full, a);

  // Missing from the current folder, though the executable's holds it.
  r = Pack({"--cwd", "o.krm", "missing.bin"});
  EXPECT_EQ(r.out, kHead + "Error : 002.\nmissing.bin not exists.");
  EXPECT_EQ(r.err,
            "Krmpack: SourceFile1 was looked for at missing.bin (with --cwd, a name that is not a "
            "full path is taken from the current folder)\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::ListDir(bin()), beside);
  EXPECT_EQ(test::ListDir(work()), (std::vector<std::string>{"a.bin", "sub"}));
}

// Standard output as it always was; on standard error, the path that was
// looked at: the name appended to the executable's folder, never the working
// folder's file, and, when the working folder holds that name, the two ways
// to name it.
TEST_F(KrmpackRun, SourceFile1ThatFailsTheExistenceTestIsError002) {
  test::WriteFile(bin() / "out.krm", {'o', 'l', 'd'});
  test::WriteFile(work() / "here.bin", {1, 2, 3});  // only in the working directory
  fs::create_directory(bin() / "dir.bin");
  std::vector<std::string> sources = {"missing.bin", "here.bin", "dir.bin", "100%s %d.bin"};
  std::vector<std::string> names = {kExe, "dir.bin", "out.krm"};
#ifndef _WIN32
  ASSERT_EQ(mkfifo((bin() / "fifo.bin").c_str(), 0600), 0);
  fs::create_symlink("loop.bin", bin() / "loop.bin");
  sources.insert(sources.end(), {"fifo.bin", "loop.bin"});
  names = {kExe, "dir.bin", "fifo.bin", "loop.bin", "out.krm"};
#endif
  for (const std::string& src : sources) {
    const auto r = Pack({"out.krm", src, "ignored.bin"});
    EXPECT_EQ(r.out, kHead + "Error : 002.\n" + src + " not exists.") << src;
    const std::string rule =
        "Krmpack: SourceFile1 was looked for at " + (bin() / src).string() +
        " (a name that is not a full path is taken from the folder that holds Krmpack)";
    EXPECT_EQ(r.err, src == "here.bin"
                         ? rule +
                               "; here.bin is in the current folder: give its full path, or "
                               "run Krmpack --cwd, which takes names from the current folder\n"
                         : rule + "\n")
        << src;
    EXPECT_EQ(r.status, 1) << src;
  }
  // A directory of that name in the working folder is no file there either.
  fs::create_directory(work() / "missing.bin");
  const auto r = Pack({"out.krm", "missing.bin"});
  EXPECT_EQ(r.err, "Krmpack: SourceFile1 was looked for at " + (bin() / "missing.bin").string() +
                       " (a name that is not a full path is taken from the folder that holds "
                       "Krmpack)\n");
  fs::remove(work() / "missing.bin");
  EXPECT_EQ(test::ReadFile(bin() / "out.krm"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(test::ListDir(bin()), names);
}

#ifdef _WIN32
// The POSIX name of a Windows path under wine, as Z:, which wine maps to the
// root of the POSIX file system, writes it; empty where the program does not
// run under wine.
std::string WineDriveZ(const fs::path& path) {
  using UnixName = char*(CDECL*)(const wchar_t*);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  // Through void (*)(), the type that any function pointer may pass as.
  const auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (unixName == nullptr) return "";
  char* name = unixName(path.wstring().c_str());
  if (name == nullptr) return "";
  std::string z = "Z:" + std::string(name);
  HeapFree(GetProcessHeap(), 0, name);
  std::replace(z.begin(), z.end(), '/', '\\');
  return z;
}
#endif

// A full path names its file as it is, for the container and both sources,
// from a folder that is neither the executable's nor the working one: the
// container is byte for byte what a run with names relative to the
// executable's folder writes, and each name is shown as typed.
TEST_F(KrmpackRun, FullPathsNameTheirFiles) {
  const fs::path fw = dir_ / "fw";
  const fs::path out = dir_ / "out";
  fs::create_directory(fw);
  fs::create_directory(out);
  const Bytes a = test::RandomBytes(3000, 71);
  test::WriteFile(fw / "a.bin", a);
  test::WriteText(fw / "b.h01", ":0400000001020304F2\r\n:00000001FF\r\n");
  auto r = Pack({"rel.krm", "../fw/a.bin", "../fw/b.h01"});
  ASSERT_EQ(r.status, 0) << r.out;
  ExpectPacked(bin() / "rel.krm", a, {1, 2, 3, 4});
  const Bytes container = test::ReadFile(bin() / "rel.krm");

  // The ways a full path may be written.
  struct Spelling {
    const char* name;
    std::function<std::string(const fs::path&)> of;
  };
  std::vector<Spelling> spellings = {
      {"as the system gives it", [](const fs::path& p) { return p.string(); }},
#ifdef _WIN32
      {"with forward slashes", [](const fs::path& p) { return p.generic_string(); }},
      {"a lower-case drive letter",
       [](const fs::path& p) {
         std::string s = p.string();
         s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
         return s;
       }},
      {"a \\\\.\\ path (two backslashes)",
       [](const fs::path& p) { return "\\\\.\\" + p.string(); }},
#else
      {"a doubled slash and a dot folder",
       [](const fs::path& p) { return "/" + (p.parent_path() / "." / p.filename()).string(); }},
#endif
  };
#ifdef _WIN32
  ASSERT_EQ(dir_.path().string().substr(1, 2), ":\\");
  if (!WineDriveZ(dir_.path()).empty()) spellings.push_back({"on wine's drive Z:", WineDriveZ});
#endif
  for (const Spelling& s : spellings) {
    SCOPED_TRACE(s.name);
    const std::string object = s.of(out / "o.krm");
    const std::string source1 = s.of(fw / "a.bin");
    const std::string source2 = s.of(fw / "b.h01");
    for (const auto& args : {std::vector<std::string>{object, source1, source2},
                             std::vector<std::string>{object, "../fw/a.bin", source2},
                             std::vector<std::string>{"o.krm", source1, "../fw/b.h01"}}) {
      SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
      r = Pack(args);
      EXPECT_EQ(r.out, kHead + "Create " + args[0] + " success.\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      const fs::path written = args[0] == "o.krm" ? bin() / "o.krm" : out / "o.krm";
      EXPECT_EQ(test::ReadFile(written), container);
      fs::remove(written);
    }
    // A full SourceFile1 that names nothing: the path looked at is the name.
    const std::string missing = s.of(fw / "missing.bin");
    r = Pack({object, missing, source2});
    EXPECT_EQ(r.out, kHead + "Error : 002.\n" + missing + " not exists.");
    EXPECT_EQ(r.err, "Krmpack: SourceFile1 was looked for at " + missing + "\n");
    EXPECT_EQ(r.status, 1);
    // A full SourceFile2 that names nothing is dropped, as a relative one is.
    r = Pack({object, source1, missing});
    EXPECT_EQ(r.out, kHead + "Create " + object + " success.\n");
    EXPECT_EQ(r.err, kWarning + "SourceFile2 " + missing +
                         " is not an existing file; it was dropped and bank 1 is left erased\n");
    ExpectPacked(out / "o.krm", a);
    fs::remove(out / "o.krm");
  }
  EXPECT_EQ(test::ListDir(out), std::vector<std::string>{});
  EXPECT_EQ(test::ListDir(fw), (std::vector<std::string>{"a.bin", "b.h01"}));
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "rel.krm"}));
  EXPECT_TRUE(fs::is_empty(work()));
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
                kWarning +
                    "2 arguments after SourceFile2 were ignored, the first: x; Krmpack takes "
                    "its options, then ObjectFile and one or two sources\n" +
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
           Case{"empty",
                {"o.krm", "empty.bin"},
                {},
                {},
                kWarning + "empty.bin is empty, so bank 0 is left erased\n"},
           Case{"spaces and percent", {"out %d %s.krm", "my fw 100%s.bin"}, a, {}},
           Case{"subfolder",
                {"sub/o.krm", "sub/a.bin", "sub/../b.bin"},
                a,
                b,
                tail("sub/../b.bin", "70,000", '1', "4,465 were not")},
       }) {
    SCOPED_TRACE(c.name);
    const auto r = Pack(c.args);
    EXPECT_EQ(r.out, kHead + "Create " + c.args[0] + " success.\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
    ExpectPacked(bin() / c.args[0], c.bank0, c.bank1);
    fs::remove(bin() / c.args[0]);
  }
  EXPECT_FALSE(fs::exists(work() / "o.krm"));
  EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(KrmpackRun, ContainerReplacesAnExistingFileAndMayReplaceItsSource) {
  const Bytes a = test::RandomBytes(300, 21);
  test::WriteFile(bin() / "fw.bin", a);
  test::WriteFile(bin() / "o.krm", Bytes(500000, 0x11));  // longer than any container
  auto r = Pack({"o.krm", "fw.bin"});
  EXPECT_EQ(r.status, 0);
  ExpectPacked(bin() / "o.krm", a);
  r = Pack({"fw.bin", "fw.bin", "fw.bin"});
  EXPECT_EQ(r.out, kHead + "Create fw.bin success.\n");
  const std::string replaced =
      " fw.bin, which was read before the container took its place; Krmunpack fw.bin writes bank ";
  EXPECT_EQ(r.err, kWarning + "ObjectFile fw.bin leads to the same file as SourceFile1" + replaced +
                       "0 back out as fw.bank0.bin\n" + kWarning +
                       "ObjectFile fw.bin leads to the same file as SourceFile2" + replaced +
                       "1 back out as fw.bank1.bin\n");
  ExpectPacked(bin() / "fw.bin", a, a);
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
    const auto r = Pack({c.object, "fw.bin"});
    EXPECT_EQ(r.out,
              kHead + "Error : 004.\n" + c.object + " cannot be written: " + c.reason + "\n");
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
    const auto r = Pack(c.args);
    EXPECT_EQ(r.out, kHead + "Create o.krm success.\n");
    EXPECT_EQ(r.status, 0);
    ExpectPacked(bin() / "o.krm", c.bank0, c.bank1);
  }
}

TEST_F(KrmpackRun, FailingHexRecordIsError005AndWritesNothing) {
  test::WriteText(bin() / "good.hex", ":0400000001020304F2\r\n:00000001FF\r\n");
  test::WriteText(bin() / "bad sum.h00",
                  ":0400000001020304F2\r\n:0400040005060708DB\r\n:00000001FF\r\n");
  test::WriteText(bin() / "short.h01", ":0400000001020304F2\nabc\r\n");
  test::WriteText(bin() / "span.hex",
                  ":0400000001020304F2\n:020000040001F9\n:0400000001020304F2\n");
  // A typo in a data byte's high digit (13 for 03), which only the whole
  // checksum byte catches.
  test::WriteText(bin() / "typo.hex", ":0400000001021304F2\r\n:00000001FF\r\n");
  // A record that lost its ':' after an empty line: the empty line is line 2.
  test::WriteText(bin() / "blank.hex", ":0400000001020304F2\n\n0400040005060708DE\n:00000001FF\n");
  // Saved by an editor that puts a UTF-8 byte-order mark first.
  test::WriteText(bin() / "bom.hex", "\xEF\xBB\xBF:0400000001020304F2\r\n:00000001FF\r\n");
  // Longer than two 32 KiB reads, its last record a character short with no
  // line end. The lines before it are that record whole, so what a read past
  // the file's end would find in the buffer is the missing digit.
  std::string cut;
  for (int i = 0; i < 3300; ++i) cut += ":0400000001020304F2\n";
  test::WriteText(bin() / "cut.hex", cut + ":0400000001020304F");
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
                "the first data record (line 1); the file's data spans 2 windows of 64 KiB, "
                "0x00000000-0x00010003, and a bank holds one: give each window its own source, "
                "e.g. srec_cat span.hex -intel -crop 0x00000000 0x00010000 -offset -0x00000000 -o "
                "span.bank0.srec for bank 0 and srec_cat span.hex -intel -crop 0x00010000 "
                "0x00020000 -offset -0x00010000 -o span.bank1.srec for bank 1 (S-records keep the "
                "gaps erased), and pack the two.\n"},
           Case{{"new.krm", "bad sum.h00"},
                "bad sum.h00 line 2: checksum DB does not match, expected DE.\n"},
           Case{{"out.krm", "good.hex", "bom.hex"},
                "bom.hex line 1: byte count at column 2 holds byte BB, expected a hexadecimal "
                "digit; the file begins with a UTF-8 byte-order mark (EF BB BF): save it without "
                "one.\n"},
           Case{{"out.krm", "typo.hex"},
                "typo.hex line 1: checksum F2 does not match, expected E2.\n"},
           Case{{"out.krm", "blank.hex"},
                "blank.hex line 3: record is 18 characters long, expected 139 for 64 data "
                "bytes.\n"},
           Case{{"out.krm", "cut.hex"},
                "cut.hex line 3301: record is 18 characters long, expected 19 for 4 data "
                "bytes.\n"},
       }) {
    SCOPED_TRACE(c.args[1]);
    const auto r = Pack(c.args);
    EXPECT_EQ(r.out, kHead + "Error : 005.\n" + c.detail);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_EQ(test::ReadFile(bin() / "out.krm"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(test::ListDir(bin()),
            (std::vector<std::string>{kExe, "bad sum.h00", "blank.hex", "bom.hex", "cut.hex",
                                      "good.hex", "out.krm", "short.h01", "span.hex", "typo.hex"}));
}

// Each warning on standard error, with what still happens: standard output
// and exit status as for a clean run, and the container of what was packed.
// Under --strict the same run stops with each warning as an error, error 007
// and status 1, and the ObjectFile as it was (the source itself, where it is
// one); a row without a warning packs the same container under --strict.
// Where the cause can be taken away without changing what is packed (a row's
// clean arguments), that run must give the same output and container, and
// nothing on standard error.
TEST_F(KrmpackRun, WarnsOnStandardErrorAboutWhatItDrops) {
  // Bank 0 as read back from a device: firmware below the signature block,
  // the right block, 65,536 bytes.
  const Bytes readback = [] {
    Bytes image = test::PackedImage(test::RandomBytes(65535, 61));
    return Bytes(image.begin(), image.begin() + 65536);
  }();
  auto part = [](const Bytes& b, std::ptrdiff_t n) { return Bytes(b.begin(), b.begin() + n); };
  Bytes lastChanged = readback;
  lastChanged[0xFFFF] ^= 0xFF;
  Bytes longer = readback;
  longer.resize(70000, 0x5A);
  // The first 0xFFF5 bytes of the readback with 0xFFF0 to 0xFFF2 and 0xFFF4 changed.
  Bytes intoBlock = part(readback, 0xFFF5);
  for (const std::size_t at : {0xFFF0u, 0xFFF1u, 0xFFF2u, 0xFFF4u}) intoBlock[at] ^= 0x01;
  Bytes bank1Whole = test::RandomBytes(65536, 62);
  bank1Whole[0xFFFF] = 0xFF;  // what bank 1 holds there anyway
  Bytes bank1Last = bank1Whole;
  bank1Last[0xFFFF] = 0x00;
  // Intel HEX: sample 0 (0xC0) is 0x12, the other samples fall in the gap
  // (0x00), and a record reaches 0xFFF5. The gap's 0x00 at 0xFFF0 differs
  // from sample 0, at 0xFFF1 to 0xFFF3 it equals the samples, as does the
  // record's 0x00 at 0xFFF4; its 0x34 at 0xFFF5 differs.
  const std::string hexText = test::HexRecord(0x00C0, 0, {0x12}) + "\r\n" +
                              test::HexRecord(0xFFF4, 0, {0x00, 0x34}) + "\r\n:00000001FF\r\n";
  Bytes hexBank(0xFFF6, 0x00);
  hexBank[0xC0] = 0x12;
  hexBank[0xFFF5] = 0x34;
  const std::string ihx = ":0400000001020304F2\r\n:00000001FF\r\n";
  const std::string srec = "S00F000068656C6C6F202020202000003C\nS107000001020304EE\nS9030000FC\n";
  // Intel HEX data for 0xFFFF: 16 bytes from 0xFFF0 in bank 0; in bank 1
  // the same at line 2, with the last record's 0x00 for 0xFFFF, then without
  // the byte for 0xFFFF; and bank 1 read back whole as records, 0xFF at 0xFFFF.
  const std::string upToEnd = ":10FFF0000102030405060708090A0B0C0D0E0F1079\r\n";
  Bytes endBank(0xFFFF, 0x00);
  for (std::uint8_t i = 0; i < 15; ++i) endBank[0xFFF0u + i] = static_cast<std::uint8_t>(i + 1);
  Bytes endBank1 = endBank;
  endBank1[0] = 0x42;
  // Records of 0x00 for [from, to), so that no gap is left there.
  const auto zeroRecords = [](unsigned from, unsigned to) {
    std::string text;
    for (unsigned at = from; at < to; at += 16) {
      text += test::HexRecord(at, 0, Bytes(std::min(16u, to - at), 0x00)) + "\r\n";
    }
    return text;
  };
  const std::string before = test::HexRecord(0, 0, {0x42}) + "\r\n" + zeroRecords(1, 0xFFF0);
  const std::string end1 =
      before + upToEnd + test::HexRecord(0xFFFF, 0, {0x00}) + "\r\n:00000001FF\r\n";
  const std::string end1Clean =
      before + test::HexRecord(0xFFF0, 0, Bytes(endBank.begin() + 0xFFF0, endBank.end())) + "\r\n";
  std::string bank1WholeHex;
  for (std::size_t at = 0; at < bank1Whole.size(); at += 16) {
    const auto from = bank1Whole.begin() + static_cast<std::ptrdiff_t>(at);
    bank1WholeHex += test::HexRecord(static_cast<unsigned>(at), 0, Bytes(from, from + 16)) + "\n";
  }
  Bytes colon = test::RandomBytes(3000, 63);
  colon[0] = ':';
  const Bytes a = test::RandomBytes(4000, 64);
  Bytes elf = test::RandomBytes(2000, 65);
  std::copy_n(
      "\x7F"
      "ELF",
      4, elf.begin());
  const Bytes oldContainer = part(test::PackedContainer(a), 1000);
  // Intel HEX under upper address 0x0800 whose records write 0x0002-0x0003
  // and 0x0011 again (lines 4 and 5).
  const std::string overText =
      test::HexRecord(0, 4, {0x08, 0x00}) + "\r\n" + test::HexRecord(0, 0, {1, 2, 3, 4}) + "\r\n" +
      test::HexRecord(0x10, 0, {5, 6}) + "\r\n" + test::HexRecord(2, 0, {7, 8}) + "\r\n" +
      test::HexRecord(0x11, 0, {9, 10}) + "\r\n:00000001FF\r\n";
  const std::string overClean = test::HexRecord(0, 4, {0x08, 0x00}) + "\r\n" +
                                test::HexRecord(0, 0, {1, 2, 7, 8}) + "\r\n" +
                                test::HexRecord(0x10, 0, {5, 9, 10}) + "\r\n:00000001FF\r\n";
  // Two 128-byte records under upper address 0x0800 for the same addresses:
  // the data record is the earlier writer, and every byte counts.
  const Bytes first128 = test::RandomBytes(128, 66);
  const Bytes second128 = test::RandomBytes(128, 67);
  const std::string over128 =
      test::HexLines({test::HexRecord(0, 4, {0x08, 0x00}), test::HexRecord(0, 0, first128),
                      test::HexRecord(0, 0, second128)});
  const std::string over128Clean =
      test::HexLines({test::HexRecord(0, 4, {0x08, 0x00}), test::HexRecord(0, 0, second128)});
  // Bank 1's last 8 addresses written twice, 0xFF for 0xFFFF, which bank 1
  // holds there anyway: a range that ends at 0xFFFF.
  const Bytes top1 = {1, 2, 3, 4, 5, 6, 7, 0xFF};
  const Bytes top2 = {9, 8, 7, 6, 5, 4, 3, 0xFF};
  const std::string topText =
      zeroRecords(0, 0xFFF8) +
      test::HexLines({test::HexRecord(0xFFF8, 0, top1), test::HexRecord(0xFFF8, 0, top2)});
  Bytes topBank(0xFFFF, 0x00);
  std::copy_n(top2.begin(), 7, topBank.begin() + 0xFFF8);
  Bytes overBank(0x13, 0x00);
  for (const auto& [at, byte] : std::initializer_list<std::pair<std::size_t, std::uint8_t>>{
           {0, 1}, {1, 2}, {2, 7}, {3, 8}, {0x10, 5}, {0x11, 9}, {0x12, 10}}) {
    overBank[at] = byte;
  }

  // S-records and ELF, whose gaps stay erased: bank 1's top written, the
  // byte for 0xFFFF among it; an address written again under 0x08000000;
  // sample 0 and 0xFFF0 of bank 0; an ELF segment up to 0xFFFF; an ELF file
  // without segments.
  const auto S = test::SRecord;
  const std::string topSrec = S('1', 0xFFF8, {1, 2, 3, 4, 5, 6, 7, 0}) + "\n";
  const std::string top7Srec = S('1', 0xFFF8, {1, 2, 3, 4, 5, 6, 7}) + "\n";
  Bytes topSrecBank(0xFFF8, 0xFF);
  for (std::uint8_t i = 1; i <= 7; ++i) topSrecBank.push_back(i);
  const std::string againSrec =
      test::HexLines({S('3', 0x08000000, {1, 2, 3, 4}), S('3', 0x08000002, {9})}, "\n");
  const std::string againClean = S('3', 0x08000000, {1, 2, 9, 4}) + "\n";
  const std::string blockSrec = test::HexLines({S('1', 0xC0, {0x11}), S('1', 0xFFF0, {0})}, "\n");
  const std::string blockClean = S('1', 0xC0, {0x11}) + "\n";
  Bytes blockBank(0xFFF1, 0xFF);
  blockBank[0xC0] = 0x11;
  blockBank[0xFFF0] = 0x00;
  const Bytes endElf =
      test::ElfFile({.segments = {{.address = 0x0800FFF0, .data = Bytes(16, 0x00)}}});
  Bytes endElfBank(0xFFF0, 0xFF);
  endElfBank.resize(0xFFFF, 0x00);

  const std::map<std::string, Bytes> files = {
      {"a.bin", a},
      {"readback.bin", readback},
      {"65535.bin", part(readback, 65535)},
      {"65536.bin", lastChanged},
      {"70000.bin", longer},
      {"block.bin", intoBlock},
      {"upto.bin", part(readback, 0xFFF0)},
      {"equal.bin", part(readback, 0xFFF8)},
      {"bank1whole.bin", bank1Whole},
      {"bank1last.bin", bank1Last},
      {"bank1.bin", part(bank1Whole, 65535)},
      {"fw.hex", test::AsBytes(hexText)},
      {"end.h00", test::AsBytes(upToEnd)},
      {"end.h01", test::AsBytes(end1)},
      {"end15.h01", test::AsBytes(end1Clean)},
      {"whole.h01", test::AsBytes(bank1WholeHex)},
      {"fw.ihx", test::AsBytes(ihx)},
      {"fw.hex.txt", test::AsBytes(ihx)},
      {"fw.s19.txt", test::AsBytes(srec)},
      {"colon.bin", colon},
      {"app.bin", elf},
      {"old.krm", oldContainer},
      {"empty.bin", {}},
      {"nodata.h01", test::AsBytes(":00000001FF\r\n")},
      {"over.hex", test::AsBytes(overText)},
      {"overclean.hex", test::AsBytes(overClean)},
      {"over128.hex", test::AsBytes(over128)},
      {"over128clean.hex", test::AsBytes(over128Clean)},
      {"top.h01", test::AsBytes(topText)},
      {"top.s19", test::AsBytes(topSrec)},
      {"top7.s19", test::AsBytes(top7Srec)},
      {"again.srec", test::AsBytes(againSrec)},
      {"againclean.srec", test::AsBytes(againClean)},
      {"block.srec", test::AsBytes(blockSrec)},
      {"blockclean.srec", test::AsBytes(blockClean)},
      {"end.elf", endElf},
      {"nothing.elf", test::ElfFile({})},
  };
  for (const auto& [name, bytes] : files) test::WriteFile(bin() / name, bytes);
  fs::create_directory(bin() / "dir.bin");

  const std::string asRaw = ", but it was packed byte for byte as a raw source; ";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
    Bytes bank0;
    Bytes bank1 = {};
    std::vector<std::string> clean = {};  // the same run without the cause
    std::function<void()> before = {};    // what the row needs beyond the files
  };
  for (const Case& c : {
           Case{"SourceFile2 missing",
                {"o.krm", "a.bin", "nope.bin"},
                "SourceFile2 nope.bin is not an existing file; it was dropped and bank 1 is left "
                "erased",
                a,
                {},
                {"o.krm", "a.bin"}},
           Case{"SourceFile2 a directory",
                {"o.krm", "a.bin", "dir.bin"},
                "SourceFile2 dir.bin is not an existing file; it was dropped and bank 1 is left "
                "erased",
                a,
                {},
                {"o.krm", "a.bin"}},
           Case{"65,535 bytes", {"o.krm", "65535.bin"}, "", readback},
           Case{"a whole bank read back, its block in place",
                {"o.krm", "readback.bin"},
                "",
                readback},
           Case{"65,536 bytes, the last one not the XOR byte",
                {"o.krm", "65536.bin"},
                "65536.bin holds 65,536 bytes; its first 65,535 were packed into bank 0 and the "
                "last byte was not",
                readback,
                {},
                {"o.krm", "65535.bin"}},
           Case{"70,000 bytes",
                {"o.krm", "70000.bin"},
                "70000.bin holds 70,000 bytes; its first 65,535 were packed into bank 0 and the "
                "last 4,465 were not",
                readback,
                {},
                {"o.krm", "65535.bin"}},
           Case{"bank 1: a whole bank ending in 0xFF",
                {"o.krm", "a.bin", "bank1whole.bin"},
                "",
                a,
                bank1Whole},
           Case{"bank 1: 65,536 bytes ending in 0x00",
                {"o.krm", "a.bin", "bank1last.bin"},
                "bank1last.bin holds 65,536 bytes; its first 65,535 were packed into bank 1 and "
                "the last byte was not",
                a,
                bank1Whole,
                {"o.krm", "a.bin", "bank1.bin"}},
           Case{"bytes the signature block replaces",
                {"o.krm", "block.bin"},
                "4 bytes that block.bin put at 0xFFF0-0xFFF2, 0xFFF4 of bank 0 were replaced by "
                "the signature block",
                readback,
                {},
                {"o.krm", "upto.bin"}},
           Case{"bytes in the block's place equal to it", {"o.krm", "equal.bin"}, "", readback},
           Case{"Intel HEX reaching 0xFFF5, its gap counted",
                {"o.krm", "fw.hex"},
                "fw.hex leaves 65,523 bytes below its highest record that no record wrote, and "
                "Intel HEX has them packed into bank 0 as 0x00 (the largest gap 0x00C1-0xFFF3, "
                "65,331 bytes); to keep them erased (0xFF), pack the firmware as S-records "
                "(srec_cat fw.hex -intel -o fw.srec) or from its ELF file\n" +
                    kWarning +
                    "2 bytes that fw.hex put at 0xFFF0, 0xFFF5 of bank 0 were replaced by the "
                    "signature block",
                hexBank},
           Case{"Intel HEX reaching 0xFFFF in bank 0",
                {"o.krm", "end.h00"},
                "end.h00 line 1: the byte at 0xFFFF was not packed into bank 0\n" + kWarning +
                    "end.h00 leaves 65,520 bytes below its highest record that no record wrote, "
                    "and Intel HEX has them packed into bank 0 as 0x00 (the largest gap "
                    "0x0000-0xFFEF, 65,520 bytes); to keep them erased (0xFF), pack the firmware "
                    "as S-records (srec_cat end.h00 -intel -o end.srec) or from its ELF file\n" +
                    kWarning +
                    "15 bytes that end.h00 put at 0xFFF0-0xFFFE of bank 0 were replaced by the "
                    "signature block",
                endBank},
           Case{"Intel HEX reaching 0xFFFF in bank 1 twice: its first line named",
                {"o.krm", "a.bin", "end.h01"},
                "end.h01 line 4097: the byte at 0xFFFF was not packed into bank 1",
                a,
                endBank1,
                {"o.krm", "a.bin", "end15.h01"}},
           Case{"bank 1: Intel HEX of a whole bank ending in 0xFF",
                {"o.krm", "a.bin", "whole.h01"},
                "",
                a,
                bank1Whole},
           Case{"Intel HEX text named .ihx",
                {"o.krm", "a.bin", "fw.ihx"},
                "fw.ihx looks like Intel HEX text" + asRaw +
                    "to have it read as Intel HEX, name it .hex, .h00 or .h01",
                a,
                test::AsBytes(ihx)},
           Case{"Intel HEX text named .ihx, as both sources: told once",
                {"o.krm", "fw.ihx", "fw.ihx"},
                "fw.ihx looks like Intel HEX text" + asRaw +
                    "to have it read as Intel HEX, name it .hex, .h00 or .h01",
                test::AsBytes(ihx),
                test::AsBytes(ihx)},
           Case{"Intel HEX text in two files of the same bytes: told for each",
                {"o.krm", "fw.ihx", "fw.hex.txt"},
                "fw.ihx looks like Intel HEX text" + asRaw +
                    "to have it read as Intel HEX, name it .hex, .h00 or .h01\n" + kWarning +
                    "fw.hex.txt looks like Intel HEX text" + asRaw +
                    "to have it read as Intel HEX, name it .hex, .h00 or .h01",
                test::AsBytes(ihx),
                test::AsBytes(ihx)},
           Case{"Intel HEX text named .hex.txt",
                {"o.krm", "fw.hex.txt"},
                "fw.hex.txt looks like Intel HEX text" + asRaw +
                    "to have it read as Intel HEX, name it .hex, .h00 or .h01",
                test::AsBytes(ihx)},
           Case{"Motorola S-records named .s19.txt",
                {"o.krm", "fw.s19.txt"},
                "fw.s19.txt looks like Motorola S-record text" + asRaw +
                    "to have it read, convert it to Intel HEX first (e.g. with srec_cat) and name "
                    "the result .hex, .h00 or .h01",
                test::AsBytes(srec)},
           Case{"a binary that begins with ':'", {"o.krm", "colon.bin"}, "", colon},
           Case{"an ELF file named .bin",
                {"o.krm", "app.bin"},
                "app.bin looks like an ELF file" + asRaw +
                    "to pack its firmware, convert it to Intel HEX first (e.g. objcopy -O ihex "
                    "app.bin app.hex) and name the result .hex, .h00 or .h01",
                elf},
           Case{"a container",
                {"o.krm", "a.bin", "old.krm"},
                "old.krm looks like a container (it begins with ORN KRM V1.0)" + asRaw +
                    "to pack the image it holds, write its banks back out with Krmunpack old.krm "
                    "(old.bank0.bin, old.bank1.bin) and pack those",
                a,
                oldContainer},
           Case{"an empty raw source",
                {"o.krm", "empty.bin"},
                "empty.bin is empty, so bank 0 is left erased",
                {}},
           Case{"Intel HEX without data for bank 1",
                {"o.krm", "a.bin", "nodata.h01"},
                "nodata.h01 holds no data bytes, so bank 1 is left erased",
                a,
                {},
                {"o.krm", "a.bin"}},
           Case{"Intel HEX records written over: the first named, every byte counted",
                {"o.krm", "over.hex"},
                "over.hex line 4: the record for 0x08000002-0x08000003 writes addresses that "
                "line 2 wrote already; 3 bytes were written again in all, and the last write of "
                "each was packed into bank 0",
                overBank,
                {},
                {"o.krm", "overclean.hex"}},
           Case{"Intel HEX 128-byte records written over: the data record named, every byte "
                "counted",
                {"o.krm", "over128.hex"},
                "over128.hex line 3: the record for 0x08000000-0x0800007F writes addresses that "
                "line 2 wrote already; 128 bytes were written again in all, and the last write of "
                "each was packed into bank 0",
                second128,
                {},
                {"o.krm", "over128clean.hex"}},
           Case{"Intel HEX written again up to 0xFFFF: the range's end in four digits",
                {"o.krm", "a.bin", "top.h01"},
                "top.h01 line 4098: the record for 0xFFF8-0xFFFF writes addresses that line 4097 "
                "wrote already; 7 bytes were written again in all, and the last write of each was "
                "packed into bank 1",
                a,
                topBank},
           Case{"a container as both sources: told once",
                {"o.krm", "old.krm", "old.krm"},
                "old.krm looks like a container (it begins with ORN KRM V1.0)" + asRaw +
                    "to pack the image it holds, write its banks back out with Krmunpack old.krm "
                    "(old.bank0.bin, old.bank1.bin) and pack those",
                oldContainer,
                oldContainer},
           Case{"S-records reaching 0xFFFF in bank 1",
                {"o.krm", "a.bin", "top.s19"},
                "top.s19 line 1: the byte at 0xFFFF was not packed into bank 1",
                a,
                topSrecBank,
                {"o.krm", "a.bin", "top7.s19"}},
           Case{"S-records written over",
                {"o.krm", "again.srec"},
                "again.srec line 2: the record for 0x08000002 writes addresses that line 1 wrote "
                "already; 1 byte was written again in all, and the last write of each was packed "
                "into bank 0",
                {1, 2, 9, 4},
                {},
                {"o.krm", "againclean.srec"}},
           Case{"S-records in the signature block's place: only the bytes written count",
                {"o.krm", "block.srec"},
                "1 byte that block.srec put at 0xFFF0 of bank 0 was replaced by the signature "
                "block",
                blockBank,
                {},
                {"o.krm", "blockclean.srec"}},
           Case{"an ELF segment reaching 0xFFFF in bank 0",
                {"o.krm", "end.elf"},
                "end.elf segment 0: the byte at 0xFFFF was not packed into bank 0\n" + kWarning +
                    "15 bytes that end.elf put at 0xFFF0-0xFFFE of bank 0 were replaced by the "
                    "signature block",
                endElfBank},
           Case{"an ELF file without segments in bank 1",
                {"o.krm", "a.bin", "nothing.elf"},
                "nothing.elf holds no data bytes, so bank 1 is left erased",
                a,
                {},
                {"o.krm", "a.bin"}},
           Case{"an argument after SourceFile2",
                {"o.krm", "a.bin", "a.bin", "fw.h01"},
                "1 argument after SourceFile2 was ignored: fw.h01; Krmpack takes its options, "
                "then ObjectFile and one or two sources",
                a,
                a,
                {"o.krm", "a.bin", "a.bin"}},
           Case{"the ObjectFile under another name as SourceFile1",
                {"o.krm", "./o.krm"},
                "ObjectFile o.krm leads to the same file as SourceFile1 ./o.krm, which was read "
                "before the container took its place; Krmunpack o.krm writes bank 0 back out as "
                "o.bank0.bin",
                a,
                {},
                {"o.krm", "a.bin"},
                [&] { test::WriteFile(bin() / "o.krm", a); }},
       }) {
    SCOPED_TRACE(c.name);
    const std::string success = kHead + "Create o.krm success.\n";
    if (c.before) c.before();
    const auto r = Pack(c.args);
    EXPECT_EQ(r.out, success);
    EXPECT_EQ(r.err, c.err.empty() ? "" : kWarning + c.err + "\n");
    EXPECT_EQ(r.status, 0);
    ExpectPacked(bin() / "o.krm", c.bank0, c.bank1);
    const Bytes container = test::ReadFile(bin() / "o.krm");
    fs::remove(bin() / "o.krm");

    if (c.before) {
      c.before();
    } else {
      test::WriteFile(bin() / "o.krm", {'o', 'l', 'd'});
    }
    const Bytes kept = test::ReadFile(bin() / "o.krm");
    const std::vector<std::string> listing = test::ListDir(bin());
    std::vector<std::string> strictArgs = c.args;
    strictArgs.insert(strictArgs.begin(), "--strict");
    const auto strict = Pack(strictArgs);
    if (c.err.empty()) {
      EXPECT_EQ(strict.out, success);
      EXPECT_EQ(strict.err, "");
      EXPECT_EQ(strict.status, 0);
      EXPECT_EQ(test::ReadFile(bin() / "o.krm"), container);
    } else {
      std::string errors = kStrictError + c.err + "\n";
      std::size_t count = 1;
      for (std::size_t at = 0; (at = errors.find("\n" + kWarning, at)) != std::string::npos;) {
        errors.replace(at + 1, kWarning.size(), kStrictError);
        ++count;
      }
      EXPECT_EQ(strict.out,
                kHead + "Error : 007.\no.krm was not written: " + std::to_string(count) +
                    (count == 1 ? " warning, which is an error" : " warnings, which are errors") +
                    " under --strict (on standard error)\n");
      EXPECT_EQ(strict.err, errors);
      EXPECT_EQ(strict.status, 1);
      EXPECT_EQ(test::ReadFile(bin() / "o.krm"), kept);
      EXPECT_EQ(test::ListDir(bin()), listing);
    }
    fs::remove(bin() / "o.krm");
    if (c.clean.empty()) continue;
    const auto clean = Pack(c.clean);
    EXPECT_EQ(clean.out, r.out);
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(test::ReadFile(bin() / "o.krm"), container);
    fs::remove(bin() / "o.krm");
  }
}

TEST_F(KrmpackRun, PacksTheBundledExamplePair) {
  for (const char* name : {"example.h00", "example.h01"}) {
    fs::copy_file(fs::path(KRM_EXAMPLES_DIR) / name, bin() / name);
  }
  const auto r = Pack({"example.krm", "example.h00", "example.h01"});
  EXPECT_EQ(r.out, kHead + "Create example.krm success.\n");
  EXPECT_EQ(r.status, 0);
  // Bank 1: a 64-byte table at 0x0000, then a version string at 0x4000.
  Bytes bank1(0x4000 + 28, 0x00);
  for (std::size_t i = 0; i < 64; ++i) bank1[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const std::string version = "example bank 1, version 1.0";
  std::copy(version.begin(), version.end(), bank1.begin() + 0x4000);
  Bytes bank(kImageSize / 2, 0xFF);
  const SourceLoad load = LoadSource((bin() / "example.h00").string(), bank.data());
  ASSERT_TRUE(load.Loaded());
  const std::int32_t count = load.loadedCount;
  EXPECT_EQ(count, 1913);
  ExpectPacked(bin() / "example.krm", Bytes(bank.begin(), bank.begin() + count), bank1);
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
  const auto r = Pack({"sub\\o.krm", "sub\\a.bin", "sub\\..\\b.bin"});
  EXPECT_EQ(r.out, kHead + "Create sub\\o.krm success.\n");
  EXPECT_EQ(r.status, 0);
  ExpectPacked(bin() / "sub" / "o.krm", a, b);
}

// The command line reaches the tool as the C runtime splits it, with no
// wildcard expansion: "*" and "?" stay in the argument, and the existence test
// never matches them as a pattern.
TEST_F(KrmpackRun, WildcardsAreNeverExpanded) {
  const Bytes a1 = test::RandomBytes(500, 41);
  test::WriteFile(bin() / "a1.bin", a1);
  test::WriteFile(work() / "a1.bin", a1);  // where the runtime would expand them
  for (const std::string src : {"a*.bin", "a?.bin", "*"}) {
    const auto r = Pack({"o.krm", src});
    EXPECT_EQ(r.out, kHead + "Error : 002.\n" + src + " not exists.") << src;
    EXPECT_EQ(r.status, 1) << src;
  }
  // Expanded, "a?.bin" would become a second source "a1.bin" in bank 1.
  auto r = Pack({"o.krm", "a1.bin", "a?.bin"});
  EXPECT_EQ(r.out, kHead + "Create o.krm success.\n");
  ExpectPacked(bin() / "o.krm", a1);
  r = Pack({"o*.krm", "a1.bin"});
  EXPECT_EQ(r.out, kHead + "Error : 004.\no*.krm cannot be written: Invalid argument\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "a1.bin", "o.krm"}));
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
  const auto read = Pack({"o.krm", "held"});
  const auto write = Pack({"held", "fw.bin"});
  CloseHandle(held);
  EXPECT_EQ(read.out, kHead + "Error : 003.\nheld cannot be read: Permission denied\n");
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(write.out, kHead + "Error : 004.\nheld cannot be written: Permission denied\n");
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
  const auto r = Run(deep / kExe, {"o.krm", "fw.bin"});
  EXPECT_EQ(r.out, kHead + "Create o.krm success.\n");
  ExpectPacked(deep / "o.krm", a);
}

#endif

}  // namespace
}  // namespace krm
