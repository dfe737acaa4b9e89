// The fault-injection seam of the file layer. Every counted host call that
// platform/file.cpp makes goes through platform/checked.h, which reports it
// here first, with the name of the file it concerns, so that a test can make
// the n-th open, read, seek, write, sync, close, rename or remove fail, or a
// write take fewer bytes than asked, and then check that nothing is lost.
//
// What counts as one call (the same on every host): one host primitive
// (host.h), that is one system call.
// - Open: opening a file to read; each try at creating a temporary file to
//   write under a fresh name (one, unless a file left behind by a killed
//   process of the same number holds the name).
// - Seek: InputFile::Size is two, to the end (which tells the size) and back
//   to the start.
// - Read, Write: each system call in InputFile::Read's and OutputFile::Write's
//   loops, the last read that finds the end of the file included. A short
//   write writes half of what was asked (at least one byte); the loop then
//   writes the rest, as it does for a short write of the system's own.
// - Sync: putting a written file's bytes on the disk before it is closed.
// - Close: InputFile::Close and the close of a written file; a close that
//   fails still lets go of the file. The closes on the clean-up paths
//   (destructors, Discard) are not counted: their outcome changes nothing.
// - Rename: putting a new file in place; setting an old file aside and
//   putting it back (FileGroup).
// - Remove: taking a new file back out, or removing an old file set aside
//   (FileGroup). Removing a temporary file that was never put in place is
//   clean-up and not counted.
// Looking a name up (what it is, where its links lead) is not counted: it
// changes nothing on the disk.
// The file a call concerns is the name the tool gave: the file being read,
// or the target being written (not its temporary or set-aside name).
//
// Nothing is armed unless a test arms it in its own process: the shipped tools
// read no variable or file that could. Unarmed, a check is one increment and
// one test of a flag. Single-threaded, like the tools.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krm::platform::fault {

enum class Op { kOpen, kRead, kSeek, kWrite, kSync, kClose, kRename, kRemove };
inline constexpr std::size_t kOpCount = 8;

// What a checked call must do.
enum class Effect {
  kNone,        // go ahead
  kFail,        // fail with Reason()
  kShortWrite,  // Write only: write fewer bytes than asked
};

const char* OpName(Op op);

namespace detail {
struct State {
  std::array<long, kOpCount> calls{};
  bool active = false;  // a point is armed or a trace is being taken
};
extern State state;
Effect CheckActive(Op op, std::string_view file, bool writing);
// Notes in a trace the host call just made for the last checked call.
void Made(bool ok, std::intptr_t handle, std::string_view path, std::string_view to);
}  // namespace detail

// Counts one call of op on file, read or written, and says what it must do.
// Called by platform/checked.cpp before every counted call.
inline Effect Check(Op op, std::string_view file, bool writing) {
  ++detail::state.calls[static_cast<std::size_t>(op)];
  return detail::state.active ? detail::CheckActive(op, file, writing) : Effect::kNone;
}

// The reason that a failing call reports instead of the system's.
const std::string& Reason();

// ---- for tests ------------------------------------------------------------

// Counters to zero, nothing armed, no trace.
void Reset();
// Calls of op since the last Reset.
long Calls(Op op);
// Makes the n-th call of op (counted from 1 since the last Reset) do effect.
// Several points may be armed at once.
void Arm(Op op, long n, Effect effect = Effect::kFail, std::string reason = "");
// One checked call of a trace, and the host call made for it.
struct Call {
  Op op;
  long n;            // its ordinal among the calls of op, from 1
  std::string file;  // the file it concerns
  bool writing;      // whether that file is being written
  // Unless the seam failed it, the host call was made:
  bool made = false;
  bool ok = false;            // and succeeded
  std::intptr_t handle = -1;  // the handle it used, or the one it opened
  std::string path;           // the name it was given (a temporary name, say)
  std::string to;             // a rename's new name
};
// From now on records every checked call, in order, and the host call made
// for it, until Reset.
void StartTrace();
const std::vector<Call>& Trace();

}  // namespace krm::platform::fault
