// Exhausted memory: every allocation of a whole run is made to fail in turn.
// Krmpack must then end with error 006 and leave no file behind; Krmunpack
// --info, --verify and --compare, as text and as JSON, must say that memory ran
// out. A test binary of its own, since it replaces the global allocator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "driver/Krmpack.h"
#include "driver/Krmunit.h"
#include "platform/platform.h"
#include "tests/TestSupport.h"
#include "unpack/Krmunpack.h"

namespace {

long g_allocationsLeft = -1;  // -1: never fail
long g_allocations = 0;

void* Allocate(std::size_t n) {
  ++g_allocations;
  if (g_allocationsLeft == 0) throw std::bad_alloc();
  if (g_allocationsLeft > 0) --g_allocationsLeft;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
  return Allocate(n);
}
void* operator new[](std::size_t n) {
  return Allocate(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace krm {
namespace {

// Collects output without allocating, so that it works while memory "runs out".
class FixedConsole final : public Console {
 public:
  void Print(std::string_view text) override {
    for (const char c : text) {
      if (size_ < sizeof buffer_) buffer_[size_++] = c;
    }
  }
  std::string_view Text() const { return {buffer_, size_}; }

 private:
  char buffer_[4096] = {};
  std::size_t size_ = 0;
};

// What a tool run showed.
struct Outcome {
  int status = -1;
  FixedConsole out;
  FixedConsole err;
};

// Runs tool (args, out, err) with allocation n failing, for n = 0, 1, 2, ...
// as long as the run reaches it, checking each such run with failed; then
// checks with completed the first run that needs fewer allocations.
template <class Tool, class Failed, class Completed>
void EachAllocationFailing(Tool tool, const std::vector<std::string>& args, Failed failed,
                           Completed completed) {
  long failures = 0;
  for (long n = 0;; ++n) {
    Outcome o;
    g_allocations = 0;
    g_allocationsLeft = n;
    o.status = tool(args, o.out, o.err);
    const bool reached = g_allocations > n;
    g_allocationsLeft = -1;
    if (!reached) {
      completed(o);
      break;
    }
    ++failures;
    SCOPED_TRACE("allocation " + std::to_string(n));
    failed(o);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(failures, 5);  // the walk really went through the run's allocations
}

// Runs Krmpack on out.krm a.SUFFIX b.SUFFIX with every allocation failing in
// turn, then with none failing, which must give warnings on standard error.
// A warning is made before the container is touched: when memory runs out
// for it, the run is error 006 with nothing written and nothing on standard
// error, never a container without its warning.
void WalkAllocations(const std::string& suffix, const std::string& a, const std::string& b,
                     const std::string& warnings = "") {
  test::TempDir dir;
  test::WriteText(dir / ("a" + suffix), a);
  test::WriteText(dir / ("b" + suffix), b);
  test::WriteFile(dir / "out.krm", {'o', 'l', 'd'});
  const std::vector<std::string> args = {(dir / "Krmpack").string(), "out.krm", "a" + suffix,
                                         "b" + suffix};
  const std::string& head = test::kKrmpackHead;
  EachAllocationFailing(
      RunKrmpack, args,
      [&](const Outcome& o) {
        ASSERT_EQ(o.status, 1);
        ASSERT_EQ(o.out.Text(), head + "Error : 006.\nKrmpack ran out of memory.\n");
        ASSERT_EQ(o.err.Text(), "");
        ASSERT_EQ(test::ReadFile(dir / "out.krm"), (test::Bytes{'o', 'l', 'd'}));
        ASSERT_EQ(test::ListDir(dir.path()),
                  (std::vector<std::string>{"a" + suffix, "b" + suffix, "out.krm"}));
      },
      [&](const Outcome& o) {
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out.Text(), head + "Create out.krm success.\n");
        EXPECT_EQ(o.err.Text(), warnings);
      });
}

TEST(OutOfMemory, EveryFailingAllocationIsError006AndLeavesNoFile) {
  const test::Bytes a = test::RandomBytes(3000, 1);
  const test::Bytes b = test::RandomBytes(3000, 2);
  WalkAllocations(".bin", std::string(a.begin(), a.end()), std::string(b.begin(), b.end()));
}

// 70,000 zeros: a tail left out and the block's sum byte; bank 1 holds
// Intel HEX text as a raw source.
TEST(OutOfMemory, RunsWithWarningsToo) {
  WalkAllocations(
      ".bin", std::string(70000, '\0'), ":00000001FF\r\n",
      "Krmpack: warning: a.bin holds 70,000 bytes; its first 65,535 were packed into "
      "bank 0 and the last 4,465 were not\n"
      "Krmpack: warning: 1 byte that a.bin put at 0xFFFE of bank 0 was replaced by the "
      "signature block\n"
      "Krmpack: warning: b.bin looks like Intel HEX text, but it was packed byte for "
      "byte as a raw source; to have it read as Intel HEX, name it .hex, .h00 or .h01\n");
}

TEST(OutOfMemory, IntelHexSourcesToo) {
  WalkAllocations(".h00", ":020000040000FA\r\n:0400000001020304F2\r\n:00000001FF\r\n",
                  ":0400000300001234B3\n:02FFFD00DEAD77\n",
                  "Krmpack: warning: b.h00 leaves 65,533 bytes below its highest record that no "
                  "record wrote, and Intel HEX has them packed into bank 1 as 0x00 (the largest "
                  "gap 0x0000-0xFFFC, 65,533 bytes); to keep them erased (0xFF), pack the "
                  "firmware as S-records (srec_cat b.h00 -intel -o b.srec) or from its ELF file\n");
}

TEST(OutOfMemory, SRecordAndElfSourcesToo) {
  WalkAllocations(".srec",
                  test::SRecord('0', 0, test::AsBytes("a")) + "\n" +
                      test::SRecord('3', 0x08000000, {1, 2, 3, 4}) + "\n" +
                      test::SRecord('5', 1, {}) + "\n",
                  test::SRecord('1', 0x100, {5, 6}) + "\n" + test::SRecord('1', 0x100, {7}) + "\n",
                  "Krmpack: warning: b.srec line 2: the record for 0x0100 writes addresses that "
                  "line 1 wrote already; 1 byte was written again in all, and the last write of "
                  "each was packed into bank 1\n");
  const auto text = [](const test::Bytes& b) { return std::string(b.begin(), b.end()); };
  WalkAllocations(
      ".elf",
      text(test::ElfFile({.segments = {{.address = 0x08000000, .data = {1, 2}},
                                       {.address = 0x08000100, .data = {3}}}})),
      text(test::ElfFile(
          {.wide = true, .bigEndian = true, .segments = {{.address = 0x10, .data = {4}}}})));
}

// With --manifest: memory that runs out before the container goes in place
// leaves both old files as they were; after it (the manifest's last steps),
// the run fails all the same, the new container beside the old manifest,
// which does not match it. Never a new manifest beside an old container,
// never a temporary file left behind.
TEST(OutOfMemory, ContainerAndManifest) {
  test::TempDir dir;
  const test::Bytes a = test::RandomBytes(3000, 3);
  test::WriteFile(dir / "a.bin", a);
  const test::Bytes oldContainer = {'o', 'l', 'd'};
  const test::Bytes oldManifest = {'{', '}', '\n'};
  const auto restore = [&] {
    test::WriteFile(dir / "out.krm", oldContainer);
    test::WriteFile(dir / "out.json", oldManifest);
  };
  restore();
  const std::vector<std::string> args = {(dir / "Krmpack").string(), "--manifest", "out.json",
                                         "out.krm", "a.bin"};
  const std::string& head = test::kKrmpackHead;
  const test::Bytes container = test::PackedContainer(a);
  long afterTheContainer = 0;
  long failing = 0;
  EachAllocationFailing(
      RunKrmpack, args,
      [&](const Outcome& o) {
        ++failing;
        ASSERT_EQ(o.status, 1);
        ASSERT_EQ(o.out.Text(), head + "Error : 006.\nKrmpack ran out of memory.\n");
        ASSERT_EQ(o.err.Text(), "");
        ASSERT_EQ(test::ReadFile(dir / "out.json"), oldManifest);
        const test::Bytes now = test::ReadFile(dir / "out.krm");
        if (now != oldContainer) {
          ASSERT_EQ(now, container);
          ++afterTheContainer;
        }
        ASSERT_EQ(test::ListDir(dir.path()),
                  (std::vector<std::string>{"a.bin", "out.json", "out.krm"}));
        restore();
      },
      [&](const Outcome& o) {
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out.Text(), head + "Create out.krm success.\nCreate out.json success.\n");
        EXPECT_EQ(test::ReadFile(dir / "out.krm"), container);
      });
  // Most of the run's allocations come before either file goes in place.
  EXPECT_LT(afterTheContainer * 10, failing);
  std::printf("%ld of %ld failing allocations came after the container went in place\n",
              afterTheContainer, failing);
}

// main's command line is gathered (the executable's path asked for, each
// argument copied) before the run: memory running out there is error 006 as
// well. A source that is not there ends the run that memory does not end.
TEST(OutOfMemory, KrmpackCommandLineIsError006Too) {
  const std::vector<const char*> argv = {"Krmpack", "a-container-of-a-long-name.krm",
                                         "a-source-that-is-not-there.bin"};
  const auto fromMain = [&argv](const std::vector<std::string>&, Console& out, Console& err) {
    return RunKrmpackMain(static_cast<int>(argv.size()), argv.data(), out, err);
  };
  const std::string& head = test::kKrmpackHead;
  EachAllocationFailing(
      fromMain, {},
      [&](const Outcome& o) {
        ASSERT_EQ(o.status, 1);
        ASSERT_EQ(o.out.Text(), head + "Error : 006.\nKrmpack ran out of memory.\n");
        ASSERT_EQ(o.err.Text(), "");
      },
      [&](const Outcome& o) {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out.Text(), head + "Error : 002.\na-source-that-is-not-there.bin not exists.");
        // Names are taken from the folder of the running program: this test's.
        EXPECT_EQ(o.err.Text(), "Krmpack: SourceFile1 was looked for at " +
                                    platform::DirectoryPart(platform::ExecutablePath(nullptr)) +
                                    "a-source-that-is-not-there.bin (a name that is not a full "
                                    "path is taken from the folder that holds Krmpack)\n");
      });
}

// --verify reads a container and its sources, --compare two containers, and
// both compare images, as text or as a JSON object. From the command line as
// main receives it, wherever memory runs out, the run says so, with status 2
// and nothing on standard output, and never blames a container.
TEST(OutOfMemory, KrmunpackVerifyAndCompareSaySo) {
  test::TempDir dir;
  const std::string a = (dir / "a.h00").string();
  const std::string b = (dir / "b.bin").string();
  const std::string older = (dir / "old.krm").string();
  const std::string newer = (dir / "new.krm").string();
  test::WriteText(a, ":0400000001020304F2\r\n:00000001FF\r\n");
  test::WriteFile(b, test::RandomBytes(3000, 3));
  BuildError error;
  ASSERT_TRUE(BuildContainer(older, a, "", error)) << error.Reason();
  ASSERT_TRUE(BuildContainer(newer, b, a, error)) << error.Reason();
  struct Case {
    std::vector<std::string> args;
    int status;  // when memory does not run out
  };
  for (const Case& c :
       {Case{{"--verify", older, a}, 0}, Case{{"--verify", older, b}, 1},
        Case{{"--compare", older, newer}, 1}, Case{{"--compare", newer, newer}, 0},
        Case{{"--verify", "--json", older, a}, 0}, Case{{"--verify", "--json", older, b}, 1},
        Case{{"--compare", "--json", older, newer}, 1},
        Case{{"--compare", "--json", newer, newer}, 0}}) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<const char*> argv = {"/opt/firmware-tools/bin/Krmunpack"};
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    const auto fromMain = [&argv](const std::vector<std::string>&, Console& out, Console& err) {
      return RunKrmunpackMain(static_cast<int>(argv.size()), argv.data(), out, err);
    };
    EachAllocationFailing(
        fromMain, {},
        [](const Outcome& o) {
          ASSERT_EQ(o.status, 2);
          ASSERT_EQ(o.err.Text(), "Krmunpack: out of memory\n");
          ASSERT_EQ(o.out.Text(), "");
        },
        [&c](const Outcome& o) {
          EXPECT_EQ(o.status, c.status);
          EXPECT_FALSE(o.out.Text().empty());
          EXPECT_EQ(o.err.Text(), "");
        });
  }
}

// --info reads one container: memory running out is told as that container
// not read, as text and as JSON, once the command line is read (before, as
// memory running out).
TEST(OutOfMemory, KrmunpackInfoSaysSo) {
  test::TempDir dir;
  const std::string a = (dir / "a.bin").string();
  const std::string container = (dir / "fw.krm").string();
  test::WriteFile(a, test::RandomBytes(3000, 4));
  BuildError error;
  ASSERT_TRUE(BuildContainer(container, a, a, error)) << error.Reason();
  const std::string reading = "Krmunpack: " + container + ": cannot read: out of memory\n";
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> args = {"Krmunpack", "--info", container};
    if (json) args.insert(args.begin() + 1, "--json");
    bool read = false;  // the command line was read: the container is being read
    EachAllocationFailing(
        RunKrmunpack, args,
        [&](const Outcome& o) {
          ASSERT_EQ(o.status, 2);
          ASSERT_EQ(o.out.Text(), "");
          if (!read && o.err.Text() == "Krmunpack: out of memory\n") return;
          read = true;
          ASSERT_EQ(o.err.Text(), reading);
        },
        [&](const Outcome& o) {
          EXPECT_TRUE(read);
          EXPECT_EQ(o.status, 0);
          EXPECT_EQ(o.out.Text().substr(0, 1), json ? "{" : "C");
          EXPECT_EQ(o.err.Text(), "");
        });
  }
}

}  // namespace
}  // namespace krm
