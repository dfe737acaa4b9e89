#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/TestSupport.h"

namespace krm::platform {
namespace {

TEST(PathPieces, DirectoryPartAndExtension) {
  struct Case {
    const char* path;
    const char* dir;
    const char* ext;
  };
  for (const Case& c :
       {Case{"/opt/krm/Krmpack", "/opt/krm/", ""}, Case{"Krmpack", "", ""}, Case{"/", "/", ""},
        Case{"/a/fw.H00", "/a/", ".H00"}, Case{"/a/fw.hex.bin", "/a/", ".bin"},
        Case{"/a/dir.hex/fw", "/a/dir.hex/", ""},
        Case{"a\\b.x", "", ".x"},  // a backslash is a plain byte here
        Case{"/a/.hidden", "/a/", ".hidden"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(c.path), c.dir);
    EXPECT_EQ(ExtractExtension(c.path), c.ext);
  }
  EXPECT_EQ(LowerCase("FW.HeX\xC4Z"), "fw.hex\xC4z");
}

TEST(FileExistsTest, OnlyRegularFilesPass) {
  test::TempDir dir;
  test::WriteFile(dir / "file", {1});
  std::filesystem::create_directory(dir / "dir");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "file", dir / "link");
  std::filesystem::create_symlink(dir / "dir", dir / "dirlink");
  std::filesystem::create_symlink(dir / "loop", dir / "loop");
  EXPECT_TRUE(FileExists((dir / "file").string()));
  EXPECT_TRUE(FileExists((dir / "link").string()));
  for (const char* name : {"dir", "fifo", "dirlink", "loop", "missing"}) {
    EXPECT_FALSE(FileExists((dir / name).string())) << name;
  }
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists("/dev/null"));
}

TEST(OutputFileTest, CommitReplacesTheTargetAtOnce) {
  test::TempDir dir;
  test::WriteFile(dir / "t", {9, 9, 9, 9});
  OutputFile f;
  ASSERT_TRUE(f.Create((dir / "t").string()));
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

TEST(InputFileTest, SizeAndShortRead) {
  test::TempDir dir;
  test::WriteFile(dir / "f", {1, 2, 3});
  InputFile f;
  ASSERT_TRUE(f.Open((dir / "f").string()));
  std::int64_t size = 0;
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
