// Fault injection for the tests of the file layer: a table of calls
// (platform/seam.h) that a test puts in place of the host's, which counts
// every call with the file it concerns, can make the n-th open, read, seek,
// write, sync, close, rename or remove fail with a reason of the test's
// choosing, or the n-th write take fewer bytes than asked, and can trace
// every call and the host call made for it, and can run a test's action just
// before a call (another program at work in the folder). Built into the
// tests only: the tools link none of it (tests/tool_symbols_test.sh checks
// their symbols).
// A header apart from TestSupport.h, since it is a job apart: it takes the
// place of the host's calls for the whole process, and only the tests of the
// file layer include it. Its names (Op, Arm, Reset, Trace) stay in a
// namespace of their own, test::fault, beside the rest of the support.
//
// What counts as one call is what passes through the table: one host
// primitive, one system call (seam.h lists them). A failing call never
// reaches the host; a close that fails still lets go of the file. A short
// write writes half of what was asked (at least one byte); the file layer's
// loop then writes the rest, as it does for a short write of the system's own.
// Single-threaded, like the tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace krm::test::fault {

enum class Op { kOpen, kRead, kSeek, kWrite, kSync, kClose, kRename, kRemove };

// What an armed call must do.
enum class Effect {
  kFail,        // fail with the armed reason
  kShortWrite,  // Write only: write fewer bytes than asked
};

const char* OpName(Op op);

// Reset, Arm and StartTrace put this table in place of the host's for the
// rest of the process: the calls then reach the host through it.

// Counters to zero, nothing armed, no trace.
void Reset();
// Calls of op since the last Reset.
long Calls(Op op);
// Makes the n-th call of op (counted from 1 since the last Reset) do effect.
// Several points may be armed at once. A failing call reports reason, or
// "injected OP fault" when it is empty.
void Arm(Op op, long n, Effect effect = Effect::kFail, std::string reason = "");
// Runs action just before the n-th call of op goes to the host, or is made
// to fail: what another program does to the folder at that moment.
void Before(Op op, long n, std::function<void()> action);

// One call of a trace, and the host call made for it.
struct Call {
  Op op;
  long n;            // its ordinal among the calls of op, from 1
  std::string file;  // the file it concerns
  bool writing;      // whether that file is being written
  // Unless the call was made to fail, the host call was made:
  bool made = false;
  bool ok = false;            // and succeeded
  std::intptr_t handle = -1;  // the handle it used, or the one it opened
  std::string path;           // the name it was given (a temporary name, say)
  std::string to;             // a rename's new name
};
// From now on records every call, in order, and the host call made for it,
// until Reset.
void StartTrace();
const std::vector<Call>& Trace();

}  // namespace krm::test::fault
