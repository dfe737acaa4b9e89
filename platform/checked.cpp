#include "platform/checked.h"

#include "platform/fault.h"

namespace krm::platform::checked {

namespace {

using fault::Effect;
using fault::Op;

// The seam's one check: counts the call and says what it must do; a call that
// must fail gets the injected error. When a test traces the calls, each one
// made is noted with its handle and names (Made), so that the test can see
// what reached the host and in which order.
Effect Check(Op op, Subject s, Error& error) {
  const Effect effect = fault::Check(op, s.file, s.writing);
  if (effect == Effect::kFail) error = kInjected;
  return effect;
}

bool Fails(Op op, Subject s, Error& error) {
  return Check(op, s, error) == Effect::kFail;
}

// Notes the host call just made in a test's trace; passes its outcome on.
bool Made(bool ok, Handle handle, const std::string& path = {}, const std::string& to = {}) {
  if (fault::detail::state.active) fault::detail::Made(ok, handle, path, to);
  return ok;
}

}  // namespace

std::string Describe(Error error) {
  return FromHost(error) ? host::Describe(error) : fault::Reason();
}

bool OpenRead(Subject s, const std::string& path, Handle& handle, Error& error) {
  if (Fails(Op::kOpen, s, error)) return false;
  const bool ok = host::OpenRead(path, handle, error);
  return Made(ok, handle, path);
}

bool SeekEnd(Subject s, Handle handle, std::int64_t& end, Error& error) {
  return !Fails(Op::kSeek, s, error) && Made(host::SeekEnd(handle, end, error), handle);
}

bool SeekStart(Subject s, Handle handle, Error& error) {
  return !Fails(Op::kSeek, s, error) && Made(host::SeekStart(handle, error), handle);
}

bool ReadSome(Subject s, Handle handle, void* buffer, std::size_t n, std::size_t& got,
              Error& error) {
  return !Fails(Op::kRead, s, error) && Made(host::ReadSome(handle, buffer, n, got, error), handle);
}

bool CreateNew(Subject s, const std::string& path, Handle& handle, bool& exists, Error& error) {
  exists = false;
  if (Fails(Op::kOpen, s, error)) return false;
  const bool ok = host::CreateNew(path, handle, exists, error);
  return Made(ok, handle, path);
}

bool WriteSome(Subject s, Handle handle, const void* data, std::size_t n, std::size_t& wrote,
               Error& error) {
  const Effect effect = Check(Op::kWrite, s, error);
  if (effect == Effect::kFail) return false;
  if (effect == Effect::kShortWrite) n = n / 2 > 0 ? n / 2 : 1;
  return Made(host::WriteSome(handle, data, n, wrote, error), handle);
}

bool Sync(Subject s, Handle handle, Error& error) {
  return !Fails(Op::kSync, s, error) && Made(host::Sync(handle, error), handle);
}

bool Close(Subject s, Handle handle, Error& error) {
  if (!Fails(Op::kClose, s, error)) return Made(host::Close(handle, error), handle);
  host::CloseQuietly(handle);
  return false;
}

bool Rename(Subject s, const std::string& from, const std::string& to, bool replace, Error& error) {
  return !Fails(Op::kRename, s, error) &&
         Made(host::Rename(from, to, replace, error), host::kNoHandle, from, to);
}

bool Remove(Subject s, const std::string& path, Error& error) {
  return !Fails(Op::kRemove, s, error) && Made(host::Remove(path, error), host::kNoHandle, path);
}

}  // namespace krm::platform::checked
