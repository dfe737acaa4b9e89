// The files both tools write, under every name the file system takes for
// them: the longest names and paths at the system's limit, a name that names
// a folder, symbolic links (written through, the link kept), hard links,
// permission bits, a folder that refuses new files or cannot be listed, a
// stale temporary file, a standard output that cannot be written, and a
// Krmunpack output that is its own container, by name or as the file on its
// standard input. Each tool runs as its own process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <tuple>

#include "tests/TestSupport.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const std::string& kHead = test::kKrmpackHead;

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return static_cast<unsigned>(st.st_mode) & 0777u;
}

unsigned DefaultMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

class FileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(bin());
    fs::copy_file(KRMPACK_EXE, bin() / "Krmpack");
    test::WriteFile(bin() / "fw.bin", kFirmware);
    // The container that packing fw.bin gives, and what it unpacks to.
    ASSERT_EQ(Pack({"ref.krm", "fw.bin"}).status, 0);
    container_ = test::ReadFile(bin() / "ref.krm");
    fs::remove(bin() / "ref.krm");
  }
  fs::path bin() const { return dir_ / "bin"; }
  // Krmpack names everything from its own folder, bin/.
  test::ProcessResult Pack(const std::vector<std::string>& args) {
    return test::RunProcess(bin() / "Krmpack", args, dir_.path());
  }
  // Krmunpack names everything from the working directory, bin/ here too.
  test::ProcessResult Unpack(const std::vector<std::string>& args) {
    return test::RunProcess(KRMUNPACK_EXE, args, bin());
  }
  std::string Packed(const std::string& name) { return kHead + "Create " + name + " success.\n"; }
  // For the tests that run a tool as user nobody (as root, for what
  // permissions forbid): everybody may reach bin/, and run a copy of
  // Krmunpack in tools/.
  void LetNobodyIn() {
    fs::permissions(dir_.path(), fs::perms(0755));
    fs::permissions(bin(), fs::perms(0755));
    fs::create_directory(tools());
    fs::copy_file(KRMUNPACK_EXE, tools() / "Krmunpack");
  }
  fs::path tools() const { return dir_ / "tools"; }
  // exe run as user nobody, in cwd.
  test::ProcessResult AsNobody(const fs::path& exe, const std::vector<std::string>& args,
                               const fs::path& cwd) {
    std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                    exe.string()};
    all.insert(all.end(), args.begin(), args.end());
    return test::RunProcess("/usr/bin/setpriv", all, cwd);
  }

  const Bytes kFirmware = test::RandomBytes(3000, 5);
  Bytes container_;
  test::TempDir dir_;
};

TEST_F(FileNames, TheLongestNamesWork) {
  // 255 bytes: the most that ext4 and FAT long names take. The temporary
  // and set-aside names are short whatever the target's length.
  const std::string longest(255, 'k');
  auto r = Pack({longest, "fw.bin"});
  EXPECT_EQ(r.out, Packed(longest));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(bin() / longest), container_);
  r = Pack({longest, "fw.bin"});  // over the existing one
  EXPECT_EQ(r.status, 0);

  // A container whose bank files' names are 255 bytes long.
  const std::string base(245, 'b');
  test::WriteFile(bin() / (base + ".krm"), container_);
  test::WriteText(bin() / (base + ".bank1.bin"), "old");
  r = Unpack({"--force", base + ".krm"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(bin() / (base + ".bank0.bin")), kFirmware);
  EXPECT_EQ(test::ReadFile(bin() / (base + ".bank1.bin")), Bytes{});
  EXPECT_EQ(test::ListDir(bin()),
            (std::vector<std::string>{"Krmpack", base + ".bank0.bin", base + ".bank1.bin",
                                      base + ".krm", "fw.bin", longest}));
}

// A folder under parent whose name, as given from parent, is length bytes
// long: folders of at most 200 bytes.
std::string NestedFolder(const fs::path& parent, std::size_t length) {
  std::string folder;
  while (folder.size() < length) {
    if (!folder.empty()) folder += '/';
    const std::size_t room = length - folder.size();
    folder += std::string(room > 201 ? 200 : room, 'd');
  }
  fs::create_directories(parent / folder);
  return folder;
}

// Names up to the longest path the system takes work (PATH_MAX bytes with
// the terminating zero): the temporary and set-aside names are then no longer
// than the target's own. A bank file whose name passes the limit cannot be
// written, and is never said to exist.
TEST_F(FileNames, PathsAtTheSystemsLimitWork) {
  // Krmpack opens bin()/D/o.krm: 4,091 bytes.
  const std::string prefix = bin().string() + "/";
  const std::string packFolder = NestedFolder(bin(), 4085 - prefix.size());
  const std::string object = packFolder + "/o.krm";
  ASSERT_EQ(prefix.size() + object.size(), 4091u);
  auto r = Pack({object, "fw.bin"});
  EXPECT_EQ(r.out, Packed(object));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(bin() / object), container_);
  r = Pack({object, "fw.bin"});  // over the existing one
  EXPECT_EQ(r.out, Packed(object));
  EXPECT_EQ(test::ListDir(bin() / packFolder), std::vector<std::string>{"o.krm"});

  // Krmunpack's names as given, into the same folder of 4,085 bytes: D/c.h00
  // is 4,091 bytes, D/c.bank0.bin 4,097, past the limit.
  const std::string folder = prefix + packFolder;
  fs::remove(bin() / object);
  test::WriteFile(bin() / "c.krm", container_);
  const std::string tooLong =
      "Krmunpack: " + folder + "/c.bank0.bin: cannot write: File name too long\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--output-dir", folder, "c.krm"},
        {"--force", "--output-dir", folder, "c.krm"}}) {
    r = Unpack(args);
    EXPECT_EQ(r.err, tooLong);
    EXPECT_EQ(r.status, 2);
  }
  for (int round = 0; round < 2; ++round) {
    r = Unpack({"--hex", "--force", "--output-dir", folder, "c.krm"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  test::WriteFile(bin() / "c.krm", container_);
  ASSERT_EQ(Unpack({"--hex", "c.krm"}).status, 0);
  EXPECT_EQ(test::ReadFile(folder + "/c.h00"), test::ReadFile(bin() / "c.h00"));
  EXPECT_EQ(test::ReadFile(folder + "/c.h01"), test::ReadFile(bin() / "c.h01"));
  EXPECT_EQ(test::ListDir(folder), (std::vector<std::string>{"c.h00", "c.h01"}));
}

// An ObjectFile that ends in "/" names a folder, which no container replaces:
// refused for the reason a folder named without it is, before anything is
// made in it.
TEST_F(FileNames, AnObjectFileThatNamesAFolderIsRefused) {
  fs::create_directory(bin() / "out");
  for (const std::string name : {"out/", "out", "missing/", "out//"}) {
    const auto r = Pack({name, "fw.bin"});
    EXPECT_EQ(r.out, kHead + "Error : 004.\n" + name + " cannot be written: Is a directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::ListDir(bin() / "out"), std::vector<std::string>{}) << name;
  }
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{"Krmpack", "fw.bin", "out"}));
}

// Standard input that is a file is the container being read: its bank
// files are never written over it, with or without --force. The data came
// whole, but the file is the user's. A pipe stands beside every file.
TEST_F(FileNames, KrmunpackNeverWritesOverTheFileOnItsStandardInput) {
  const std::string refused =
      ": cannot write: this is the container being read, which is never written over\n";
  fs::create_directory(bin() / "st");
  struct Case {
    const char* name;
    std::string command;  // run by the shell in bin(), Krmunpack as $0
    std::string setup;    // the file in st/ that holds the container
    std::string err;
  };
  for (const Case& c : {
           Case{"bank 0", "exec \"$0\" --hex --force --output-dir st - <st/stdin.h00", "stdin.h00",
                "Krmunpack: st/stdin.h00" + refused},
           Case{"bank 1, without --force", "exec \"$0\" --hex --output-dir st/ - <st/stdin.h01",
                "stdin.h01", "Krmunpack: st/stdin.h01" + refused},
           Case{"a raw bank file, by a hard link",
                "ln st/fw.krm st/stdin.bank1.bin && exec \"$0\" --force --output-dir st - "
                "<st/fw.krm",
                "fw.krm", "Krmunpack: st/stdin.bank1.bin" + refused},
       }) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : test::ListDir(bin() / "st")) fs::remove(bin() / "st" / name);
    test::WriteFile(bin() / "st" / c.setup, container_);
    const auto r = test::RunProcess("/bin/sh", {"-c", c.command, KRMUNPACK_EXE}, bin());
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(test::ReadFile(bin() / "st" / c.setup), container_);
    fs::remove(bin() / "st" / "stdin.bank1.bin");
    EXPECT_EQ(test::ListDir(bin() / "st"), std::vector<std::string>{c.setup});
  }
  // Through a pipe, the file the bank file's name leads to is not the one
  // being read: it is replaced, with --force.
  const auto r = test::RunProcess(
      "/bin/sh", {"-c", "cat st/fw.krm | exec \"$0\" --force --output-dir st -", KRMUNPACK_EXE},
      bin());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(bin() / "st" / "stdin.bank0.bin"), kFirmware);
}

// A name that is a symbolic link is written through it: the file it leads to
// gets the new bytes, and the link stays a link.
TEST_F(FileNames, SymbolicLinksAreWrittenThrough) {
  fs::create_directory(bin() / "flasher");
  fs::create_directory(bin() / "sub");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it points at
    std::string object;                                      // the name Krmpack is given
    std::string file;                                        // the file that must get the bytes
    bool existed;
  };
  for (const Case& c : {
           Case{"link", {{"link.krm", "flasher/fw.krm"}}, "link.krm", "flasher/fw.krm", true},
           Case{"absolute link",
                {{"abs.krm", (bin() / "flasher" / "fw.krm").string()}},
                "abs.krm",
                "flasher/fw.krm",
                true},
           Case{"dangling link: creates the file it names",
                {{"new.krm", "flasher/new.krm"}},
                "new.krm",
                "flasher/new.krm",
                false},
           Case{"a chain of links",
                {{"a.krm", "b.krm"}, {"b.krm", "sub/c.krm"}, {"sub/c.krm", "../flasher/fw.krm"}},
                "a.krm",
                "flasher/fw.krm",
                true},
           Case{"a link in a subfolder, relative to its own folder",
                {{"sub/rel.krm", "../flasher/fw.krm"}},
                "sub/rel.krm",
                "flasher/fw.krm",
                true},
       }) {
    SCOPED_TRACE(c.name);
    if (c.existed) test::WriteText(bin() / c.file, "old firmware");
    for (const auto& [name, to] : c.links) fs::create_symlink(to, bin() / name);
    const auto r = Pack({c.object, "fw.bin"});
    EXPECT_EQ(r.out, Packed(c.object));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::ReadFile(bin() / c.file), container_);
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(bin() / name)) << name;
      EXPECT_EQ(fs::read_symlink(bin() / name), to) << name;
      fs::remove(bin() / name);
    }
    fs::remove(bin() / c.file);
    EXPECT_EQ(test::ListDir(bin() / "flasher"), std::vector<std::string>{});
    EXPECT_EQ(test::ListDir(bin() / "sub"), std::vector<std::string>{});
  }

  // Krmunpack's bank files likewise, replaced as a pair through their links.
  test::WriteFile(bin() / "fw.krm", container_);
  test::WriteText(bin() / "flasher" / "b0.bin", "old bank 0");
  fs::create_symlink("flasher/b0.bin", bin() / "fw.bank0.bin");
  fs::create_symlink("flasher/b1.bin", bin() / "fw.bank1.bin");  // dangling
  const auto r = Unpack({"--force", "fw.krm"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::ReadFile(bin() / "flasher" / "b0.bin"), kFirmware);
  EXPECT_EQ(test::ReadFile(bin() / "flasher" / "b1.bin"), Bytes{});
  EXPECT_TRUE(fs::is_symlink(bin() / "fw.bank0.bin"));
  EXPECT_TRUE(fs::is_symlink(bin() / "fw.bank1.bin"));
  EXPECT_EQ(test::ListDir(bin() / "flasher"), (std::vector<std::string>{"b0.bin", "b1.bin"}));
}

// Krmpack reached through a symbolic link takes names from the folder of the
// file the link leads to, not the link's; through a hard link, from that
// name's own folder. A file beside the link is never read.
TEST_F(FileNames, ThroughALinkNamesAreTakenFromTheFolderOfTheFileRun) {
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  test::WriteText(elsewhere / "fw.bin", "an old firmware beside the link");
  struct Case {
    const char* name;
    std::function<void(const fs::path&, const fs::path&)> link;
    fs::path folder;  // where names are taken from
  };
  for (const Case& c : {
           Case{"symbolic link", [](auto&to, auto&at) { fs::create_symlink(to, at); }, bin()},
           Case{"hard link", [](auto&to, auto&at) { fs::create_hard_link(to, at); }, elsewhere},
       }) {
    SCOPED_TRACE(c.name);
    c.link(bin() / "Krmpack", elsewhere / "Krmpack");
    const auto r = test::RunProcess(elsewhere / "Krmpack", {"out.krm", "fw.bin"}, dir_.path());
    EXPECT_EQ(r.out, Packed("out.krm"));
    EXPECT_EQ(r.status, 0);
    const Bytes read = test::ReadFile(c.folder / "fw.bin");
    EXPECT_EQ(test::ReadFile(c.folder / "out.krm"), test::PackedContainer(read));
    fs::remove(c.folder / "out.krm");
    fs::remove(elsewhere / "Krmpack");
  }
  EXPECT_EQ(test::ListDir(elsewhere), std::vector<std::string>{"fw.bin"});
}

// An ObjectFile that leads to the file of a source, by a link either way or
// as a hard link of it, gets a warning, after the source was read: the
// container is the one that source gives, in the file the ObjectFile leads
// to (through a hard link, a new file: the source's name keeps its bytes).
TEST_F(FileNames, AnObjectFileThatLeadsToASourceIsWarnedAbout) {
  struct Case {
    const char* name;
    std::function<void()> link;
    std::string object;
    std::string source;
    std::string written;  // the file that holds the container afterwards
    bool sourceKept;      // fw.bin still holds the firmware
  };
  for (const Case& c : {
           Case{"the ObjectFile a symbolic link to the source",
                [&] { fs::create_symlink("fw.bin", bin() / "link.krm"); }, "link.krm", "fw.bin",
                "fw.bin", false},
           Case{"the source a symbolic link to the ObjectFile",
                [&] { fs::create_symlink("fw.bin", bin() / "link.bin"); }, "fw.bin", "link.bin",
                "fw.bin", false},
           Case{"the ObjectFile a hard link of the source",
                [&] { fs::create_hard_link(bin() / "fw.bin", bin() / "hard.krm"); }, "hard.krm",
                "fw.bin", "hard.krm", true},
       }) {
    SCOPED_TRACE(c.name);
    test::WriteFile(bin() / "fw.bin", kFirmware);
    c.link();
    const auto r = Pack({c.object, c.source});
    EXPECT_EQ(r.out, Packed(c.object));
    EXPECT_EQ(r.err, "Krmpack: warning: ObjectFile " + c.object +
                         " leads to the same file as SourceFile1 " + c.source +
                         ", which was read before the container took its place; Krmunpack " +
                         c.object + " writes bank 0 back out as " +
                         c.object.substr(0, c.object.find('.')) + ".bank0.bin\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::ReadFile(bin() / c.written), container_);
    if (c.sourceKept) {
      EXPECT_EQ(test::ReadFile(bin() / "fw.bin"), kFirmware);
    }
    for (const char* name : {"link.krm", "link.bin", "hard.krm"}) fs::remove(bin() / name);
  }
  // Two files of their own: no warning.
  test::WriteFile(bin() / "fw.bin", kFirmware);
  test::WriteFile(bin() / "other.krm", kFirmware);
  const auto r = Pack({"other.krm", "fw.bin"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(test::ReadFile(bin() / "other.krm"), container_);
}

// The new file is a file of its own: the other names of a hard-linked
// container keep the old bytes.
TEST_F(FileNames, AHardLinkedContainerBecomesANewFile) {
  test::WriteText(bin() / "fw.krm", "old firmware");
  fs::create_hard_link(bin() / "fw.krm", bin() / "other.krm");
  const auto r = Pack({"fw.krm", "fw.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(bin() / "fw.krm"), container_);
  EXPECT_EQ(test::ReadFile(bin() / "other.krm"),
            (Bytes{'o', 'l', 'd', ' ', 'f', 'i', 'r', 'm', 'w', 'a', 'r', 'e'}));
  EXPECT_EQ(fs::hard_link_count(bin() / "fw.krm"), 1u);
}

TEST_F(FileNames, AReplacedFileKeepsItsPermissionBits) {
  test::WriteText(bin() / "fw.krm", "old");
  fs::permissions(bin() / "fw.krm", fs::perms(0640));
  ASSERT_EQ(Pack({"fw.krm", "fw.bin"}).status, 0);
  EXPECT_EQ(ModeOf(bin() / "fw.krm"), 0640u);
  // Read-only for everybody: the new file is read-only too.
  fs::permissions(bin() / "fw.krm", fs::perms(0444));
  ASSERT_EQ(Pack({"fw.krm", "fw.bin"}).status, 0);
  EXPECT_EQ(ModeOf(bin() / "fw.krm"), 0444u);
  EXPECT_EQ(test::ReadFile(bin() / "fw.krm"), container_);
  // A new file gets the usual default.
  ASSERT_EQ(Pack({"new.krm", "fw.bin"}).status, 0);
  EXPECT_EQ(ModeOf(bin() / "new.krm"), DefaultMode());

  test::WriteText(bin() / "new.bank0.bin", "old");
  fs::permissions(bin() / "new.bank0.bin", fs::perms(0600));
  ASSERT_EQ(Unpack({"--force", "new.krm"}).status, 0);
  EXPECT_EQ(ModeOf(bin() / "new.bank0.bin"), 0600u);
  EXPECT_EQ(ModeOf(bin() / "new.bank1.bin"), DefaultMode());
}

// The status reports the container: written and in place, it is a success
// even when the success line cannot be printed, and nothing more is said.
TEST_F(FileNames, AFullOrClosedStandardOutputDoesNotUndoASuccess) {
  const std::string krmpack = (bin() / "Krmpack").string();
  for (const std::string redirect : {">/dev/full", ">&-"}) {
    SCOPED_TRACE(redirect);
    test::WriteText(bin() / "out.krm", "old");
    const auto r = test::RunProcess(
        "/bin/sh", {"-c", "exec \"$0\" out.krm fw.bin " + redirect, krmpack}, dir_.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::ReadFile(bin() / "out.krm"), container_);
  }
  // A failure stays a failure.
  const auto r = test::RunProcess(
      "/bin/sh", {"-c", "exec \"$0\" out.krm nope.bin >/dev/full", krmpack}, dir_.path());
  EXPECT_EQ(r.status, 1);
}

// Krmunpack never writes over the container it reads, whatever name or link
// leads there, with or without --force.
TEST_F(FileNames, KrmunpackNeverWritesOverItsOwnContainer) {
  const std::string refused =
      ": cannot write: this is the container being read, which is never written over\n";
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::vector<std::string> args;
    std::string file;       // the output that is the container
    std::string container;  // the container's own name
  };
  for (const Case& c : {
           Case{"a container named like its Intel HEX bank 0",
                [&] { test::WriteFile(bin() / "fw.h00", container_); },
                {"--hex", "--force", "fw.h00"},
                "fw.h00",
                "fw.h00"},
           Case{"the same without --force",
                [&] { test::WriteFile(bin() / "fw.h00", container_); },
                {"--hex", "fw.h00"},
                "fw.h00",
                "fw.h00"},
           Case{"a bank file that is a link to the container",
                [&] {
                  test::WriteFile(bin() / "fw.krm", container_);
                  fs::create_symlink("fw.krm", bin() / "fw.bank1.bin");
                },
                {"--force", "fw.krm"},
                "fw.bank1.bin",
                "fw.krm"},
           Case{"a bank file that is a hard link of the container",
                [&] {
                  test::WriteFile(bin() / "fw.krm", container_);
                  fs::create_hard_link(bin() / "fw.krm", bin() / "fw.bank0.bin");
                },
                {"--force", "fw.krm"},
                "fw.bank0.bin",
                "fw.krm"},
       }) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : test::ListDir(bin())) {
      if (name != "Krmpack" && name != "fw.bin") fs::remove(bin() / name);
    }
    c.setup();
    const auto before = test::ListDir(bin());
    const auto r = Unpack(c.args);
    EXPECT_EQ(r.err, "Krmunpack: " + c.file + refused);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(test::ReadFile(bin() / c.container), container_);
    EXPECT_EQ(test::ListDir(bin()), before);
  }
}

// In a folder that tells letter case apart, a container and a bank file whose
// names differ only in case are two files, and both keep working: the bank
// file is refused only when it exists and --force is not given, and replaced
// with it; the container is never touched. (On a folder that ignores case the
// bank file is the container and is refused: tests/fat_test.sh.)
TEST_F(FileNames, NamesThatDifferOnlyInCaseAreTwoFilesWhereTheFolderTellsThemApart) {
  test::WriteText(bin() / "case-probe", "");
  if (fs::exists(bin() / "CASE-PROBE")) GTEST_SKIP() << "this folder ignores letter case";
  fs::remove(bin() / "case-probe");
  // The Intel HEX bank files of the container, as named after fw.krm.
  test::WriteFile(bin() / "fw.krm", container_);
  ASSERT_EQ(Unpack({"--hex", "fw.krm"}).status, 0);
  const Bytes hex[2] = {test::ReadFile(bin() / "fw.h00"), test::ReadFile(bin() / "fw.h01")};
  for (const char* name : {"fw.krm", "fw.h00", "fw.h01"}) fs::remove(bin() / name);

  for (const auto& [container, base, bank] :
       {std::tuple<std::string, std::string, int>{"FW.H00", "FW", 0}, {"Fw1.H01", "Fw1", 1}}) {
    SCOPED_TRACE(container);
    const std::string twin = base + (bank == 0 ? ".h00" : ".h01");
    test::WriteFile(bin() / container, container_);
    test::WriteText(bin() / twin, "old bank file");
    auto r = Unpack({"--hex", container});
    EXPECT_EQ(r.err, "Krmunpack: " + twin + ": exists; use --force to replace it\n");
    EXPECT_EQ(r.status, 2);
    r = Unpack({"--hex", "--force", container});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(test::ReadFile(bin() / container), container_);
    EXPECT_EQ(test::ReadFile(bin() / (base + ".h00")), hex[0]);
    EXPECT_EQ(test::ReadFile(bin() / (base + ".h01")), hex[1]);
  }
}

// A folder that refuses new files, for a user who may write the file itself:
// the reason names the folder. Needs root, to run the tools as another user.
TEST_F(FileNames, AFolderThatRefusesNewFilesIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tools as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  // Nobody but root may add a file to locked/, whose files are writable by
  // all.
  LetNobodyIn();
  fs::create_directory(bin() / "locked");
  test::WriteText(bin() / "locked" / "old.krm", "old");
  test::WriteFile(bin() / "locked" / "fw.krm", container_);
  test::WriteText(bin() / "locked" / "fw.bank0.bin", "old 0");
  test::WriteText(bin() / "locked" / "fw.bank1.bin", "old 1");
  for (const char* name : {"old.krm", "fw.bank0.bin", "fw.bank1.bin"}) {
    fs::permissions(bin() / "locked" / name, fs::perms(0666));
  }
  fs::permissions(bin() / "locked", fs::perms(0755));

  auto r = AsNobody(bin() / "Krmpack", {"locked/old.krm", "fw.bin"}, dir_.path());
  EXPECT_EQ(r.out, kHead +
                       "Error : 004.\nlocked/old.krm cannot be written: Permission denied "
                       "(no file can be made in " +
                       (bin() / "locked").string() + "/)\n");
  EXPECT_EQ(r.status, 1);

  r = AsNobody(tools() / "Krmunpack", {"--force", "locked/fw.krm"}, bin());
  EXPECT_EQ(r.err,
            "Krmunpack: locked/fw.bank0.bin: cannot write: Permission denied (no file can be made "
            "in locked/)\n");
  EXPECT_EQ(r.status, 2);

  EXPECT_EQ(test::ReadFile(bin() / "locked" / "old.krm"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(test::ReadFile(bin() / "locked" / "fw.bank0.bin"), (Bytes{'o', 'l', 'd', ' ', '0'}));
  EXPECT_EQ(test::ListDir(bin() / "locked"),
            (std::vector<std::string>{"fw.bank0.bin", "fw.bank1.bin", "fw.krm", "old.krm"}));
}

// A file that a killed run left behind holds the first temporary name of a
// later run with the same process number: each tool passes over it to the
// next name, and leaves it as it is. The shell makes that file under its own
// process number, then becomes the tool.
TEST_F(FileNames, AStaleTemporaryFileOfTheSameProcessNumberIsPassedOver) {
  const std::string leaveStale = "printf stale > .krm$$-0.tmp && exec \"$0\" \"$@\"";
  struct Case {
    fs::path exe;
    std::vector<std::string> args;
    std::string out;
    std::vector<std::pair<std::string, Bytes>> written;
  };
  for (const Case& c : {
           Case{
               bin() / "Krmpack", {"fw.krm", "fw.bin"}, Packed("fw.krm"), {{"fw.krm", container_}}},
           Case{KRMUNPACK_EXE,
                {"fw.krm"},
                "fw.bank0.bin: bank 0, 3,000 bytes\nfw.bank1.bin: bank 1, 0 bytes\n",
                {{"fw.bank0.bin", kFirmware}, {"fw.bank1.bin", Bytes{}}}},
       }) {
    SCOPED_TRACE(c.exe.filename().string());
    test::WriteFile(bin() / "fw.krm", container_);
    std::vector<std::string> args = {"-c", leaveStale, c.exe.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = test::RunProcess("/bin/sh", args, bin());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    for (const auto& [name, bytes] : c.written) EXPECT_EQ(test::ReadFile(bin() / name), bytes);
    std::vector<std::string> scratch;
    for (const std::string& name : test::ListDir(bin())) {
      if (name.starts_with(".krm")) scratch.push_back(name);
    }
    ASSERT_EQ(scratch.size(), 1u) << "the stale file only";
    EXPECT_TRUE(scratch[0].ends_with("-0.tmp")) << scratch[0];
    EXPECT_EQ(test::ReadFile(bin() / scratch[0]), (Bytes{'s', 't', 'a', 'l', 'e'}));
    fs::remove(bin() / scratch[0]);
  }
}

// Whether a bank file whose name differs from the container's only in letter
// case is the container, only the folder's listing tells (FAT gives the two
// spellings ids of their own). A user who may not list the folder is refused
// that bank file, with or without --force, and both files stay as they are;
// where the same user may list the folder, it is replaced with --force. Run as
// user nobody, since root lists every folder.
TEST_F(FileNames, ABankFileThatMayBeTheContainerIsRefusedWhereTheFolderCannotBeListed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tools as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  test::WriteText(bin() / "case-probe", "");
  if (fs::exists(bin() / "CASE-PROBE")) GTEST_SKIP() << "this folder ignores letter case";
  fs::remove(bin() / "case-probe");
  LetNobodyIn();
  test::WriteFile(bin() / "fw.krm", container_);
  ASSERT_EQ(Unpack({"--hex", "fw.krm"}).status, 0);
  const Bytes hex0 = test::ReadFile(bin() / "fw.h00");
  const Bytes old = {'o', 'l', 'd'};
  const std::string refused =
      "Krmunpack: f/FW.h00: cannot write: this is the container being read, which is never "
      "written over\n";
  struct Case {
    unsigned mode;
    std::vector<std::string> options;
    std::string err;
    int status;
    Bytes bank0;  // what FW.h00 holds afterwards
  };
  for (const Case& c : {
           Case{0333, {"--hex", "--force"}, refused, 2, old},
           Case{0333, {"--hex"}, refused, 2, old},
           Case{
               0777, {"--hex"}, "Krmunpack: f/FW.h00: exists; use --force to replace it\n", 2, old},
           Case{0777, {"--hex", "--force"}, "", 0, hex0},
       }) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.options.size() > 1 ? " --force" : ""));
    const fs::path f = bin() / "f";
    if (fs::exists(f)) fs::permissions(f, fs::perms(0700));
    fs::remove_all(f);
    fs::create_directory(f);
    test::WriteFile(f / "FW.H00", container_);
    test::WriteFile(f / "FW.h00", old);
    fs::permissions(f / "FW.H00", fs::perms(0644));
    fs::permissions(f / "FW.h00", fs::perms(0666));
    fs::permissions(f, fs::perms(c.mode));
    std::vector<std::string> args = c.options;
    args.push_back("f/FW.H00");
    const auto r = AsNobody(tools() / "Krmunpack", args, bin());
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(test::ReadFile(f / "FW.H00"), container_);
    EXPECT_EQ(test::ReadFile(f / "FW.h00"), c.bank0);
    EXPECT_EQ(test::ListDir(f).size(), c.status == 0 ? 3u : 2u) << "FW.H00, FW.h00 (and FW.h01)";
  }
}

}  // namespace
}  // namespace krm
