// Fault walks: a full run is made once to record every counted file call
// (platform/fault.h), then once per call with that call failing. Each failed
// run must print no success line, exit with status 1 and the error of the file
// that the call concerned, with the injected reason; leave no temporary file;
// and leave the container's name as it was: absent, or byte for byte the old
// file. Short writes must change nothing at all.
#include <gtest/gtest.h>

#include <map>

#include "driver/Krmunit.h"
#include "platform/fault.h"
#include "platform/platform.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
namespace fault = platform::fault;
using fault::Effect;
using fault::Op;
using test::Bytes;

const std::string kHead = "Krmpack V1.0\nCopyright (C) 2026 The Krmpack developers. ";

class CapturingConsole final : public Console {
 public:
  void Print(std::string_view text) override { out.append(text); }
  std::string out;
};

struct Outcome {
  int status = -1;
  std::string out;
};

// One call of a traced run: what it is, its ordinal among the calls of its
// kind, and the command-line argument of the file it concerns.
struct CallPoint {
  Op op;
  long n;
  std::size_t argIndex;
};

class FaultWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(bin());
    fault::Reset();
  }
  void TearDown() override { fault::Reset(); }

  fs::path bin() const { return dir_ / "bin"; }

  // Krmpack in-process, as if its executable sat in bin().
  Outcome Pack(const std::vector<std::string>& args) {
    std::vector<std::string> full{(bin() / "Krmpack").string()};
    full.insert(full.end(), args.begin(), args.end());
    CapturingConsole console;
    const int status = RunKrmpack(full, console);
    return Outcome{status, console.out};
  }

  // The calls of a clean run. The files are opened one after another, each
  // closed before the next is opened, in the order given by openArgs (indexes
  // into the argument list, executable path included); every call belongs to
  // the file opened last.
  std::vector<CallPoint> TraceRun(const std::vector<std::string>& args,
                                  const std::vector<std::size_t>& openArgs) {
    fault::Reset();
    fault::StartTrace();
    const Outcome clean = Pack(args);
    EXPECT_EQ(clean.status, 0) << clean.out;
    const std::vector<Op> trace = fault::Trace();
    fault::Reset();

    std::vector<CallPoint> points;
    std::map<Op, long> ordinal;
    std::size_t opens = 0;
    for (const Op op : trace) {
      if (op == Op::kOpen) ++opens;
      EXPECT_GE(opens, 1u) << "a file call before the first open";
      EXPECT_LE(opens, openArgs.size());
      const std::size_t file = openArgs[std::min(opens, openArgs.size()) - 1];
      points.push_back(CallPoint{op, ++ordinal[op], file});
    }
    return points;
  }

  // Makes each call of a clean run fail in turn. objectBefore is the
  // container's content before the run, or nullopt when there is none.
  void WalkFailures(const std::vector<std::string>& args, const std::vector<std::size_t>& openArgs,
                    std::size_t objectArg) {
    const std::vector<CallPoint> points = TraceRun(args, openArgs);
    ASSERT_FALSE(points.empty());
    const fs::path object = bin() / args[objectArg - 1];
    const bool hadObject = fs::exists(object);
    const Bytes objectBefore = hadObject ? test::ReadFile(object) : Bytes{};
    const std::vector<std::string> listing = test::ListDir(bin());

    for (const CallPoint& p : points) {
      SCOPED_TRACE(std::string(fault::OpName(p.op)) + " #" + std::to_string(p.n));
      const std::string reason = std::string("injected ") + fault::OpName(p.op) + " failure";
      fault::Reset();
      fault::Arm(p.op, p.n, Effect::kFail, reason);
      const Outcome r = Pack(args);
      EXPECT_GE(fault::Calls(p.op), p.n) << "the armed call was never made";
      fault::Reset();

      const std::string& arg = args[p.argIndex - 1];
      const std::string expected =
          p.argIndex == objectArg ? "Error : 004.\n" + arg + " cannot be written: " + reason + "\n"
                                  : "Error : 003.\n" + arg + " cannot be read: " + reason + "\n";
      EXPECT_EQ(r.out, kHead + expected);
      EXPECT_EQ(r.out.find("success"), std::string::npos);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(test::ListDir(bin()), listing) << "a file was left behind or removed";
      EXPECT_EQ(fs::exists(object), hadObject);
      if (hadObject) {
        EXPECT_EQ(test::ReadFile(object), objectBefore);
      }
      ++walked_;
    }
  }

  // Every write of a clean run made short in turn: the run must still succeed
  // with the same container. Then the same short write followed by a failing
  // one (a disk that fills up) must leave everything as it was.
  void WalkShortWrites(const std::vector<std::string>& args, std::size_t objectArg) {
    const fs::path object = bin() / args[objectArg - 1];
    const bool hadObject = fs::exists(object);
    const Bytes objectBefore = hadObject ? test::ReadFile(object) : Bytes{};
    const std::vector<std::string> listing = test::ListDir(bin());

    fault::Reset();
    ASSERT_EQ(Pack(args).status, 0);
    const long writes = fault::Calls(Op::kWrite);
    ASSERT_GT(writes, 0);
    const Bytes good = test::ReadFile(object);
    const std::vector<std::string> listingAfter = test::ListDir(bin());

    for (long n = 1; n <= writes; ++n) {
      SCOPED_TRACE("write #" + std::to_string(n));
      fault::Reset();
      fault::Arm(Op::kWrite, n, Effect::kShortWrite);
      fs::remove(object);
      Outcome r = Pack(args);
      EXPECT_EQ(fault::Calls(Op::kWrite), writes + 1) << "the rest of the short write";
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_EQ(test::ReadFile(object), good);
      EXPECT_EQ(test::ListDir(bin()), listingAfter);

      if (hadObject) test::WriteFile(object, objectBefore);
      if (!hadObject) fs::remove(object);
      fault::Reset();
      fault::Arm(Op::kWrite, n, Effect::kShortWrite);
      fault::Arm(Op::kWrite, n + 1, Effect::kFail, "No space left on device");
      r = Pack(args);
      fault::Reset();
      EXPECT_EQ(r.out, kHead + "Error : 004.\n" + args[objectArg - 1] +
                           " cannot be written: No space left on device\n");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(test::ListDir(bin()), listing);
      if (hadObject) {
        EXPECT_EQ(test::ReadFile(object), objectBefore);
      }
      walked_ += 2;
    }
  }

  test::TempDir dir_;
  long walked_ = 0;
};

// Argument indexes as RunKrmpack's list holds them: 0 is the executable.
constexpr std::size_t kObject = 1;
constexpr std::size_t kSource1 = 2;
constexpr std::size_t kSource2 = 3;

TEST_F(FaultWalk, TwoBankRawRunNewContainer) {
  test::WriteFile(bin() / "a.bin", test::RandomBytes(4000, 1));
  test::WriteFile(bin() / "b.bin", test::RandomBytes(70000, 2));
  const std::vector<std::string> args{"out.krm", "a.bin", "b.bin"};
  WalkFailures(args, {kSource1, kSource2, kObject}, kObject);
  WalkShortWrites(args, kObject);
  std::printf("walked %ld fault points\n", walked_);
}

TEST_F(FaultWalk, TwoBankRawRunExistingContainer) {
  test::WriteFile(bin() / "a.bin", test::RandomBytes(65536, 3));
  test::WriteFile(bin() / "b.bin", test::RandomBytes(10, 4));
  test::WriteFile(bin() / "fw image.krm", test::RandomBytes(98562, 5));
  const std::vector<std::string> args{"fw image.krm", "a.bin", "b.bin"};
  WalkFailures(args, {kSource1, kSource2, kObject}, kObject);
  WalkShortWrites(args, kObject);
  std::printf("walked %ld fault points\n", walked_);
}

// The container replaces its own source: a failure anywhere must leave the
// source as it was.
TEST_F(FaultWalk, ContainerOverItsOwnSource) {
  test::WriteFile(bin() / "fw.bin", test::RandomBytes(30000, 6));
  const std::vector<std::string> args{"fw.bin", "fw.bin", "fw.bin"};
  WalkFailures(args, {kSource1, kSource2, kObject}, kObject);
  std::printf("walked %ld fault points\n", walked_);
}

// Intel HEX text for bytes from address 0: data records of 16 bytes, then the
// end-of-file record.
std::string HexOf(const Bytes& bytes) {
  std::string text;
  char line[64];
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    const std::size_t n = std::min<std::size_t>(16, bytes.size() - at);
    unsigned sum = static_cast<unsigned>(n + (at >> 8) + (at & 0xFF));
    std::snprintf(line, sizeof line, ":%02zX%04zX00", n, at);
    text += line;
    for (std::size_t i = 0; i < n; ++i) {
      std::snprintf(line, sizeof line, "%02X", bytes[at + i]);
      text += line;
      sum += bytes[at + i];
    }
    std::snprintf(line, sizeof line, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text += line;
  }
  return text + ":00000001FF\r\n";
}

// A full bank as Intel HEX is some 180 KB: the reader takes it in several
// reads, each of which is walked.
TEST_F(FaultWalk, TwoBankHexRun) {
  test::WriteText(bin() / "fw.h00", HexOf(test::RandomBytes(65535, 8)));
  test::WriteText(bin() / "fw.h01", HexOf(test::RandomBytes(100, 9)));
  test::WriteFile(bin() / "fw.krm", test::RandomBytes(1000, 10));
  const std::vector<std::string> args{"fw.krm", "fw.h00", "fw.h01"};
  WalkFailures(args, {kSource1, kSource2, kObject}, kObject);
  WalkShortWrites(args, kObject);
  std::printf("walked %ld fault points\n", walked_);
}

TEST(FaultSeam, CountsAndFailsOnlyTheArmedCall) {
  test::TempDir dir;
  test::WriteFile(dir / "f", Bytes(10, 7));
  fault::Reset();
  platform::InputFile in;
  ASSERT_TRUE(in.Open((dir / "f").string()));
  std::int64_t size = 0;
  ASSERT_TRUE(in.Size(size));
  EXPECT_EQ(size, 10);
  EXPECT_EQ(fault::Calls(Op::kOpen), 1);
  EXPECT_EQ(fault::Calls(Op::kSeek), 2);
  EXPECT_EQ(fault::Calls(Op::kTell), 1);

  fault::Arm(Op::kRead, 2, Effect::kFail, "disk on fire");
  Bytes buffer(4);
  std::size_t got = 0;
  EXPECT_TRUE(in.Read(buffer.data(), 4, got));  // read #1
  EXPECT_EQ(got, 4u);
  EXPECT_FALSE(in.Read(buffer.data(), 4, got));  // read #2
  EXPECT_EQ(in.Reason(), "disk on fire");
  EXPECT_TRUE(in.Read(buffer.data(), 4, got));  // read #3: only the n-th fails
  EXPECT_EQ(fault::Calls(Op::kRead), 3);
  fault::Reset();
  EXPECT_EQ(fault::Calls(Op::kRead), 0);
}

}  // namespace
}  // namespace krm
