/*
 * Holds the faults a test arms and the trace it takes. The header's Check counts each call and
 * comes here only while state.active is set, which Arm and StartTrace do. CheckActive then opens a
 * trace entry and looks for a point to fire, and Made fills in that same entry once the host call
 * returns, so no other check may come between the two.
 */
#include "platform/fault.h"

namespace krm::platform::fault {

namespace {

struct Point {
  Op op;
  long n;
  Effect effect;
  std::string reason;
};

struct Armed {
  std::vector<Point> points;
  bool tracing = false;
  std::vector<Call> trace;
  std::string reason;
};

Armed& armed() {
  static Armed a;
  return a;
}

}  // namespace

namespace detail {
State state;

Effect CheckActive(Op op, std::string_view file, bool writing) {
  Armed& a = armed();
  // Check has already counted this call, so the first one has n = 1.
  const long n = state.calls[static_cast<std::size_t>(op)];
  if (a.tracing) {
    Call& call = a.trace.emplace_back();
    call.op = op;
    call.n = n;
    call.file = file;
    call.writing = writing;
  }
  // Where two points name the same call, the one armed first wins.
  for (const Point& p : a.points) {
    if (p.op != op || p.n != n) continue;
    a.reason = p.reason.empty() ? std::string("injected ") + OpName(op) + " fault" : p.reason;
    // A short write makes sense for a write only; anywhere else it is a failure.
    return p.effect == Effect::kShortWrite && op != Op::kWrite ? Effect::kFail : p.effect;
  }
  return Effect::kNone;
}

void Made(bool ok, std::intptr_t handle, std::string_view path, std::string_view to) {
  Armed& a = armed();
  // An armed point alone also makes the seam active, without a trace to fill in.
  if (!a.tracing || a.trace.empty()) return;
  Call& c = a.trace.back();
  c.made = true;
  c.ok = ok;
  c.handle = handle;
  c.path = path;
  c.to = to;
}
}  // namespace detail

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

const std::string& Reason() {
  return armed().reason;
}

void Reset() {
  // The counters and the armed points go together, since a point's n is counted from here.
  detail::state = detail::State{};
  armed() = Armed{};
}

long Calls(Op op) {
  return detail::state.calls[static_cast<std::size_t>(op)];
}

void Arm(Op op, long n, Effect effect, std::string reason) {
  // After three opens, a point for open 2 never fires, as the count has passed it.
  armed().points.push_back(Point{op, n, effect, std::move(reason)});
  detail::state.active = true;
}

void StartTrace() {
  armed().tracing = true;
  detail::state.active = true;
}

const std::vector<Call>& Trace() {
  return armed().trace;
}

}  // namespace krm::platform::fault
