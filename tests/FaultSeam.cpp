#include "tests/FaultSeam.h"

#include <array>
#include <string_view>

#include "platform/seam.h"

namespace krm::test::fault {

namespace host = platform::host;
namespace seam = platform::seam;

namespace {

using seam::Error;
using seam::Handle;
using seam::Subject;

constexpr std::size_t kOpCount = 8;

// The error of a call made to fail: no host gives it (errno values are small,
// and Windows leaves codes with bit 29 set to programs), so describe() can
// tell it from the host's.
constexpr Error kInjected = 0x20004B52;

struct Point {
  Op op;
  long n;
  Effect effect;
  std::string reason;
};

struct Action {
  Op op;
  long n;
  std::function<void()> run;
};

struct State {
  std::array<long, kOpCount> calls{};
  std::vector<Point> points;
  std::vector<Action> actions;
  bool tracing = false;
  std::vector<Call> trace;
  std::string reason;  // of the last call made to fail
};

State& state() {
  static State s;
  return s;
}

enum class Outcome { kGo, kFail, kShort };

// Counts one call of op on the file of s, notes it in a trace, and says what
// it must do; a call that must fail gets the injected error.
Outcome Check(Op op, Subject s, Error& error) {
  State& st = state();
  const long n = ++st.calls[static_cast<std::size_t>(op)];
  if (st.tracing) {
    Call& call = st.trace.emplace_back();
    call.op = op;
    call.n = n;
    call.file = s.file;
    call.writing = s.writing;
  }
  for (const Action& a : st.actions) {
    if (a.op == op && a.n == n) a.run();
  }
  for (const Point& p : st.points) {
    if (p.op != op || p.n != n) continue;
    // A short write makes sense for a write only; anywhere else it fails.
    if (p.effect == Effect::kShortWrite && op == Op::kWrite) return Outcome::kShort;
    st.reason = p.reason.empty() ? std::string("injected ") + OpName(op) + " fault" : p.reason;
    error = kInjected;
    return Outcome::kFail;
  }
  return Outcome::kGo;
}

bool Fails(Op op, Subject s, Error& error) {
  return Check(op, s, error) == Outcome::kFail;
}

// Notes in a trace the host call just made for the last call; passes its
// outcome on.
bool Made(bool ok, Handle handle, std::string_view path = {}, std::string_view to = {}) {
  State& st = state();
  if (st.tracing && !st.trace.empty()) {
    Call& c = st.trace.back();
    c.made = true;
    c.ok = ok;
    c.handle = handle;
    c.path = path;
    c.to = to;
  }
  return ok;
}

// The calls of the host, which the table's calls wrap.
const seam::Calls& real = seam::kHost;

bool OpenRead(Subject s, const std::string& path, Handle& handle, Error& error) {
  if (Fails(Op::kOpen, s, error)) return false;
  const bool ok = real.openRead(s, path, handle, error);
  return Made(ok, handle, path);
}

bool SeekEnd(Subject s, Handle handle, std::int64_t& end, Error& error) {
  return !Fails(Op::kSeek, s, error) && Made(real.seekEnd(s, handle, end, error), handle);
}

bool SeekStart(Subject s, Handle handle, Error& error) {
  return !Fails(Op::kSeek, s, error) && Made(real.seekStart(s, handle, error), handle);
}

bool ReadSome(Subject s, Handle handle, void* buffer, std::size_t n, std::size_t& got,
              Error& error) {
  return !Fails(Op::kRead, s, error) &&
         Made(real.readSome(s, handle, buffer, n, got, error), handle);
}

bool CreateNew(Subject s, const std::string& path, Handle& handle, bool& exists, Error& error) {
  exists = false;
  if (Fails(Op::kOpen, s, error)) return false;
  const bool ok = real.createNew(s, path, handle, exists, error);
  return Made(ok, handle, path);
}

bool WriteSome(Subject s, Handle handle, const void* data, std::size_t n, std::size_t& wrote,
               Error& error) {
  const Outcome outcome = Check(Op::kWrite, s, error);
  if (outcome == Outcome::kFail) return false;
  if (outcome == Outcome::kShort) n = n / 2 > 0 ? n / 2 : 1;
  return Made(real.writeSome(s, handle, data, n, wrote, error), handle);
}

bool Sync(Subject s, Handle handle, Error& error) {
  return !Fails(Op::kSync, s, error) && Made(real.sync(s, handle, error), handle);
}

bool Close(Subject s, Handle handle, Error& error) {
  if (!Fails(Op::kClose, s, error)) return Made(real.close(s, handle, error), handle);
  host::CloseQuietly(handle);
  return false;
}

bool Rename(Subject s, const std::string& from, const std::string& to, bool replace, Error& error) {
  return !Fails(Op::kRename, s, error) &&
         Made(real.rename(s, from, to, replace, error), host::kNoHandle, from, to);
}

bool Remove(Subject s, const std::string& path, Error& error) {
  return !Fails(Op::kRemove, s, error) && Made(real.remove(s, path, error), host::kNoHandle, path);
}

std::string Describe(Error error) {
  return error == kInjected ? state().reason : real.describe(error);
}

constexpr seam::Calls kCalls{
    .openRead = OpenRead,
    .seekEnd = SeekEnd,
    .seekStart = SeekStart,
    .readSome = ReadSome,
    .createNew = CreateNew,
    .writeSome = WriteSome,
    .sync = Sync,
    .close = Close,
    .rename = Rename,
    .remove = Remove,
    .describe = Describe,
};

}  // namespace

const char* OpName(Op op) {
  switch (op) {
    case Op::kOpen:
      return "open";
    case Op::kRead:
      return "read";
    case Op::kSeek:
      return "seek";
    case Op::kWrite:
      return "write";
    case Op::kSync:
      return "sync";
    case Op::kClose:
      return "close";
    case Op::kRename:
      return "rename";
    case Op::kRemove:
      return "remove";
  }
  return "?";
}

void Reset() {
  seam::calls = kCalls;
  state() = State{};
}

long Calls(Op op) {
  return state().calls[static_cast<std::size_t>(op)];
}

void Arm(Op op, long n, Effect effect, std::string reason) {
  seam::calls = kCalls;
  state().points.push_back(Point{op, n, effect, std::move(reason)});
}

void Before(Op op, long n, std::function<void()> action) {
  seam::calls = kCalls;
  state().actions.push_back(Action{op, n, std::move(action)});
}

void StartTrace() {
  seam::calls = kCalls;
  state().tracing = true;
}

const std::vector<Call>& Trace() {
  return state().trace;
}

}  // namespace krm::test::fault
