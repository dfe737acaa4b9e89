// The host primitives of host.h as the file layer makes its counted calls
// (fault.h says which those are): each asks the fault seam first, and either
// fails with the reason a test injected or makes the real call. This is the
// one place where the seam is checked; file.cpp calls these for every step
// that can lose or damage a file, and host.h directly for lookups and
// clean-up. Only platform/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace krm::platform::checked {

using host::Error;
using host::Handle;

// The file a call concerns as the tool named it (the target being written,
// not its temporary name), and whether it is being read or written.
struct Subject {
  std::string_view file;
  bool writing;
};
inline Subject Reading(std::string_view file) {
  return Subject{file, false};
}
inline Subject Writing(std::string_view file) {
  return Subject{file, true};
}

// The error of a call that the seam made fail. Neither host uses it: errno
// values are small, and Windows leaves codes with bit 29 set to programs.
inline constexpr Error kInjected = 0x20004B52;

// The reason for a failed call: the system's, or the one the test injected.
std::string Describe(Error error);
// True when error came from the host, not from the seam.
inline bool FromHost(Error error) {
  return error != kInjected;
}

bool OpenRead(Subject s, const std::string& path, Handle& handle, Error& error);
bool SeekEnd(Subject s, Handle handle, std::int64_t& end, Error& error);
bool SeekStart(Subject s, Handle handle, Error& error);
bool ReadSome(Subject s, Handle handle, void* buffer, std::size_t n, std::size_t& got,
              Error& error);
bool CreateNew(Subject s, const std::string& path, Handle& handle, bool& exists, Error& error);
// A short write that the seam asks for writes half of n (at least one byte).
bool WriteSome(Subject s, Handle handle, const void* data, std::size_t n, std::size_t& wrote,
               Error& error);
bool Sync(Subject s, Handle handle, Error& error);
// The handle is let go of whether the close succeeds or fails.
bool Close(Subject s, Handle handle, Error& error);
bool Rename(Subject s, const std::string& from, const std::string& to, bool replace, Error& error);
bool Remove(Subject s, const std::string& path, Error& error);

}  // namespace krm::platform::checked
