/*
 * Adapts the host's file primitives to the signatures of the call table. Each wrapper drops the
 * Subject and passes its other arguments and the host's result straight through. One constant
 * table of them initialises both kHost, which stays fixed, and calls, which can be replaced while
 * the program runs.
 */
#include "platform/seam.h"

namespace krm::platform::seam {

namespace {

// The host primitives as the table holds them: the file a call concerns is
// for a test's table; the host does not need it.
bool OpenRead(Subject, const std::string& path, Handle& handle, Error& error) {
  return host::OpenRead(path, handle, error);
}
bool SeekEnd(Subject, Handle handle, std::int64_t& end, Error& error) {
  return host::SeekEnd(handle, end, error);
}
bool SeekStart(Subject, Handle handle, Error& error) {
  return host::SeekStart(handle, error);
}
bool ReadSome(Subject, Handle handle, void* buffer, std::size_t n, std::size_t& got, Error& error) {
  return host::ReadSome(handle, buffer, n, got, error);
}
bool CreateNew(Subject, const std::string& path, Handle& handle, bool& exists, Error& error) {
  // Cleared first, so a flag left from an earlier try under another name can't be taken for this
  // one's.
  exists = false;
  return host::CreateNew(path, handle, exists, error);
}
bool WriteSome(Subject, Handle handle, const void* data, std::size_t n, std::size_t& wrote,
               Error& error) {
  return host::WriteSome(handle, data, n, wrote, error);
}
bool Sync(Subject, Handle handle, Error& error) {
  return host::Sync(handle, error);
}
bool Close(Subject, Handle handle, Error& error) {
  return host::Close(handle, error);
}
bool Rename(Subject, const std::string& from, const std::string& to, bool replace, Error& error) {
  return host::Rename(from, to, replace, error);
}
bool Remove(Subject, const std::string& path, Error& error) {
  return host::Remove(path, error);
}

// describe takes no Subject, so the host's function fits its slot without a wrapper.
constexpr Calls kHostCalls{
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
    .describe = host::Describe,
};

}  // namespace

const Calls kHost = kHostCalls;
// constinit makes the table ready before any dynamic initialiser runs, yet leaves it writable. It
// needs a constant expression, hence the copy from the constexpr kHostCalls, not from kHost, which
// is merely const.
constinit Calls calls = kHostCalls;

}  // namespace krm::platform::seam
