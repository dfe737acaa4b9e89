// Hostile and odd inputs from the command line, each with its exact outcome:
// standard output, standard error, exit status, the files left in the
// directory, and the peak memory of the process, which must stay small
// whatever the size of the input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "common/Container.h"
#include "tests/Failures.h"
#include "tests/TestSupport.h"
#include "tests/ToolRun.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// RunPackCases puts this in front of each case's out before comparing, so a case lists only what
// comes after it.
const std::string& kHead = test::kKrmpackHead;
// Far below the size of the big inputs: a tool that held one of them whole
// could not stay under it.
constexpr long kPeakRssLimitKb = 64 * 1024;
// The expected messages spell this size and its differences out in decimal: 600 * 1024 * 1024 is
// 629,145,600, and less the 65,535 packed bytes it leaves 629,080,065. Changing it means changing
// those texts too.
constexpr off_t kHugeSize = 600LL * 1024 * 1024;

// A file of the given size whose blocks are never written: cheap to make.
void MakeSparse(const fs::path& path, off_t size) {
  // The ASSERT macros return from the enclosing function, so this helper and the setup lambdas
  // must return void. A failure here ends only the helper; the caller goes on.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Growing the empty file this way leaves a hole that reads back as zero bytes, so each big file
  // is all 0x00 except where its case writes something into it.
  ASSERT_EQ(ftruncate(fd, size), 0);
  close(fd);
}

// What one run gave, together with the figure that peak_rss reported for it. The -1 stands until
// Measure has parsed the report.
struct Measured {
  test::ProcessResult run;
  long peakRssKb = -1;
};

// One row of a pack table. setup gets bin/ after it was made anew and the executable copied in.
// files must name everything left there, including the untouched sources, in any order; nullopt
// checks the name alone, which keeps the 600 MB files from being read back.
struct PackCase {
  const char* name;
  std::function<void(const fs::path& bin)> setup;
  std::vector<std::string> args;
  std::string out;  // after the banner and the rights notice
  int status;
  // Every name in bin/ afterwards, with the bytes of the regular files among
  // them that the case pins down (the executable is left out).
  std::vector<std::pair<std::string, std::optional<Bytes>>> files;
  // Last and with a default, so that a row can stop before it. A row that leaves it out still
  // demands something: standard error must then be empty.
  std::string err = "";  // standard error: the warnings, or the path error 002 looked at
};

// Fixture of all the tests here. Measure runs a tool and takes its peak memory; RunPackCases
// drives the Krmpack tables through it, while the Krmunpack test has a loop of its own.
class BadInput : public test::ToolRun {
 protected:
  // Runs a tool through peak_rss, from the working folder work().
  Measured Measure(const fs::path& exe, const std::vector<std::string>& args) {
    // peak_rss takes the path of its report first, then the program to run and that program's
    // arguments.
    std::vector<std::string> all{(dir_ / "rss").string(), exe.string()};
    all.insert(all.end(), args.begin(), args.end());
    Measured m;
    m.run = Run(KRM_PEAK_RSS_EXE, all);
    const Bytes rss = test::ReadFile(dir_ / "rss");
    // The report is a number written as text. If it does not start with one, stol throws and the
    // test fails instead of comparing a made-up figure.
    m.peakRssKb = std::stol(std::string(rss.begin(), rss.end()));
    // Removed at once, so that a later run that writes no report fails in ReadFile and does not
    // pick up this run's figure.
    fs::remove(dir_ / "rss");
    return m;
  }
  // Each case in a fresh bin/ holding only Krmpack and what the case sets up.
  void RunPackCases(const std::vector<PackCase>& cases);
  // What error 002 shows on standard error for SourceFile1 name.
  std::string LookedFor(const std::string& name) const {
    // The path is joined, not normalized: the ".." parts of the /dev/zero case stay in the text,
    // and an empty name gives the folder with a trailing slash.
    return "Krmpack: SourceFile1 was looked for at " + (bin() / name).string() +
           " (a name that is not a full path is taken from the folder that holds Krmpack)\n";
  }
};

const Bytes kSmall = test::RandomBytes(3000, 77);
// One byte less than a 65,536-byte bank, the most that the warnings below say is packed from one
// source. It therefore also stands for what the huge zero-filled file puts into each bank.
const Bytes kZeros(65535, 0x00);

// Sources packed byte for byte, under names and file types that are unusual. The pattern in the
// table: a first source that is no regular file ends the run with error 002 and status 1, a second
// one is dropped with a warning and status 0, and an odd file in the container's place is
// replaced.
TEST_F(BadInput, KrmpackRawAndFileSystemOddities) {
  // The literal is split because a hexadecimal escape takes every hex digit that follows: written
  // in one piece, the f of "fung" would be read as part of \xBC.
  const std::string nonAscii =
      "Pr\xC3\xBC"
      "fung \xE9\xFF.bin";  // UTF-8, Latin-1, 0xFF
  // Linux file systems commonly allow 255 bytes for one name, so 300 makes creating the container
  // fail while the source is still good.
  const std::string tooLong(300, 'n');
  // Some setups capture locals by reference. That holds because the locals are declared before the
  // table and the table is run before this function returns.
  const std::vector<PackCase> cases = {
      {"directory named fw.hex",
       [](const fs::path& b) { fs::create_directory(b / "fw.hex"); },
       {"o.krm", "fw.hex"},
       "Error : 002.\nfw.hex not exists.",
       1,
       {{"fw.hex", std::nullopt}},
       LookedFor("fw.hex")},
      {"FIFO as the first source: refused, not waited on",
       [](const fs::path& b) { ASSERT_EQ(mkfifo((b / "fw.bin").c_str(), 0600), 0); },
       {"o.krm", "fw.bin"},
       "Error : 002.\nfw.bin not exists.",
       1,
       {{"fw.bin", std::nullopt}},
       LookedFor("fw.bin")},
      {"FIFO as the second source: dropped",
       [](const fs::path& b) {
         test::WriteFile(b / "a.bin", kSmall);
         // Nothing ever opens the other end, so a tool that opened this FIFO in the ordinary
         // blocking way would hang here and never reach the comparison.
         ASSERT_EQ(mkfifo((b / "fw.bin").c_str(), 0600), 0);
       },
       {"o.krm", "a.bin", "fw.bin"},
       "Create o.krm success.\n",
       0,
       {{"a.bin", kSmall}, {"fw.bin", std::nullopt}, {"o.krm", test::PackedContainer(kSmall)}},
       "Krmpack: warning: SourceFile2 fw.bin is not an existing file; it was dropped and bank 1 "
       "is left erased\n"},
      {"FIFO as the container: replaced by the file, never opened",
       [](const fs::path& b) {
         test::WriteFile(b / "a.bin", kSmall);
         // The row gives bytes for o.krm, so RunPackCases also requires a regular file under that
         // name afterwards; a FIFO still standing there fails the case.
         ASSERT_EQ(mkfifo((b / "o.krm").c_str(), 0600), 0);
       },
       {"o.krm", "a.bin"},
       "Create o.krm success.\n",
       0,
       {{"a.bin", kSmall}, {"o.krm", test::PackedContainer(kSmall)}}},
      {"symbolic link loop as the first source",
       [](const fs::path& b) { fs::create_symlink("loop.bin", b / "loop.bin"); },
       {"o.krm", "loop.bin"},
       "Error : 002.\nloop.bin not exists.",
       1,
       {{"loop.bin", std::nullopt}},
       LookedFor("loop.bin")},
      {"symbolic link loop as the second source: dropped",
       [](const fs::path& b) {
         test::WriteFile(b / "a.bin", kSmall);
         // Each link's target is relative to the folder that holds it, so x leads to y and y back
         // to x, and resolving either one never ends at a file. Both links must still be there
         // afterwards.
         fs::create_symlink("x", b / "y");
         fs::create_symlink("y", b / "x");
       },
       {"o.krm", "a.bin", "x"},
       "Create o.krm success.\n",
       0,
       {{"a.bin", kSmall},
        {"o.krm", test::PackedContainer(kSmall)},
        {"x", std::nullopt},
        {"y", std::nullopt}},
       "Krmpack: warning: SourceFile2 x is not an existing file; it was dropped and bank 1 is "
       "left erased\n"},
      {"symbolic link loop as the container: the link is replaced",
       [](const fs::path& b) {
         test::WriteFile(b / "a.bin", kSmall);
         // The link points to itself, so writing through it cannot work. The container can appear
         // only if the link itself gives way to a new file.
         fs::create_symlink("o.krm", b / "o.krm");
       },
       {"o.krm", "a.bin"},
       "Create o.krm success.\n",
       0,
       {{"a.bin", kSmall}, {"o.krm", test::PackedContainer(kSmall)}}},
      {"a character device is no source",
       [](const fs::path&) {},
       {"o.krm", "../../../../../../../../../../../dev/zero"},
       "Error : 002.\n../../../../../../../../../../../dev/zero not exists.",
       1,
       {},
       LookedFor("../../../../../../../../../../../dev/zero")},
      {"600 MB sparse first and second source: 65,535 bytes each, memory stays small",
       [](const fs::path& b) { MakeSparse(b / "huge.bin", kHugeSize); },
       {"o.krm", "huge.bin", "huge.bin"},
       "Create o.krm success.\n",
       0,
       {{"huge.bin", std::nullopt}, {"o.krm", test::PackedContainer(kZeros, kZeros)}},
       // Zeros are the samples too: of the block only the sum byte differs.
       "Krmpack: warning: huge.bin holds 629,145,600 bytes; its first 65,535 were packed into "
       "bank 0 and the last 629,080,065 were not\n"
       "Krmpack: warning: 1 byte that huge.bin put at 0xFFFE of bank 0 was replaced by the "
       "signature block\n"
       "Krmpack: warning: huge.bin holds 629,145,600 bytes; its first 65,535 were packed into "
       "bank 1 and the last 629,080,065 were not\n"},
      {"spaces, percent signs and bytes that are not ASCII in every name",
       [&](const fs::path& b) {
         test::WriteFile(b / nonAscii, kSmall);
         // The name holds printf directives: used anywhere as a format string, it would come out
         // changed in the output or in a file name.
         test::WriteFile(b / "100% %s %n.bin", kZeros);
       },
       {"out %d %s \xE9.krm", nonAscii, "100% %s %n.bin"},
       "Create out %d %s \xE9.krm success.\n",
       0,
       {{"100% %s %n.bin", kZeros},
        {nonAscii, kSmall},
        {"out %d %s \xE9.krm", test::PackedContainer(kSmall, kZeros)}}},
      {"a missing source whose name is not ASCII is echoed byte for byte",
       [](const fs::path&) {},
       {"o.krm", "\xFF\xFE %s.bin"},
       "Error : 002.\n\xFF\xFE %s.bin not exists.",
       1,
       {},
       LookedFor("\xFF\xFE %s.bin")},
      {"an empty source name names the directory",
       [](const fs::path&) {},
       {"o.krm", ""},
       "Error : 002.\n not exists.",
       1,
       {},
       LookedFor("")},
      {"a container name longer than the system allows",
       [](const fs::path& b) { test::WriteFile(b / "a.bin", kSmall); },
       {tooLong, "a.bin"},
       "Error : 004.\n" + tooLong + " cannot be written: File name too long\n",
       1,
       {{"a.bin", kSmall}}},
  };

  RunPackCases(cases);
}

// The file at path: count copies of fill between head and tail, written in
// pieces, so that a big file never sits in the test's memory whole.
void WriteRepeated(const fs::path& path, const std::string& head, char fill, std::size_t count,
                   const std::string& tail) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(head.data(), 1, head.size(), f);
  // Written in blocks of 64 KiB, the last one cut to what is left. The 10 MB of the cases are
  // 10,485,760 bytes, exactly 160 full blocks; a count of 0 writes only head and tail.
  const std::string block(1 << 16, fill);
  for (std::size_t left = count; left > 0;) {
    const std::size_t n = std::min(left, block.size());
    std::fwrite(block.data(), 1, n, f);
    left -= n;
  }
  std::fwrite(tail.data(), 1, tail.size(), f);
  ASSERT_EQ(std::fclose(f), 0);
}

// Sources read as Intel HEX because of their extension. The table pins down how lines and columns
// are counted, both from 1, so that the byte count after the colon is at column 2. It also pins
// down that whatever follows a record's checksum on its line is ignored, however long.
TEST_F(BadInput, KrmpackIntelHexSources) {
  // The expected error quotes bytes of this very sequence, the '#' and the byte 14 at offset 0x1D,
  // so another seed or length needs another message.
  const Bytes garbage = test::RandomBytes(4096, 99);
  // The data of the good record used below. Its checksum F2 makes the record's bytes add up to
  // zero: 04 + 01 + 02 + 03 + 04 is 0E, and 0E + F2 is 100, whose low byte is 00.
  const Bytes fourBytes = {1, 2, 3, 4};
  // The length is given because a string built from the bare literal would end at the NUL and be
  // empty.
  const std::string nul("\0", 1);
  constexpr std::size_t kTenMb = 10 * 1024 * 1024;
  const std::vector<PackCase> cases = {
      {"binary garbage named .hex",
       [&](const fs::path& b) { test::WriteFile(b / "fw.hex", garbage); },
       {"o.krm", "fw.hex"},
       "Error : 005.\nfw.hex line 1: byte count at column 2 holds '#', expected a hexadecimal "
       "digit; the file holds byte 14 at offset 0x1D, which no text holds: it looks like binary, "
       "not Intel HEX: to pack it byte for byte, give it a name that no record format has (e.g. "
       ".bin).\n",
       1,
       {{"fw.hex", garbage}}},
      {"600 MB sparse file named .h00: one line of zero bytes",
       [](const fs::path& b) { MakeSparse(b / "big.h00", kHugeSize); },
       {"o.krm", "big.h00"},
       "Error : 005.\nbig.h00 line 1: byte count at column 2 holds byte 00, expected a hexadecimal "
       "digit; the file holds byte 00 at offset 0x0, which no text holds: it looks like binary, "
       "not "
       "Intel HEX: to pack it byte for byte, give it a name that no record format has (e.g. "
       ".bin).\n",
       1,
       {{"big.h00", std::nullopt}}},
      {"600 MB read through: a good record, a hole of zero bytes on its line, then the "
       "end-of-file line",
       [](const fs::path& b) {
         MakeSparse(b / "hole.hex", kHugeSize);
         // Opened without O_TRUNC, which would throw away the size that MakeSparse has just set.
         const int fd = open((b / "hole.hex").c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         const std::string head = ":0400000001020304F2";
         const std::string tail = "\n:00000001FF\n";
         ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
         ASSERT_EQ(
             pwrite(fd, tail.data(), tail.size(), kHugeSize - static_cast<off_t>(tail.size())),
             static_cast<ssize_t>(tail.size()));
         close(fd);
       },
       {"o.krm", "hole.hex"},
       "Create o.krm success.\n",
       0,
       {{"hole.hex", std::nullopt}, {"o.krm", test::PackedContainer(fourBytes)}}},
      {"a good record followed by 10 MB on its line, then the end-of-file line",
       [&](const fs::path& b) {
         // The fill is a hexadecimal digit on purpose: it could pass for more data, but the
         // record's byte count of 04 has already fixed where its data and checksum end.
         WriteRepeated(b / "long.hex", ":0400000001020304F2", '7', kTenMb, "\r\n:00000001FF\r\n");
       },
       {"o.krm", "long.hex"},
       "Create o.krm success.\n",
       0,
       {{"long.hex", std::nullopt}, {"o.krm", test::PackedContainer(fourBytes)}}},
      {"a line of 10 MB counts as one line: the bad record after it is line 2",
       [&](const fs::path& b) {
         // The second record's bytes add up to 04 + 04 + 05 + 06 + 07 + 08 = 22, so its checksum
         // would have to be DE, the value the message expects; DB is three too low.
         WriteRepeated(b / "long.hex", ":0400000001020304F2", 'x', kTenMb,
                       "\n:0400040005060708DB\n");
       },
       {"o.krm", "long.hex"},
       "Error : 005.\nlong.hex line 2: checksum DB does not match, expected DE.\n",
       1,
       {{"long.hex", std::nullopt}}},
      {"a NUL inside the data of a record",
       [&](const fs::path& b) {
         // Nine characters come first, so the NUL is at column 10, in place of the first digit of
         // the data.
         test::WriteText(b / "nul.hex", ":04000000" + nul + "1020304F2\r\n");
       },
       {"o.krm", "nul.hex"},
       "Error : 005.\nnul.hex line 1: data at column 10 holds byte 00, expected a hexadecimal "
       "digit.\n",
       1,
       {{"nul.hex", std::nullopt}}},
      {"a NUL after the checksum is ignored like any character there",
       [&](const fs::path& b) {
         test::WriteText(b / "nul.hex", ":0400000001020304F2" + nul + "junk\r\n:00000001FF\r\n");
       },
       {"o.krm", "nul.hex"},
       "Create o.krm success.\n",
       0,
       {{"nul.hex", std::nullopt}, {"o.krm", test::PackedContainer(fourBytes)}}},
      {"a FIFO named fw.hex",
       [](const fs::path& b) { ASSERT_EQ(mkfifo((b / "fw.hex").c_str(), 0600), 0); },
       {"o.krm", "fw.hex"},
       "Error : 002.\nfw.hex not exists.",
       1,
       {{"fw.hex", std::nullopt}},
       LookedFor("fw.hex")},
      {"upper-case extensions, spaces, percent signs and bytes that are not ASCII",
       [&](const fs::path& b) {
         test::WriteText(b / "Pr\xC3\xBC"
                             "fung 100% \xE9.H00",
                         ":0400000001020304F2\r\n");
         // Neither file has an end-of-file line, and the case still expects success with nothing
         // on standard error. Four bytes in each bank also show that the extension was recognized
         // in upper case: packed raw, the banks would hold the text.
         test::WriteText(b / "%s %n.h01", ":0400000001020304F2\r\n");
       },
       {"%d \xFF.krm",
        "Pr\xC3\xBC"
        "fung 100% \xE9.H00",
        "%s %n.h01"},
       "Create %d \xFF.krm success.\n",
       0,
       {{"%d \xFF.krm", test::PackedContainer(fourBytes, fourBytes)},
        {"%s %n.h01", std::nullopt},
        {"Pr\xC3\xBC"
         "fung 100% \xE9.H00",
         std::nullopt}}},
  };
  RunPackCases(cases);
}

// Runs the rows in order, each from a clean folder, and compares everything the run left behind.
// The checks are EXPECTs, so one wrong result does not hide the others of the same row.
void BadInput::RunPackCases(const std::vector<PackCase>& cases) {
  test::FailureLimit limit;
  for (const PackCase& c : cases) {
    if (limit.Reached()) break;
    SCOPED_TRACE(c.name);
    fs::remove_all(bin());
    fs::create_directory(bin());
    // Krmpack looks for its files in the folder that holds it, not in the working folder, so it
    // has to be copied next to what setup creates.
    fs::copy_file(KRMPACK_EXE, bin() / kPackExe);
    c.setup(bin());
    const Measured m = Measure(bin() / kPackExe, c.args);
    EXPECT_EQ(m.run.out, kHead + c.out);
    EXPECT_EQ(m.run.err, c.err);
    EXPECT_EQ(m.run.status, c.status);
    // The limit is 65,536 KiB against 614,400 KiB for a huge input, which leaves room for the
    // program itself but not for the file.
    EXPECT_LT(m.peakRssKb, kPeakRssLimitKb);
    std::printf("peak %6ld KiB  %s\n", m.peakRssKb, c.name);

    std::vector<std::string> names{kPackExe};
    for (const auto& [name, bytes] : c.files) names.push_back(name);
    // The lists are compared element by element, so the names are put in order first. A name too
    // many, such as a leftover temporary file, fails just like a missing one.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::ListDir(bin()), names);
    for (const auto& [name, bytes] : c.files) {
      if (!bytes) continue;
      // symlink_status looks at the entry itself. A link that merely leads to a file with the
      // right bytes does not pass.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(bin() / name))) << name;
      EXPECT_TRUE(test::SameBytes(test::ReadFile(bin() / name), *bytes)) << name;
    }
    // The tool was started from work(), so a file written relative to the working folder, not to
    // bin(), would show up here.
    EXPECT_TRUE(fs::is_empty(work()));
  }
}

}  // namespace
}  // namespace krm

namespace krm {
namespace {

// One row of the Krmunpack table. Unlike a PackCase, out is the complete standard output, err has
// to be given in every row, and the names are relative to the working folder.
struct UnpackCase {
  const char* name;
  std::function<void(const fs::path& dir)> setup;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
  // Every name in the working directory afterwards, with the bytes of the
  // regular files among them that the case pins down.
  std::vector<std::pair<std::string, std::optional<Bytes>>> files;
};

// The statuses in the table follow one rule: 1 for a container that was read and found invalid, 2
// for a file that cannot be read or written, 0 for success.
TEST_F(BadInput, KrmunpackContainers) {
  // The expected message quotes the first byte of this sequence, 0xDA, so it depends on the seed.
  const Bytes garbage = test::RandomBytes(4096, 98);
  const Bytes fw = test::RandomBytes(3000, 97);
  const Bytes container = test::PackedContainer(fw);
  const std::string odd = "my fw 100% %s \xE9";
  const std::vector<UnpackCase> cases = {
      {"binary garbage",
       [&](const fs::path& d) { test::WriteFile(d / "g.krm", garbage); },
       {"--verify", "g.krm"},
       "",
       "Krmunpack: g.krm: header byte at offset 0x00 is 0xDA, expected 0x4F (the magic \"ORN KRM "
       "V1.0\")\n",
       1,
       {{"g.krm", garbage}}},
      {"600 MB sparse file",
       [](const fs::path& d) { MakeSparse(d / "big.krm", kHugeSize); },
       {"--info", "big.krm"},
       "Container  big.krm, 629,145,600 bytes\nHeader     invalid: header byte at offset 0x00 is "
       "0x00, "
       "expected 0x4F (the magic \"ORN KRM V1.0\")\nVerdict    invalid\n",
       "Krmunpack: big.krm: header byte at offset 0x00 is 0x00, expected 0x4F (the magic \"ORN KRM "
       "V1.0\")\n",
       1,
       {{"big.krm", std::nullopt}}},
      {"a good container followed by 600 MB",
       [&](const fs::path& d) {
         test::WriteFile(d / "long.krm", container);
         // Here truncate lengthens the file with zero bytes. The container ends at 0x189AE, which
         // is 100,782, so 629,145,600 - 100,782 = 629,044,818 bytes are left over. The offset
         // follows from how fw encodes, so other contents of fw change both numbers.
         ASSERT_EQ(truncate((d / "long.krm").c_str(), kHugeSize), 0);
       },
       {"long.krm"},
       "",
       "Krmunpack: long.krm: 629,044,818 bytes left over after the last code, from offset "
       "0x189AE\n",
       1,
       {{"long.krm", std::nullopt}}},
      {"a FIFO: refused, not waited on",
       [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "f.krm").c_str(), 0600), 0); },
       {"f.krm"},
       "",
       "Krmunpack: f.krm: cannot read: not a regular file\n",
       2,
       {{"f.krm", std::nullopt}}},
      {"a symbolic link loop",
       [](const fs::path& d) { fs::create_symlink("l.krm", d / "l.krm"); },
       {"--verify", "l.krm"},
       "",
       "Krmunpack: l.krm: cannot read: Too many levels of symbolic links\n",
       2,
       {{"l.krm", std::nullopt}}},
      {"a directory named like a bank file, even with --force",
       [&](const fs::path& d) {
         test::WriteFile(d / "fw.krm", container);
         // The row lists no fw.bank1.bin: when bank 0 cannot be written, bank 1 must not be left
         // behind either.
         fs::create_directory(d / "fw.bank0.bin");
       },
       {"--force", "fw.krm"},
       "",
       "Krmunpack: fw.bank0.bin: cannot write: Is a directory\n",
       2,
       {{"fw.krm", std::nullopt}, {"fw.bank0.bin", std::nullopt}}},
      {"--force, bank 1 cannot be replaced: the old bank 0 is put back",
       [&](const fs::path& d) {
         test::WriteFile(d / "fw.krm", container);
         test::WriteText(d / "fw.bank0.bin", "old bank 0");
         // Only bank 1 is blocked, while bank 0 has an older file that --force may replace. The
         // row requires that file's old text afterwards and no further names, so a failed run must
         // leave neither a half-replaced pair nor a backup.
         fs::create_directory(d / "fw.bank1.bin");
       },
       {"--force", "fw.krm"},
       "",
       "Krmunpack: fw.bank1.bin: cannot write: Is a directory\n",
       2,
       {{"fw.krm", std::nullopt},
        {"fw.bank0.bin", Bytes{'o', 'l', 'd', ' ', 'b', 'a', 'n', 'k', ' ', '0'}},
        {"fw.bank1.bin", std::nullopt}}},
      {"spaces, percent signs and bytes that are not ASCII",
       [&](const fs::path& d) { test::WriteFile(d / (odd + ".krm"), container); },
       {odd + ".krm"},
       odd + ".bank0.bin: bank 0, 3,000 bytes\n" + odd + ".bank1.bin: bank 1, 0 bytes\n",
       "",
       0,
       {{odd + ".krm", std::nullopt}, {odd + ".bank0.bin", fw}, {odd + ".bank1.bin", Bytes{}}}},
  };

  test::FailureLimit limit;
  for (const UnpackCase& c : cases) {
    if (limit.Reached()) break;
    SCOPED_TRACE(c.name);
    fs::remove_all(work());
    // work() takes the part that bin() has for Krmpack: the tool runs from its own place and finds
    // its files through the working folder, so no executable is copied in or listed.
    fs::create_directory(work());
    c.setup(work());
    const Measured m = Measure(KRMUNPACK_EXE, c.args);
    EXPECT_EQ(m.run.out, c.out);
    EXPECT_EQ(m.run.err, c.err);
    EXPECT_EQ(m.run.status, c.status);
    EXPECT_LT(m.peakRssKb, kPeakRssLimitKb);
    std::printf("peak %6ld KiB  %s\n", m.peakRssKb, c.name);

    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.files) names.push_back(name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(test::ListDir(work()), names);
    for (const auto& [name, bytes] : c.files) {
      // As for the pack cases, nullopt means that the name was already checked by the listing and
      // the contents are left unread.
      if (!bytes) continue;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work() / name))) << name;
      EXPECT_TRUE(test::SameBytes(test::ReadFile(work() / name), *bytes)) << name;
    }
  }
}

}  // namespace
}  // namespace krm
