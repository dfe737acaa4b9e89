// Fault walks: a full run is made once to record every counted file call
// (tests/FaultSeam.h) with the file it concerns, then once per call with that
// call failing. Each failed run must show no success line and exactly the
// error of that file, with the injected reason and a non-zero exit status, and
// must leave the directory exactly as it was: no temporary file, no partial
// output, every existing file byte for byte as before. Short writes must
// change nothing at all; a short write followed by a failing one (a disk that
// fills up) is walked too. Where a failed run makes further calls to undo
// what it did (Krmunpack's pair of bank files), each of those is failed as
// well: every old file must then be at its name or where the message says it
// was kept, byte for byte.
// The clean run's trace also shows the host calls made: every file put in
// place must have been written, synced and closed before its rename.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "driver/Krmpack.h"
#include "platform/platform.h"
#include "tests/Failures.h"
#include "tests/FaultSeam.h"
#include "tests/TestSupport.h"
#include "unpack/Krmunpack.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
namespace fault = test::fault;
using fault::Effect;
using fault::Op;
using test::Bytes;

const std::string& kHead = test::kKrmpackHead;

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

// A file that a run opens: the path the file layer is given (what the trace
// names), and the name its messages show.
struct WalkFile {
  std::string path;
  std::string name;
  bool output = false;
};

struct Walk {
  std::function<Outcome()> run;
  std::vector<WalkFile> files;
  // What a run must show when a call on file fails with reason.
  std::function<Outcome(const WalkFile& file, const std::string& reason)> failure;
  // The same once an output file was put in place before that call (Krmpack's
  // container, before its manifest): that file then holds its new bytes.
  // Unset: no file goes in place before the last can fail.
  std::function<Outcome(const WalkFile& file, const std::string& reason)> failureOncePlaced;
};

// Every file of a directory (one level) with its bytes; a FIFO or a directory
// as an empty entry.
using Snapshot = std::map<std::string, Bytes>;

Snapshot Take(const fs::path& dir) {
  Snapshot s;
  for (const auto& e : fs::directory_iterator(dir)) {
    s[e.path().filename().string()] = e.is_regular_file() ? test::ReadFile(e.path()) : Bytes{};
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
    if (!s.contains(e.path().filename().string())) fs::remove(e.path());
  }
  for (const auto& [name, bytes] : s) test::WriteFile(dir / name, bytes);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// The text between head and tail when line is head ... tail.
std::optional<std::string> Between(const std::string& line, const std::string& head,
                                   const std::string& tail) {
  if (line.size() < head.size() + tail.size() || line.rfind(head, 0) != 0 ||
      line.compare(line.size() - tail.size(), tail.size(), tail) != 0) {
    return std::nullopt;
  }
  return line.substr(head.size(), line.size() - head.size() - tail.size());
}

// The text after the last marker in text.
std::optional<std::string> AfterLast(const std::string& text, const std::string& marker) {
  const std::size_t at = text.rfind(marker);
  if (at == std::string::npos) return std::nullopt;
  return text.substr(at + marker.size());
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
    CapturingConsole out;
    CapturingConsole err;
    const int status = RunKrmpack(full, out, err);
    return Outcome{status, out.out, err.out};
  }

  // The walk of a Krmpack run with these arguments (the container, then the
  // sources), each named as Krmpack resolves it, from bin().
  Walk PackWalk(const std::vector<std::string>& args) {
    Walk w;
    w.run = [this, args] { return Pack(args); };
    const std::string base = platform::DirectoryPart((bin() / "Krmpack").string());
    for (std::size_t i = 0; i < args.size(); ++i) {
      w.files.push_back(WalkFile{base + args[i], args[i], i == 0});
    }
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

  const WalkFile& FileOf(const Walk& w, const fault::Call& call) {
    for (const WalkFile& f : w.files) {
      if (f.path == call.file && f.output == call.writing) return f;
    }
    ADD_FAILURE() << "a call on a file the walk does not know: " << call.file;
    return w.files.front();
  }

  // Runs w with points armed (each failing with its reason); returns what it
  // showed and, when asked, the trace of its calls.
  struct Point {
    fault::Call call;
    std::string reason;
  };
  Outcome RunArmed(const Walk& w, const std::vector<Point>& points,
                   std::vector<fault::Call>* trace = nullptr) {
    fault::Reset();
    for (const Point& p : points) fault::Arm(p.call.op, p.call.n, Effect::kFail, p.reason);
    if (trace != nullptr) fault::StartTrace();
    const Outcome r = w.run();
    for (const Point& p : points) {
      EXPECT_GE(fault::Calls(p.call.op), p.call.n) << "the armed call was never made";
    }
    if (trace != nullptr) *trace = fault::Trace();
    fault::Reset();
    return r;
  }

  // The outcome of a run whose first failing call concerned file: its error,
  // then, for a group of files, a line for each file that could not be put
  // back. Every old file must be at its name or where its line says, byte for
  // byte; a new file may stay only where a line says so; no temporary file.
  void ExpectFailed(const Walk& w, const WalkFile& file, const std::string& reason,
                    const Outcome& r, const Snapshot& before, const Snapshot& after,
                    const std::vector<std::string>& placed = {}) {
    const Outcome expected =
        placed.empty() ? w.failure(file, reason) : w.failureOncePlaced(file, reason);
    EXPECT_EQ(r.status, expected.status);
    EXPECT_EQ(r.out, expected.out);
    ASSERT_EQ(r.err.substr(0, expected.err.size()), expected.err) << r.err;
    Snapshot now = Take(bin());
    for (const std::string& line : Lines(r.err.substr(expected.err.size()))) {
      std::optional<std::string> kept;
      std::optional<std::string> leftNew;
      const WalkFile* of = nullptr;
      for (const WalkFile& f : w.files) {
        const std::string head = "Krmunpack: " + f.name + ": ";
        if (line.rfind(head, 0) != 0) continue;
        of = &f;
        const std::string rest = line.substr(head.size());
        if (const auto where = Between(rest, "the old file could not be put back (", "")) {
          kept = AfterLast(*where, "); it is kept as ");
        }
        if (Between(rest, "the new file could not be taken back out (", ")")) leftNew = f.name;
      }
      ASSERT_TRUE(of != nullptr && (kept || leftNew)) << "an unexpected line: " << line;
      const std::string name = fs::path(of->path).filename().string();
      if (kept) {
        const std::string keptName = fs::path(*kept).filename().string();
        ASSERT_TRUE(now.contains(keptName)) << *kept << " is not there";
        EXPECT_TRUE(test::SameBytes(now[keptName], before.at(name)))
            << "the old " << name << " was lost";
        now.erase(keptName);
        now[name] = before.at(name);  // counts as in place for the comparison below
      } else {
        ASSERT_TRUE(now.contains(name));
        EXPECT_TRUE(test::SameBytes(now[name], after.at(name)))
            << "the new file left in place is not whole";
        now.erase(name);
      }
    }
    Snapshot expectedState = before;
    for (const std::string& name : placed) expectedState[name] = after.at(name);
    EXPECT_TRUE(now == expectedState)
        << "a file was changed, left behind or removed: " << Describe(now) << "instead of "
        << Describe(expectedState);
  }

  // The output files (by name in bin()) that the clean run put in place
  // before its call at.
  std::vector<std::string> PlacedBefore(const Walk& w, const std::vector<fault::Call>& trace,
                                        const fault::Call& at) {
    std::vector<std::string> placed;
    if (!w.failureOncePlaced) return placed;
    for (const fault::Call& c : trace) {
      if (c.op == at.op && c.n == at.n) break;
      if (c.op != Op::kRename) continue;
      for (const WalkFile& f : w.files) {
        if (f.output && c.to == f.path) placed.push_back(fs::path(f.path).filename().string());
      }
    }
    return placed;
  }

  // Makes every call of a clean run fail in turn (and every call that the
  // failed run then makes to undo its work), then every write short, then
  // every write short with the next one failing.
  void Run(const Walk& w) {
    const Snapshot before = Take(bin());
    std::vector<fault::Call> trace;
    const Outcome clean = RunArmed(w, {}, &trace);
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    ExpectSyncedBeforePlaced(w, trace);
    const Snapshot after = Take(bin());
    Restore(bin(), before);

    test::FailureLimit limit;
    for (const fault::Call& p : trace) {
      if (limit.Reached()) break;
      const WalkFile& file = FileOf(w, p);
      SCOPED_TRACE(std::string(fault::OpName(p.op)) + " #" + std::to_string(p.n) + " on " +
                   file.name);
      const std::string injected = std::string("injected ") + fault::OpName(p.op) + " failure";
      // A temporary file that cannot be made: the folder refuses it, and the
      // reason names the folder, as for a refusal of the system's own.
      const std::string reason =
          p.op == Op::kOpen && file.output
              ? injected + " (no file can be made in " + platform::FolderOf(file.path) + ")"
              : injected;
      std::vector<fault::Call> failedTrace;
      const Outcome r = RunArmed(w, {{p, injected}}, &failedTrace);
      ++walked_;
      if (p.op == Op::kRemove) {
        // Only an old file set aside is removed in a clean run, once the new
        // files are in place: the run succeeds and says where the old one is.
        ExpectOldFileKept(w, file, reason, clean, r, before, after);
        Restore(bin(), before);
        continue;
      }
      const std::vector<std::string> placed = PlacedBefore(w, trace, p);
      if (!placed.empty()) ++oncePlaced_;
      ExpectFailed(w, file, reason, r, before, after, placed);
      Restore(bin(), before);

      // The calls that undo the failed run's work, each failing in turn.
      const auto failing =
          std::find_if(failedTrace.begin(), failedTrace.end(),
                       [&p](const fault::Call& c) { return c.op == p.op && c.n == p.n; });
      ASSERT_NE(failing, failedTrace.end());
      for (auto q = failing + 1; q != failedTrace.end() && !limit.Reached(); ++q) {
        SCOPED_TRACE(std::string("then ") + fault::OpName(q->op) + " #" + std::to_string(q->n));
        const std::string second = std::string("injected second ") + fault::OpName(q->op);
        const Outcome r2 = RunArmed(w, {{p, injected}, {*q, second}});
        ExpectFailed(w, file, reason, r2, before, after, placed);
        Restore(bin(), before);
        ++walked_;
        ++undone_;
      }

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
      EXPECT_EQ(full, w.failure(file, "No space left on device"));
      EXPECT_TRUE(Take(bin()) == before) << Describe(Take(bin()));
      Restore(bin(), before);
      walked_ += 2;
    }
    std::printf(
        "walked %ld fault points (%ld of them while undoing) of a run with %zu counted "
        "calls\n",
        walked_, undone_, trace.size());
  }

  // Every file the run put in place went there whole: the host calls made on
  // its temporary file were writes, a sync and a close, in that order and on
  // the handle it was created with, all before the rename that put it at its
  // name. Renamed before its bytes are on the disk, a file can be empty or
  // partial at its name after a power cut.
  static void ExpectSyncedBeforePlaced(const Walk& w, const std::vector<fault::Call>& trace) {
    std::vector<fault::Call> made;
    std::copy_if(trace.begin(), trace.end(), std::back_inserter(made),
                 [](const fault::Call& c) { return c.made && c.ok; });
    std::size_t placed = 0;
    for (auto create = made.begin(); create != made.end(); ++create) {
      if (create->op != Op::kOpen || !create->writing) continue;
      SCOPED_TRACE("the temporary file " + create->path + " of " + create->file);
      // The calls on its handle up to its close (a later open may get the
      // same handle), until the rename of its name.
      std::vector<Op> steps;
      auto c = create + 1;
      for (; c != made.end() && !(c->op == Op::kRename && c->path == create->path); ++c) {
        const bool closed = !steps.empty() && steps.back() == Op::kClose;
        if (c->handle == create->handle && !closed) steps.push_back(c->op);
      }
      ASSERT_NE(c, made.end()) << "never put in place";
      EXPECT_EQ(c->to, create->file) << "put in place at another name";
      const auto afterWrites =
          std::find_if(steps.begin(), steps.end(), [](Op op) { return op != Op::kWrite; });
      EXPECT_EQ(std::vector<Op>(afterWrites, steps.end()), (std::vector<Op>{Op::kSync, Op::kClose}))
          << "the calls on its handle before the rename: " << Names(steps);
      ++placed;
    }
    EXPECT_EQ(placed,
              static_cast<std::size_t>(std::count_if(w.files.begin(), w.files.end(),
                                                     [](const WalkFile& f) { return f.output; })));
  }

  static std::string Names(const std::vector<Op>& ops) {
    std::string text;
    for (Op op : ops) text += std::string(fault::OpName(op)) + " ";
    return text;
  }

  // A removal of an old file that failed after the new files went in place:
  // success, a warning that names where the old file is, which holds it whole.
  void ExpectOldFileKept(const Walk&, const WalkFile& file, const std::string& reason,
                         const Outcome& clean, const Outcome& r, const Snapshot& before,
                         const Snapshot& after) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, clean.out);
    const auto where =
        Between(r.err, "Krmunpack: " + file.name + ": warning: the old file, set aside as ",
                ", could not be removed (" + reason + ")\n");
    ASSERT_TRUE(where) << r.err;
    const std::string name = fs::path(file.path).filename().string();
    const std::string keptName = fs::path(*where).filename().string();
    Snapshot now = Take(bin());
    ASSERT_TRUE(now.contains(keptName));
    EXPECT_TRUE(test::SameBytes(now[keptName], before.at(name)));
    now.erase(keptName);
    EXPECT_TRUE(now == after) << Describe(now);
  }

  static long CountOf(const std::vector<fault::Call>& trace, Op op) {
    return static_cast<long>(std::count_if(trace.begin(), trace.end(),
                                           [op](const fault::Call& c) { return c.op == op; }));
  }

  test::TempDir dir_;
  long walked_ = 0;
  long undone_ = 0;
  long oncePlaced_ = 0;  // fault points after an output file went in place
};

TEST_F(FaultWalk, TwoBankRawRunNewContainer) {
  test::WriteFile(bin() / "a.bin", test::RandomBytes(4000, 1));
  test::WriteFile(bin() / "b.bin", test::RandomBytes(70000, 2));
  Run(PackWalk({"out.krm", "a.bin", "b.bin"}));
}

TEST_F(FaultWalk, TwoBankRawRunExistingContainer) {
  test::WriteFile(bin() / "a.bin", test::RandomBytes(65536, 3));
  test::WriteFile(bin() / "b.bin", test::RandomBytes(10, 4));
  test::WriteFile(bin() / "fw image.krm", test::RandomBytes(98562, 5));
  Run(PackWalk({"fw image.krm", "a.bin", "b.bin"}));
}

// The container replaces its own source: a failure anywhere must leave the
// source as it was.
TEST_F(FaultWalk, ContainerOverItsOwnSource) {
  test::WriteFile(bin() / "fw.bin", test::RandomBytes(30000, 6));
  Run(PackWalk({"fw.bin", "fw.bin", "fw.bin"}));
}

// A full bank as Intel HEX is some 180 KB: the reader takes it in several
// reads, each of which is walked.
TEST_F(FaultWalk, TwoBankHexRun) {
  test::WriteText(bin() / "fw.h00", test::IntelHex(test::RandomBytes(65535, 8)));
  test::WriteText(bin() / "fw.h01", test::IntelHex(test::RandomBytes(100, 9)));
  test::WriteFile(bin() / "fw.krm", test::RandomBytes(1000, 10));
  Run(PackWalk({"fw.krm", "fw.h00", "fw.h01"}));
}

// With --manifest: the sources are read once more, and the container and the
// manifest are both written whole before either goes in place, the container
// first. A failure before the container is in place leaves everything as it
// was; one of the manifest's after it (its sync, close or rename) fails the
// run, names both files, and leaves the new container beside the old
// manifest, which no longer matches it.
TEST_F(FaultWalk, ContainerAndManifest) {
  test::WriteFile(bin() / "a.bin", test::RandomBytes(4000, 13));
  test::WriteText(bin() / "b.h01", test::IntelHex(test::RandomBytes(200, 14)));
  test::WriteFile(bin() / "fw.krm", test::RandomBytes(500, 15));
  test::WriteText(bin() / "fw.json", "the old manifest\n");
  Walk w = PackWalk({"fw.krm", "a.bin", "b.h01"});
  const std::vector<std::string> options = {"--manifest", "fw.json"};
  w.run = [this, options] {
    std::vector<std::string> args = options;
    for (const char* name : {"fw.krm", "a.bin", "b.h01"}) args.push_back(name);
    return Pack(args);
  };
  const std::string base = platform::DirectoryPart((bin() / "Krmpack").string());
  w.files.push_back(WalkFile{base + "fw.json", "fw.json", true});
  w.failureOncePlaced = [](const WalkFile& f, const std::string& reason) {
    return Outcome{1,
                   kHead + "Error : 004.\n" + f.name + " cannot be written: " + reason +
                       "; fw.krm was written without it, and an earlier manifest of that name "
                       "does not match it\n",
                   ""};
  };
  Run(w);
  EXPECT_EQ(oncePlaced_, 3) << "the manifest's sync, close and rename come after the container's";
}

// Krmunpack in-process: reads a container and writes both banks. A failure
// anywhere is exit status 2 with the file's error on standard error and
// nothing on standard output, and leaves no bank file, new or replaced.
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
    for (const auto& [name, output] : {std::pair<std::string, bool>{container, false},
                                       {(bin() / bank0).string(), true},
                                       {(bin() / bank1).string(), true}}) {
      w.files.push_back(WalkFile{name, name, output});
    }
    w.failure = [](const WalkFile& f, const std::string& reason) {
      return Outcome{2, "",
                     "Krmunpack: " + f.name + (f.output ? ": cannot write: " : ": cannot read: ") +
                         reason + "\n"};
    };
    return w;
  }

  // fw.krm, the container that packing two sources gives: bank0_ (written as
  // a.h00, in Intel HEX, where a test needs the sources) and bank1_ (b.bin).
  void WriteContainer() const {
    test::WriteFile(bin() / "fw.krm", test::PackedContainer(bank0_, bank1_));
  }
  const Bytes bank0_ = test::RandomBytes(40000, 11);
  const Bytes bank1_ = test::RandomBytes(300, 12);
};

TEST_F(UnpackWalk, RawExtractionNewFiles) {
  WriteContainer();
  Run(Extraction({}, "fw.bank0.bin", "fw.bank1.bin"));
}

TEST_F(UnpackWalk, HexExtractionReplacingFiles) {
  WriteContainer();
  test::WriteText(bin() / "fw.h00", "old bank 0");
  test::WriteText(bin() / "fw.h01", "old bank 1");
  Run(Extraction({"--hex", "--force"}, "fw.h00", "fw.h01"));
  EXPECT_GT(undone_, 0) << "the failed runs made calls to undo their work";
}

// Only bank 1 exists: its old file is set aside and put back, bank 0's new
// file is taken back out.
TEST_F(UnpackWalk, RawExtractionReplacingOneOfThePair) {
  WriteContainer();
  test::WriteText(bin() / "fw.bank1.bin", "old bank 1");
  Run(Extraction({"--force"}, "fw.bank0.bin", "fw.bank1.bin"));
}

// While the old bank files are set aside, another program makes a file at
// bank 1's name, and then the new bank 1 fails to go in place. Putting the
// old bank 1 back would replace the other program's file: it is kept, and
// Krmunpack says where the old bank 1 is. Bank 0 goes back as it was.
TEST_F(UnpackWalk, AFileMadeWhereAnOldBankFileWasSetAsideIsKept) {
  WriteContainer();
  test::WriteText(bin() / "fw.h00", "old bank 0");
  test::WriteText(bin() / "fw.h01", "old bank 1");
  const Snapshot before = Take(bin());
  const std::string bank1 = (bin() / "fw.h01").string();
  const std::vector<std::string> args = {"--hex", "--force", (bin() / "fw.krm").string()};
  // The rename that puts the new bank 1 in place: the last one onto its name.
  fault::Reset();
  fault::StartTrace();
  ASSERT_EQ(Unpack(args).status, 0);
  long placing = 0;
  for (const fault::Call& c : fault::Trace()) {
    if (c.op == Op::kRename && c.to == bank1) placing = c.n;
  }
  ASSERT_GT(placing, 0);
  Restore(bin(), before);

  fault::Reset();
  fault::Before(Op::kRename, placing,
                [this] { test::WriteText(bin() / "fw.h01", "another program's file"); });
  fault::Arm(Op::kRename, placing, Effect::kFail, "injected rename failure");
  const Outcome r = Unpack(args);
  fault::Reset();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  const std::string failed = "Krmunpack: " + bank1 + ": cannot write: injected rename failure\n";
  ASSERT_EQ(r.err.substr(0, failed.size()), failed) << r.err;
  const auto kept = Between(
      r.err.substr(failed.size()),
      "Krmunpack: " + bank1 + ": the old file could not be put back (File exists); it is kept as ",
      "\n");
  ASSERT_TRUE(kept) << r.err;
  EXPECT_EQ(fs::path(*kept).parent_path(), bin());
  Snapshot expected = before;
  expected["fw.h01"] = test::AsBytes("another program's file");
  expected[fs::path(*kept).filename().string()] = before.at("fw.h01");
  EXPECT_TRUE(Take(bin()) == expected)
      << Describe(Take(bin())) << "instead of " << Describe(expected);
}

// --verify against the sources reads three files and writes none: a failure
// on any of them is that file's error, status 2, and no verdict.
TEST_F(UnpackWalk, VerifyAgainstTheSources) {
  WriteContainer();
  test::WriteText(bin() / "a.h00", test::IntelHex(bank0_));
  test::WriteFile(bin() / "b.bin", bank1_);
  Walk w;
  std::vector<std::string> args = {"--verify"};
  for (const char* name : {"fw.krm", "a.h00", "b.bin"}) {
    const std::string path = (bin() / name).string();
    args.push_back(path);
    w.files.push_back(WalkFile{path, path, false});
  }
  w.run = [this, args] { return Unpack(args); };
  w.failure = [](const WalkFile& f, const std::string& reason) {
    return Outcome{2, "", "Krmunpack: " + f.name + ": cannot read: " + reason + "\n"};
  };
  Run(w);
}

// Krmunpack --manifest FILE CONTAINER reads the container and writes the
// manifest over an old one (--force): a failure anywhere is that file's
// error, status 2, and the old manifest stays as it was.
TEST_F(UnpackWalk, ManifestOfAContainer) {
  WriteContainer();
  test::WriteText(bin() / "fw.json", "the old manifest\n");
  const std::string container = (bin() / "fw.krm").string();
  const std::string manifest = (bin() / "fw.json").string();
  Walk w;
  w.files = {WalkFile{container, container, false}, WalkFile{manifest, manifest, true}};
  const std::vector<std::string> args = {"--manifest", manifest, "--force", container};
  w.run = [this, args] { return Unpack(args); };
  w.failure = [](const WalkFile& f, const std::string& reason) {
    return Outcome{2, "",
                   "Krmunpack: " + f.name + (f.output ? ": cannot write: " : ": cannot read: ") +
                       reason + "\n"};
  };
  Run(w);
}

TEST(FaultSeam, CountsAndFailsOnlyTheArmedCallAndNamesItsFile) {
  test::TempDir dir;
  const std::string f = (dir / "f").string();
  test::WriteFile(f, Bytes(10, 7));
  fault::Reset();
  fault::StartTrace();
  platform::InputFile in;
  ASSERT_TRUE(in.Open(f));
  std::int64_t size = 0;
  ASSERT_TRUE(in.Size(size));
  EXPECT_EQ(size, 10);
  EXPECT_EQ(fault::Calls(Op::kOpen), 1);
  EXPECT_EQ(fault::Calls(Op::kSeek), 2);
  ASSERT_EQ(fault::Trace().size(), 3u);
  EXPECT_EQ(fault::Trace()[1].op, Op::kSeek);
  EXPECT_EQ(fault::Trace()[2].n, 2);
  for (const fault::Call& c : fault::Trace()) {
    EXPECT_EQ(c.file, f);
    EXPECT_TRUE(c.made && c.ok);
    EXPECT_EQ(c.handle, fault::Trace()[0].handle) << "the seeks use the handle the open gave";
  }
  EXPECT_EQ(fault::Trace()[0].path, f);
  EXPECT_NE(fault::Trace()[0].handle, -1);

  fault::Arm(Op::kRead, 2, Effect::kFail, "disk on fire");
  Bytes buffer(4);
  std::size_t got = 0;
  EXPECT_TRUE(in.Read(buffer.data(), 4, got));  // read #1
  EXPECT_EQ(got, 4u);
  EXPECT_FALSE(in.Read(buffer.data(), 4, got));  // read #2
  EXPECT_EQ(in.Reason(), "disk on fire");
  EXPECT_TRUE(fault::Trace()[3].made);
  EXPECT_FALSE(fault::Trace()[4].made) << "a call that the seam fails never reaches the host";
  EXPECT_TRUE(in.Read(buffer.data(), 4, got));  // read #3: only the n-th fails
  EXPECT_EQ(fault::Calls(Op::kRead), 3);
  fault::Reset();
  EXPECT_EQ(fault::Calls(Op::kRead), 0);
  EXPECT_TRUE(fault::Trace().empty());
}

}  // namespace
}  // namespace krm
