#include "platform/checked.h"

#include "platform/fault.h"

namespace krm::platform::checked {

namespace {

using fault::Effect;
using fault::Op;

// The seam's one check: counts the call and says what it must do; a call that
// must fail gets the injected error.
Effect Check(Op op, Subject s, Error& error) {
  const Effect effect = fault::Check(op, s.file, s.writing);
  if (effect == Effect::kFail) error = kInjected;
  return effect;
}

bool Fails(Op op, Subject s, Error& error) {
  return Check(op, s, error) == Effect::kFail;
}

}  // namespace

std::string Describe(Error error) {
  return FromHost(error) ? host::Describe(error) : fault::Reason();
}

bool OpenRead(Subject s, const std::string& path, Handle& handle, Error& error) {
  return !Fails(Op::kOpen, s, error) && host::OpenRead(path, handle, error);
}

bool SeekEnd(Subject s, Handle handle, std::int64_t& end, Error& error) {
  return !Fails(Op::kSeek, s, error) && host::SeekEnd(handle, end, error);
}

bool SeekStart(Subject s, Handle handle, Error& error) {
  return !Fails(Op::kSeek, s, error) && host::SeekStart(handle, error);
}

bool ReadSome(Subject s, Handle handle, void* buffer, std::size_t n, std::size_t& got,
              Error& error) {
  return !Fails(Op::kRead, s, error) && host::ReadSome(handle, buffer, n, got, error);
}

bool CreateNew(Subject s, const std::string& path, Handle& handle, bool& exists, Error& error) {
  exists = false;
  return !Fails(Op::kOpen, s, error) && host::CreateNew(path, handle, exists, error);
}

bool WriteSome(Subject s, Handle handle, const void* data, std::size_t n, std::size_t& wrote,
               Error& error) {
  const Effect effect = Check(Op::kWrite, s, error);
  if (effect == Effect::kFail) return false;
  if (effect == Effect::kShortWrite) n = n / 2 > 0 ? n / 2 : 1;
  return host::WriteSome(handle, data, n, wrote, error);
}

bool Sync(Subject s, Handle handle, Error& error) {
  return !Fails(Op::kSync, s, error) && host::Sync(handle, error);
}

bool Close(Subject s, Handle handle, Error& error) {
  if (!Fails(Op::kClose, s, error)) return host::Close(handle, error);
  host::CloseQuietly(handle);
  return false;
}

bool Rename(Subject s, const std::string& from, const std::string& to, bool replace, Error& error) {
  return !Fails(Op::kRename, s, error) && host::Rename(from, to, replace, error);
}

bool Remove(Subject s, const std::string& path, Error& error) {
  return !Fails(Op::kRemove, s, error) && host::Remove(path, error);
}

}  // namespace krm::platform::checked
