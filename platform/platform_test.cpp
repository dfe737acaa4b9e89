#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

#include "platform/host.h"
#include "tests/FaultSeam.h"
#include "tests/TestSupport.h"

namespace krm::platform {
namespace {

namespace fault = test::fault;

// dir is what DirectoryPart must give and folder what FolderOf must give. They part on Windows,
// where "C:/krm/Krmpack.exe" has the dir "C:" but the folder "C:/krm/".
struct PathCase {
  const char* path;
  const char* dir;
  const char* ext;
  const char* folder;  // as the file system reads the name
};

#ifdef _WIN32
// A backslash or a colon separates; a forward slash is a plain byte to the
// tools, and a separator to the file system.
const PathCase kPathCases[] = {
    {"C:\\krm\\Krmpack.exe", "C:\\krm\\", ".exe", "C:\\krm\\"},
    {"Krmpack", "", "", ""},
    {"C:Krmpack.exe", "C:", ".exe", "C:"},
    {"C:/krm/Krmpack.exe", "C:", ".exe", "C:/krm/"},
    {"/opt/krm/Krmpack", "", "", "/opt/krm/"},
    {"\\\\server\\share\\fw.h01", "\\\\server\\share\\", ".h01", "\\\\server\\share\\"},
    {"C:\\a\\fw.hex.bin", "C:\\a\\", ".bin", "C:\\a\\"},
    {"C:\\a\\dir.hex\\fw", "C:\\a\\dir.hex\\", "", "C:\\a\\dir.hex\\"},
    {"C:\\a\\fw.hex:stream", "C:\\a\\fw.hex:", "", "C:\\a\\fw.hex:"},
    {"C:\\a\\dir.hex/fw", "C:\\a\\", ".hex/fw", "C:\\a\\dir.hex/"},
    {"\\", "\\", "", "\\"},
};
#else
// Here dir and folder agree in every row, as a slash is the one separator for both. A dot counts
// only in the last part, so "/a/dir.hex/fw" has no extension, while "/a/.hidden" is all extension
// after its folder.
const PathCase kPathCases[] = {
    {"/opt/krm/Krmpack", "/opt/krm/", "", "/opt/krm/"},
    {"Krmpack", "", "", ""},
    {"/", "/", "", "/"},
    {"/a/fw.H00", "/a/", ".H00", "/a/"},
    {"/a/fw.hex.bin", "/a/", ".bin", "/a/"},
    {"/a/dir.hex/fw", "/a/dir.hex/", "", "/a/dir.hex/"},
    {"a\\b.x", "", ".x", ""},  // a backslash is a plain byte here
    {"/a/.hidden", "/a/", ".hidden", "/a/"},
};
#endif

TEST(PathPieces, DirectoryPartAndExtension) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(c.path), c.dir);
    EXPECT_EQ(ExtractExtension(c.path), c.ext);
    EXPECT_EQ(FolderOf(c.path), c.folder);
  }
  // The byte C4 is a letter in some code pages and must come through unchanged. The Z after it
  // also ends the hex escape; a letter from A to F there would be read as part of it.
  EXPECT_EQ(LowerCase("FW.HeX\xC4Z"), "fw.hex\xC4z");
}

TEST(PathPieces, NamesThatEndInASeparatorNameAFolder) {
  for (const auto& [name, folder] : {
           std::pair<const char*, bool>{"out/", true},
           {"/", true},
           {"a/b/", true},
           {"out", false},
           {"", false},
           {"out/.", false},
#ifdef _WIN32
           {"out\\", true},
           {"C:\\", true},
#else
           {"out\\", false},  // a plain byte here
#endif
       }) {
    EXPECT_EQ(NamesAFolder(name), folder) << name;
  }
}

TEST(PathPieces, FullPaths) {
  struct Case {
    const char* name;
    bool full;
  };
  for (const Case& c : {
#ifdef _WIN32
           Case{"C:\\fw\\app.hex", true},
           Case{"z:/fw/app.hex", true},
           Case{"\\\\server\\share\\app.hex", true},
           Case{"\\\\?\\C:\\app.hex", true},
           Case{"C:app.hex", false},
           Case{"C:", false},
           Case{"\\fw\\app.hex", false},
           Case{"/fw/app.hex", false},
           Case{"1:\\app.hex", false},
           Case{"fw\\app.hex", false},
#else
           Case{"/home/dev/fw/app.hex", true},
           Case{"/", true},
           Case{"//fw", true},
           Case{"fw/app.hex", false},
           Case{"./app.hex", false},
           Case{"C:\\fw\\app.hex", false},
           Case{"", false},
#endif
       }) {
    // The text alone decides: none of these names has to exist. On Windows "C:app.hex" and
    // "\fw\app.hex" fail, since they still depend on a current folder or drive.
    EXPECT_EQ(IsFullPath(c.name), c.full) << c.name;
  }
}

TEST(TextServices, NumbersInGroupsOfThree) {
  for (const auto& [n, text] : {std::pair<std::uint64_t, const char*>{0, "0"},
                                {999, "999"},
                                {1000, "1,000"},
                                {131072, "131,072"},
                                {629145600, "629,145,600"}}) {
    EXPECT_EQ(Grouped(n), text);
  }
}

#ifdef _WIN32
const char* const kTestProgram = "krm_tests.exe";
#else
const char* const kTestProgram = "krm_tests";
#endif

TEST(ExecutablePathTest, NamesTheRunningProgram) {
  // With no argv0 to fall back on, a failed system lookup gives an empty string, and the test
  // stops at the ASSERT below.
  const std::string path = ExecutablePath(nullptr);
  const std::string dir = DirectoryPart(path);
  ASSERT_FALSE(dir.empty()) << path;
  EXPECT_EQ(LowerCase(path.substr(dir.size())), kTestProgram);
#ifdef _WIN32
  // A full path from the system: a drive or a share, and backslashes.
  EXPECT_TRUE(path.rfind("\\\\", 0) == 0 || path.substr(1, 2) == ":\\") << path;
  EXPECT_EQ(dir.back(), '\\');
#endif
  EXPECT_TRUE(FileExists(path));
}

#ifdef _WIN32

TEST(FileExistsTest, OnlyFilesPass) {
  test::TempDir dir;
  test::WriteFile(dir / "file", {1});
  std::filesystem::create_directory(dir / "dir");
  const std::string base = dir.path().string() + "\\";
  EXPECT_TRUE(FileExists(base + "file"));
  EXPECT_TRUE(FileExists(dir.path().string() + "/file"));  // the system takes "/" too
  // "*" and "?" would match "file" as a pattern; the test wants one name.
  for (const char* name : {"dir", "missing", "fil?", "f*", "*", "dir\\", "NUL", "CON"}) {
    EXPECT_FALSE(FileExists(base + name)) << name;
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("NUL"));
}

#else

TEST(FileExistsTest, OnlyRegularFilesPass) {
  test::TempDir dir;
  test::WriteFile(dir / "file", {1});
  std::filesystem::create_directory(dir / "dir");
  // Opening a FIFO to read it waits for a writer, so an existence test that opened the name would
  // hang here.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "file", dir / "link");
  std::filesystem::create_symlink(dir / "dir", dir / "dirlink");
  // A link to itself: the lookup fails with an error other than "missing", and that has to read as
  // false too.
  std::filesystem::create_symlink(dir / "loop", dir / "loop");
  EXPECT_TRUE(FileExists((dir / "file").string()));
  EXPECT_TRUE(FileExists((dir / "link").string()));
  for (const char* name : {"dir", "fifo", "dirlink", "loop", "missing"}) {
    EXPECT_FALSE(FileExists((dir / name).string())) << name;
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("/dev/null"));
}

#endif

TEST(ListFolderTest, EveryNameAsSpelledAndNoDotEntries) {
  test::TempDir dir;
  test::WriteFile(dir / "a.bin", {1});
  test::WriteFile(dir / "FW.H00", {2});
  std::filesystem::create_directory(dir / "sub");
  // The folder needs its trailing separator, since the Windows ListFolder puts "*" straight after
  // it.
  const std::string folder = dir.path().string() + "/";
  std::vector<std::string> names;
  host::Error error = 0;
  ASSERT_TRUE(host::ListFolder(folder, names, error)) << host::Describe(error);
  // A folder is listed in no set order. Sorted by byte value, the capital F comes before the small
  // a.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FW.H00", "a.bin", "sub"}));
  EXPECT_FALSE(host::ListFolder(folder + "missing/", names, error));
  EXPECT_TRUE(host::NotFound(error)) << host::Describe(error);
}

// Names that differ only in letter case are one file where the folder
// ignores case (Windows folders), two files where it tells them apart.
TEST(SameFileTest, NamesThatDifferOnlyInCase) {
  test::TempDir dir;
  test::WriteFile(dir / "FW.H00", {1});
  const std::string upper = (dir / "FW.H00").string();
  const std::string lower = (dir / "FW.h00").string();
  EXPECT_TRUE(SameFile(upper, upper));
  // Asks the folder itself, while only the upper-case name has been written, as case rules belong
  // to the file system and not to the host alone.
  const bool ignoresCase = std::filesystem::exists(lower);
#ifdef _WIN32
  ASSERT_TRUE(ignoresCase);
#endif
  if (ignoresCase) {
    EXPECT_TRUE(SameFile(lower, upper));
    EXPECT_TRUE(SameFile(upper, lower));
    return;
  }
  EXPECT_FALSE(SameFile(lower, upper)) << "no such file yet";
  // Reached only where case counts; in a folder that ignores it, this write would go into FW.H00
  // itself.
  test::WriteFile(dir / "FW.h00", {2});
  EXPECT_FALSE(SameFile(lower, upper));
  EXPECT_FALSE(SameFile(upper, lower));
}

// One file against many names answers as SameFile does for each, links
// included; a file that is not there matches nothing.
TEST(SameFileTest, OneFileAgainstManyNames) {
  test::TempDir dir;
  test::WriteFile(dir / "c.krm", {1});
  test::WriteFile(dir / "other", {1});
  struct Case {
    const char* name;
    bool same;
  };
  std::filesystem::create_directory(dir / "sub");
  // Other spellings of the same name: the file system resolves them.
  std::vector<Case> cases = {{"c.krm", true},          {"./c.krm", true}, {"sub/../c.krm", true},
                             {"sub//..//c.krm", true}, {"other", false},  {"missing", false}};
#ifndef _WIN32
  std::filesystem::create_symlink("c.krm", dir / "link");
  std::filesystem::create_symlink("link", dir / "link2");
  std::filesystem::create_symlink("nowhere", dir / "dangling");
  cases.insert(cases.end(), {{"link", true}, {"link2", true}, {"dangling", false}});
#endif
  const std::string path = (dir / "c.krm").string();
  SameFileTest container(path);
  SameFileTest missing((dir / "nope").string());
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      const std::string name = (dir / c.name).string();
      EXPECT_EQ(container.Matches(name), c.same) << c.name;
      EXPECT_EQ(SameFile(name, path), c.same) << c.name;
      EXPECT_FALSE(missing.Matches(name)) << c.name;
    }
  }
}

// Names of one file in two folders whose names differ only in letter case:
// where the file system tells case apart, two folders, each with a file of
// its own (the listing of the folder above holds both spellings); where it
// ignores case, one folder and one file.
TEST(SameFileTest, FoldersThatDifferOnlyInCase) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  test::WriteFile(dir / "sub" / "c.krm", {1});
  const bool ignoresCase = std::filesystem::exists(dir / "SUB");
#ifdef _WIN32
  ASSERT_TRUE(ignoresCase);
#endif
  if (!ignoresCase) {
    std::filesystem::create_directory(dir / "SUB");
    test::WriteFile(dir / "SUB" / "c.krm", {1});
    test::WriteFile(dir / "SUB" / "C.KRM", {1});
  }
  const std::string lower = (dir / "sub" / "c.krm").string();
  for (const char* name : {"SUB/c.krm", "SUB/C.KRM", "./SUB/../SUB/c.krm"}) {
    const std::string path = dir.path().string() + "/" + name;
    EXPECT_EQ(SameFile(path, lower), ignoresCase) << name;
    EXPECT_EQ(SameFile(lower, path), ignoresCase) << name;
  }
}

#ifdef _WIN32
using Handle = HANDLE;
#else
using Handle = int;
#endif

// Standard input is handle for as long as it lives (the process's own is
// put back after).
class StandardInputFrom {
 public:
#ifdef _WIN32
  explicit StandardInputFrom(Handle handle) : saved_(GetStdHandle(STD_INPUT_HANDLE)) {
    SetStdHandle(STD_INPUT_HANDLE, handle);
  }
  ~StandardInputFrom() {
    SetStdHandle(STD_INPUT_HANDLE, saved_);
  }
#else
  explicit StandardInputFrom(Handle handle) : saved_(dup(0)) {
    dup2(handle, 0);
  }
  ~StandardInputFrom() {
    dup2(saved_, 0);
    close(saved_);
  }
#endif
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  Handle saved_;
};

// Standard input that is a file is that file for the same-file test,
// whichever name leads to it; a pipe is beside every file.
TEST(SameFileTest, StandardInputIsTheFileItReads) {
  test::TempDir dir;
  test::WriteFile(dir / "stdin.h00", {1, 2});
  test::WriteFile(dir / "other", {1, 2});
  struct Case {
    const char* name;
    bool same;
  };
  std::vector<Case> cases = {
      {"stdin.h00", true}, {"./stdin.h00", true}, {"other", false}, {"missing", false}};
#ifndef _WIN32
  std::filesystem::create_symlink("stdin.h00", dir / "link");
  std::filesystem::create_hard_link(dir / "stdin.h00", dir / "hard");
  cases.insert(cases.end(), {{"link", true}, {"hard", true}});
#endif
  const std::string file = (dir / "stdin.h00").string();
#ifdef _WIN32
  const Handle h =
      CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  Handle pipeRead = nullptr;
  Handle pipeWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
#else
  const Handle h = open(file.c_str(), O_RDONLY);
  ASSERT_GE(h, 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const Handle pipeRead = pipeEnds[0];
  const Handle pipeWrite = pipeEnds[1];
#endif
  {
    StandardInputFrom in(h);
    SameFileTest test = SameFileTest::OfStandardInput();
    for (const Case& c : cases) {
      EXPECT_EQ(test.Matches((dir / c.name).string()), c.same) << c.name;
    }
  }
  {
    StandardInputFrom in(pipeRead);
    SameFileTest test = SameFileTest::OfStandardInput();
    for (const Case& c : cases) EXPECT_FALSE(test.Matches((dir / c.name).string())) << c.name;
  }
#ifdef _WIN32
  for (Handle open : {h, pipeRead, pipeWrite}) CloseHandle(open);
#else
  for (Handle open : {h, pipeRead, pipeWrite}) close(open);
#endif
}

// The two files of a group each take one try at a fresh temporary name, and
// set their old files aside under names of their own: the scratch names of
// one run never collide with each other.
TEST(FileGroupTest, EachFileTakesOneFreshName) {
  test::TempDir dir;
  test::WriteFile(dir / "a", {1});
  test::WriteFile(dir / "b", {2});
  fault::Reset();
  OutputFile a;
  OutputFile b;
  ASSERT_TRUE(a.Create((dir / "a").string()));
  ASSERT_TRUE(b.Create((dir / "b").string()));
  EXPECT_NE(a.TempPath(), b.TempPath());
  EXPECT_EQ(fault::Calls(fault::Op::kOpen), 2);
  ASSERT_TRUE(a.Write("A", 1));
  ASSERT_TRUE(b.Write("B", 1));
  fault::StartTrace();
  FileGroup group({&a, &b});
  ASSERT_TRUE(group.Commit()) << group.Reason();
  // Setting aside renames a target to a scratch name.
  std::vector<std::string> aside;
  for (const fault::Call& c : fault::Trace()) {
    // Placing a new file renames from its temporary name, so a rename whose source is a target is
    // a setting aside.
    if (c.op == fault::Op::kRename &&
        (c.path == (dir / "a").string() || c.path == (dir / "b").string())) {
      aside.push_back(c.to);
    }
  }
  fault::Reset();
  ASSERT_EQ(aside.size(), 2u);
  EXPECT_NE(aside[0], aside[1]);
  EXPECT_EQ(test::ReadFile(dir / "a"), (test::Bytes{'A'}));
  EXPECT_EQ(test::ReadFile(dir / "b"), (test::Bytes{'B'}));
  EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"a", "b"}));
}

TEST(OutputFileTest, CommitReplacesTheTargetAtOnce) {
  test::TempDir dir;
  test::WriteFile(dir / "t", {9, 9, 9, 9});
  OutputFile f;
  ASSERT_TRUE(f.Create((dir / "t").string()));
  // Two bytes over four: had they gone straight into the target, it would read a, b, 9, 9 in the
  // end.
  ASSERT_TRUE(f.Write("ab", 2));
  EXPECT_EQ(test::ReadFile(dir / "t"), (test::Bytes{9, 9, 9, 9}));  // untouched until commit
  EXPECT_TRUE(std::filesystem::exists(f.TempPath()));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(test::ReadFile(dir / "t"), (test::Bytes{'a', 'b'}));
  EXPECT_EQ(test::ListDir(dir.path()), (std::vector<std::string>{"t"}));
}

TEST(OutputFileTest, AnUncommittedFileLeavesNothingBehind) {
  test::TempDir dir;
  {
    OutputFile f;
    ASSERT_TRUE(f.Create((dir / "t").string()));
    ASSERT_TRUE(f.Write("ab", 2));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  OutputFile g;
  EXPECT_FALSE(g.Create((dir / "missing/t").string()));
  EXPECT_EQ(g.Reason(), "No such file or directory");
}

#ifdef _WIN32
constexpr char kSeparator = '\\';
// The narrow calls take paths of about MAX_PATH characters.
constexpr std::size_t kNearTheLimit = 240;
#else
constexpr char kSeparator = '/';
constexpr std::size_t kNearTheLimit = PATH_MAX - 20;
#endif

// A new folder in dir whose full name, separator included, is length bytes
// long: a few folders of at most 200 bytes each.
std::string FolderOfLength(const test::TempDir& dir, std::size_t length) {
  std::string folder = dir.path().string() + kSeparator;
  while (folder.size() < length) {
    const std::size_t room = length - folder.size();
    std::size_t n = std::min<std::size_t>(room - 1, 200);
    if (room - 1 - n == 1) --n;  // no room may be left for a name of no bytes
    folder += std::string(n, 'd') + kSeparator;
  }
  std::filesystem::create_directories(folder);
  return folder;
}

// The longest path that the system takes for a new file in folder (whose name
// is near the system's limit): names one byte longer each time until one is
// too long.
std::size_t LongestPathIn(const std::string& folder) {
  for (std::size_t n = 1; n < 64; ++n) {
    const std::string path = folder + std::string(n, 'p');
    host::Handle handle = host::kNoHandle;
    bool exists = false;
    host::Error error = 0;
    if (host::CreateNew(path, handle, exists, error)) {
      host::CloseQuietly(handle);
      host::Remove(path, error);
      continue;
    }
    EXPECT_TRUE(host::NameTooLong(error)) << path.size() << ": " << host::Describe(error);
    return folder.size() + n - 1;
  }
  ADD_FAILURE() << "no limit found past " << folder.size() << " bytes";
  return 0;
}

// Every name the system takes works, up to the longest path: the temporary
// and set-aside names are then no longer than the target's own. A name past
// the limit, no file's name, is never taken and is refused before anything
// is made.
TEST(OutputFileTest, NamesUpToTheSystemsLimitWork) {
  std::size_t longest = 0;
  {
    test::TempDir probe;
    longest = LongestPathIn(FolderOfLength(probe, kNearTheLimit));
    ASSERT_GT(longest, kNearTheLimit);
  }
  struct Case {
    const char* what;
    std::size_t folder;  // the length of the target's folder
    std::string name;
    bool taken;  // whether the system takes the name
  };
  const std::vector<Case> cases = {
      {"a path at the limit", longest - 5, "o.krm", true},
      {"a one-byte name at the limit", longest - 1, "o", true},
      {"a two-byte name at the limit", longest - 2, ".o", true},
      {"a path one past the limit", longest - 5, "oo.krm", false},
#ifndef _WIN32
      {"a last name of 255 bytes", 0, std::string(255, 'n'), true},
      {"a last name of 256 bytes", 0, std::string(256, 'n'), false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string folder =
        c.folder == 0 ? dir.path().string() + kSeparator : FolderOfLength(dir, c.folder);
    const std::string target = folder + c.name;
    EXPECT_FALSE(NameTaken(target));
    OutputFile f;
    if (!c.taken) {
      EXPECT_FALSE(f.Create(target));
      EXPECT_EQ(f.Reason(), "File name too long");
      EXPECT_EQ(test::ListDir(folder), std::vector<std::string>{});
      continue;
    }
    ASSERT_TRUE(f.Create(target)) << f.Reason();
    ASSERT_TRUE(f.Write("new", 3));
    ASSERT_TRUE(f.Commit()) << f.Reason();
    EXPECT_TRUE(NameTaken(target));
    // Over the file now there, with the old one set aside first.
    OutputFile g;
    ASSERT_TRUE(g.Create(target)) << g.Reason();
    ASSERT_TRUE(g.Write("newer", 5));
    FileGroup group({&g});
    ASSERT_TRUE(group.Commit()) << group.Reason();
    EXPECT_TRUE(group.Strays().empty());
    EXPECT_EQ(test::ReadFile(target), (test::Bytes{'n', 'e', 'w', 'e', 'r'}));
    EXPECT_EQ(test::ListDir(folder), std::vector<std::string>{c.name});
  }
}

// A name that ends in a separator names a folder, whether there is one or
// not: refused as one, and nothing is made in it or beside it. Without the
// separator, an existing folder is refused for the same reason when the file
// would take its place.
TEST(OutputFileTest, ANameThatEndsInASeparatorIsAFolder) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "out");
  const std::string base = dir.path().string() + kSeparator;
  std::vector<std::string> names = {"out/", "missing/", "out/sub/"};
#ifdef _WIN32
  names.insert(names.end(), {"out\\", "missing\\"});
#endif
  for (const std::string& name : names) {
    OutputFile f;
    EXPECT_FALSE(f.Create(base + name)) << name;
    EXPECT_EQ(f.Reason(), "Is a directory") << name;
  }
  OutputFile f;
  ASSERT_TRUE(f.Create(base + "out")) << f.Reason();
  ASSERT_TRUE(f.Write("x", 1));
  EXPECT_FALSE(f.Commit());
  EXPECT_EQ(f.Reason(), "Is a directory");
  EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"out"});
  EXPECT_EQ(test::ListDir(dir / "out"), std::vector<std::string>{});
}

TEST(InputFileTest, SizeAndShortRead) {
  test::TempDir dir;
  test::WriteFile(dir / "f", {1, 2, 3});
  InputFile f;
  ASSERT_TRUE(f.Open((dir / "f").string()));
  std::int64_t size = 0;
  // Size() moves to the end and back. Were the position left at the end, the read below would get
  // 0 bytes instead of 3.
  ASSERT_TRUE(f.Size(size));
  EXPECT_EQ(size, 3);
  unsigned char buf[8];
  std::size_t got = 0;
  ASSERT_TRUE(f.Read(buf, sizeof buf, got));
  EXPECT_EQ(got, 3u);
  EXPECT_TRUE(f.Close());
  InputFile missing;
  EXPECT_FALSE(missing.Open((dir / "nope").string()));
  EXPECT_EQ(missing.Reason(), "No such file or directory");
}

}  // namespace
}  // namespace krm::platform
