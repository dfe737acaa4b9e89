// Fault walks: a full run is made once to record every counted file call
// (platform/fault.h), then once per call with that call failing. Each failed
// run must show no success line and exactly the error of the file that the
// call concerned, with the injected reason and a non-zero exit status, and
// must leave the directory exactly as it was: no temporary file, no partial
// output, every existing file byte for byte as before. Short writes must
// change nothing at all; a short write followed by a failing one (a disk that
// fills up) is walked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "driver/Krmunit.h"
#include "platform/fault.h"
#include "platform/platform.h"
#include "tests/TestSupport.h"
#include "unpack/Krmunpack.h"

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
  std::string err;
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "status " << o.status << ", out \"" << o.out << "\", err \"" << o.err << "\"";
}

// A file that a run opens, as its messages name it.
struct WalkFile {
  std::string name;
  bool output = false;
};

struct Walk {
  std::function<Outcome()> run;
  // Every file that a clean run opens, in the order of their opens.
  std::vector<WalkFile> files;
  // What a run must show when a call on file fails with reason.
  std::function<Outcome(const WalkFile& file, const std::string& reason)> failure;
};

// One call of a traced run: what it is, its ordinal among the calls of its
// kind, and the file it concerns.
struct CallPoint {
  Op op;
  long n;
  std::size_t file;
};

// Every file of a directory (one level) with its bytes; a FIFO or a directory
// as an empty entry.
using Snapshot = std::map<std::string, Bytes>;

Snapshot Take(const fs::path& dir) {
  Snapshot s;
  for (const auto& e : fs::directory_iterator(dir)) {
    s[e.path().filename()] = e.is_regular_file() ? test::ReadFile(e.path()) : Bytes{};
  }
  return s;
}

// Names and sizes, for a failure message.
std::string Describe(const Snapshot& s) {
  std::string text;
  for (const auto& [name, bytes] : s)
    text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
  return text;
}

void Restore(const fs::path& dir, const Snapshot& s) {
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!s.contains(e.path().filename())) fs::remove(e.path());
  }
  for (const auto& [name, bytes] : s) test::WriteFile(dir / name, bytes);
}

// Which file each call of a trace concerns. Sources and containers being read
// are opened, used and closed one at a time; outputs are created and written
// one after another and then closed and renamed in the order of creation.
std::vector<CallPoint> Attribute(const std::vector<Op>& trace, const std::vector<WalkFile>& files) {
  std::vector<CallPoint> points;
  std::map<Op, long> ordinal;
  std::size_t opened = 0;  // files opened so far
  std::vector<std::size_t> toClose;
  std::vector<std::size_t> toRename;
  bool inputOpen = false;
  for (const Op op : trace) {
    std::size_t file = opened == 0 ? 0 : opened - 1;
    switch (op) {
      case Op::kOpen:
        EXPECT_LT(opened, files.size()) << "more opens than files";
        file = opened++;
        inputOpen = !files[file].output;
        if (files[file].output) toClose.push_back(file);
        break;
      case Op::kClose:
        if (inputOpen) {
          inputOpen = false;
        } else if (!toClose.empty()) {
          file = toClose.front();
          toClose.erase(toClose.begin());
          toRename.push_back(file);
        }
        break;
      case Op::kRename:
        if (!toRename.empty()) {
          file = toRename.front();
          toRename.erase(toRename.begin());
        }
        break;
      default:
        break;
    }
    points.push_back(CallPoint{op, ++ordinal[op], file});
  }
  EXPECT_EQ(opened, files.size()) << "fewer opens than files";
  return points;
}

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
    return Outcome{status, console.out, ""};
  }

  // The walk of a Krmpack run whose files, in the order opened, are named by
  // these arguments (1: the container, 2 and 3: the sources).
  Walk PackWalk(const std::vector<std::string>& args, const std::vector<std::size_t>& opened) {
    Walk w;
    w.run = [this, args] { return Pack(args); };
    for (const std::size_t i : opened) w.files.push_back(WalkFile{args[i - 1], i == 1});
    w.failure = [](const WalkFile& f, const std::string& reason) {
      return Outcome{1,
                     kHead +
                         (f.output ? "Error : 004.\n" + f.name + " cannot be written: "
                                   : "Error : 003.\n" + f.name + " cannot be read: ") +
                         reason + "\n",
                     ""};
    };
    return w;
  }

  // Makes every call of a clean run fail in turn, then every write short,
  // then every write short with the next one failing.
  void Run(const Walk& w) {
    const Snapshot before = Take(bin());
    fault::Reset();
    fault::StartTrace();
    const Outcome clean = w.run();
    const std::vector<Op> trace = fault::Trace();
    fault::Reset();
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    const Snapshot after = Take(bin());
    const std::vector<CallPoint> points = Attribute(trace, w.files);
    Restore(bin(), before);

    for (const CallPoint& p : points) {
      SCOPED_TRACE(std::string(fault::OpName(p.op)) + " #" + std::to_string(p.n) + " on " +
                   w.files[p.file].name);
      const std::string reason = std::string("injected ") + fault::OpName(p.op) + " failure";
      fault::Arm(p.op, p.n, Effect::kFail, reason);
      const Outcome r = w.run();
      EXPECT_GE(fault::Calls(p.op), p.n) << "the armed call was never made";
      fault::Reset();
      EXPECT_EQ(r, w.failure(w.files[p.file], reason));
      const Snapshot now = Take(bin());
      EXPECT_TRUE(now == before) << "a file was changed, left behind or removed: " << Describe(now)
                                 << "instead of " << Describe(before);
      Restore(bin(), before);
      ++walked_;

      if (p.op != Op::kWrite) continue;
      fault::Arm(Op::kWrite, p.n, Effect::kShortWrite);
      const Outcome shortRun = w.run();
      EXPECT_EQ(fault::Calls(Op::kWrite), CountOf(trace, Op::kWrite) + 1)
          << "the rest of the short write is written by a call of its own";
      fault::Reset();
      EXPECT_EQ(shortRun, clean);
      EXPECT_TRUE(Take(bin()) == after) << Describe(Take(bin()));
      Restore(bin(), before);

      fault::Arm(Op::kWrite, p.n, Effect::kShortWrite);
      fault::Arm(Op::kWrite, p.n + 1, Effect::kFail, "No space left on device");
      const Outcome full = w.run();
      fault::Reset();
      EXPECT_EQ(full, w.failure(w.files[p.file], "No space left on device"));
      EXPECT_TRUE(Take(bin()) == before) << Describe(Take(bin()));
      Restore(bin(), before);
      walked_ += 2;
    }
    std::printf("walked %ld fault points of a run with %zu counted calls\n", walked_,
                points.size());
  }

  static long CountOf(const std::vector<Op>& trace, Op op) {
    return static_cast<long>(std::count(trace.begin(), trace.end(), op));
  }

  test::TempDir dir_;
  long walked_ = 0;
};

// Argument indexes as Krmpack's list holds them: 0 is the executable.
constexpr std::size_t kObject = 1;
constexpr std::size_t kSource1 = 2;
constexpr std::size_t kSource2 = 3;

TEST_F(FaultWalk, TwoBankRawRunNewContainer) {
  test::WriteFile(bin() / "a.bin", test::RandomBytes(4000, 1));
  test::WriteFile(bin() / "b.bin", test::RandomBytes(70000, 2));
  Run(PackWalk({"out.krm", "a.bin", "b.bin"}, {kSource1, kSource2, kObject}));
}

TEST_F(FaultWalk, TwoBankRawRunExistingContainer) {
  test::WriteFile(bin() / "a.bin", test::RandomBytes(65536, 3));
  test::WriteFile(bin() / "b.bin", test::RandomBytes(10, 4));
  test::WriteFile(bin() / "fw image.krm", test::RandomBytes(98562, 5));
  Run(PackWalk({"fw image.krm", "a.bin", "b.bin"}, {kSource1, kSource2, kObject}));
}

// The container replaces its own source: a failure anywhere must leave the
// source as it was.
TEST_F(FaultWalk, ContainerOverItsOwnSource) {
  test::WriteFile(bin() / "fw.bin", test::RandomBytes(30000, 6));
  Run(PackWalk({"fw.bin", "fw.bin", "fw.bin"}, {kSource1, kSource2, kObject}));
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
  Run(PackWalk({"fw.krm", "fw.h00", "fw.h01"}, {kSource1, kSource2, kObject}));
}

// Krmunpack in-process: reads a container and writes both banks. A failure
// anywhere is exit status 2 with one line on standard error and nothing on
// standard output, and leaves no bank file, new or replaced.
class UnpackWalk : public FaultWalk {
 protected:
  Outcome Unpack(const std::vector<std::string>& args) {
    std::vector<std::string> full{"Krmunpack"};
    full.insert(full.end(), args.begin(), args.end());
    CapturingConsole out;
    CapturingConsole err;
    const int status = RunKrmunpack(full, out, err);
    return Outcome{status, out.out, err.out};
  }

  Walk Extraction(const std::vector<std::string>& options, const std::string& bank0,
                  const std::string& bank1) {
    const std::string container = (bin() / "fw.krm").string();
    std::vector<std::string> args = options;
    args.push_back(container);
    Walk w;
    w.run = [this, args] { return Unpack(args); };
    w.files = {WalkFile{container, false}, WalkFile{(bin() / bank0).string(), true},
               WalkFile{(bin() / bank1).string(), true}};
    w.failure = [](const WalkFile& f, const std::string& reason) {
      return Outcome{2, "",
                     "Krmunpack: " + f.name + (f.output ? ": cannot write: " : ": cannot read: ") +
                         reason + "\n"};
    };
    return w;
  }

  void MakeContainer() {
    test::WriteText(bin() / "a.h00", HexOf(test::RandomBytes(40000, 11)));
    test::WriteFile(bin() / "b.bin", test::RandomBytes(300, 12));
    ASSERT_EQ(Pack({"fw.krm", "a.h00", "b.bin"}).status, 0);
    std::filesystem::remove(bin() / "a.h00");
    std::filesystem::remove(bin() / "b.bin");
  }
};

TEST_F(UnpackWalk, RawExtractionNewFiles) {
  MakeContainer();
  Run(Extraction({}, "fw.bank0.bin", "fw.bank1.bin"));
}

TEST_F(UnpackWalk, HexExtractionReplacingFiles) {
  MakeContainer();
  test::WriteText(bin() / "fw.h00", "old bank 0");
  test::WriteText(bin() / "fw.h01", "old bank 1");
  Run(Extraction({"--hex", "--force"}, "fw.h00", "fw.h01"));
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
