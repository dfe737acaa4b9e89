// Windows host services: the Win32 API in the narrow (ANSI) code page. Names
// are handed to the system exactly as they are; nothing is converted.
#include "platform/platform.h"

#include "platform/fault.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace krm::platform {

namespace {

using fault::Effect;
using fault::Op;

bool Injected(Op op) {
  return fault::Check(op) != Effect::kNone;
}

HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t FromHandle(HANDLE handle) {
  return reinterpret_cast<std::intptr_t>(handle);
}

// platform.h starts every handle_ at -1, which is INVALID_HANDLE_VALUE.
const std::intptr_t kNoHandle = -1;

// The reason for a failed call. The usual file-system errors read as the C
// library words them (the same texts as on POSIX, whatever the language or
// version of Windows); any other code gets the system's own text.
std::string SystemReason(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_CURRENT_DIRECTORY:
      return "Permission denied";
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
      return "Invalid argument";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    case ERROR_INVALID_HANDLE:
      return "Bad file descriptor";
    case ERROR_NOT_SAME_DEVICE:
      return "Invalid cross-device link";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
      return "Input/output error";
    default:
      break;
  }
  char* text = nullptr;
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string reason;
  if (n > 0 && text != nullptr) reason.assign(text, n);
  if (text != nullptr) LocalFree(text);
  // The system's texts end with CR LF; the message adds its own line end.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "Windows error " + std::to_string(code);
  return reason;
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Windows refuses to open a directory as a file, or to replace one, for lack of
// access; say what is really wrong, as POSIX does.
std::string ReasonFor(const std::string& path) {
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED && IsDirectory(path)) return "Is a directory";
  return SystemReason(code);
}

bool HasWildcard(const std::string& path) {
  return path.find_first_of("*?") != std::string::npos;
}

}  // namespace

std::string ExecutablePath(const char* argv0) {
  // A path longer than the buffer comes back cut short, with the whole buffer
  // used: grow it and ask again. Paths reach past MAX_PATH where long paths are
  // enabled, so no size is assumed.
  std::vector<char> buffer(128);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (n == 0) break;
    if (n < size) return std::string(buffer.data(), n);
    if (buffer.size() >= 1u << 20) break;
    buffer.resize(buffer.size() * 2);
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

bool FileExists(const std::string& path) {
  // A name holding a wildcard is a pattern, never the name of one file.
  if (path.empty() || HasWildcard(path)) return false;
  // Opening for its attributes only follows links like any open and tells a
  // file on disk from a directory, a console, a pipe or a device such as NUL.
  const HANDLE h = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool file = false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
    file = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  CloseHandle(h);
  return file;
}

// ---- InputFile -------------------------------------------------------------

InputFile::~InputFile() {
  if (handle_ != kNoHandle) CloseHandle(Handle(handle_));
}

bool InputFile::Fail() {
  reason_ = SystemReason(GetLastError());
  return false;
}

bool InputFile::InjectedFail() {
  reason_ = fault::Reason();
  return false;
}

bool InputFile::Open(const std::string& path) {
  if (Injected(Op::kOpen)) return InjectedFail();
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason_ = ReasonFor(path);
    return false;
  }
  handle_ = FromHandle(h);
  return true;
}

bool InputFile::Size(std::int64_t& size) {
  // One SetFilePointerEx both seeks to the end and tells the position; the
  // seam counts the two steps apart, as on every host.
  LARGE_INTEGER end{};
  if (Injected(Op::kSeek)) return InjectedFail();
  if (!SetFilePointerEx(Handle(handle_), LARGE_INTEGER{}, &end, FILE_END)) return Fail();
  if (Injected(Op::kTell)) return InjectedFail();
  if (Injected(Op::kSeek)) return InjectedFail();
  if (!SetFilePointerEx(Handle(handle_), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return Fail();
  size = static_cast<std::int64_t>(end.QuadPart);
  return true;
}

bool InputFile::Read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (got < n) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<std::size_t>(n - got, std::numeric_limits<DWORD>::max()));
    DWORD r = 0;
    if (Injected(Op::kRead)) return InjectedFail();
    if (!ReadFile(Handle(handle_), out + got, chunk, &r, nullptr)) return Fail();
    if (r == 0) break;
    got += r;
  }
  return true;
}

bool InputFile::Close() {
  const HANDLE h = Handle(handle_);
  handle_ = kNoHandle;
  if (Injected(Op::kClose)) {
    CloseHandle(h);
    return InjectedFail();
  }
  if (!CloseHandle(h)) return Fail();
  return true;
}

// ---- OutputFile ------------------------------------------------------------

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Fail() {
  reason_ = SystemReason(GetLastError());
  return false;
}

bool OutputFile::InjectedFail() {
  reason_ = fault::Reason();
  return false;
}

bool OutputFile::Create(const std::string& target) {
  target_ = target;
  if (Injected(Op::kOpen)) return InjectedFail();
  // A fresh name beside the target, so that the final move stays inside one
  // volume. CREATE_NEW never reuses or opens an existing name.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".krm%lu-%u.tmp",
                  static_cast<unsigned long>(GetCurrentProcessId()), attempt);
    std::string candidate = target + suffix;
    const HANDLE h = CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = FromHandle(h);
      temp_ = std::move(candidate);
      return true;
    }
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return Fail();
  }
  return Fail();
}

bool OutputFile::Write(const void* data, std::size_t n) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (n > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, std::numeric_limits<DWORD>::max()));
    const Effect effect = fault::Check(Op::kWrite);
    if (effect == Effect::kFail) return InjectedFail();
    if (effect == Effect::kShortWrite) chunk = std::max<DWORD>(1, chunk / 2);
    DWORD w = 0;
    if (!WriteFile(Handle(handle_), in, chunk, &w, nullptr)) return Fail();
    if (w == 0) {
      SetLastError(ERROR_DISK_FULL);
      return Fail();
    }
    in += w;
    n -= w;
  }
  return true;
}

bool OutputFile::Commit() {
  const HANDLE h = Handle(handle_);
  handle_ = kNoHandle;
  if (Injected(Op::kClose)) {
    CloseHandle(h);
    InjectedFail();
    Discard();
    return false;
  }
  if (!CloseHandle(h)) {
    Fail();
    Discard();
    return false;
  }
  if (Injected(Op::kRename)) {
    InjectedFail();
    Discard();
    return false;
  }
  // One move puts the whole container in place over any file of that name;
  // write-through returns only once the move itself is on the disk.
  if (!MoveFileExA(temp_.c_str(), target_.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    reason_ = ReasonFor(target_);
    Discard();
    return false;
  }
  temp_.clear();
  return true;
}

void OutputFile::Discard() {
  if (handle_ != kNoHandle) {
    CloseHandle(Handle(handle_));
    handle_ = kNoHandle;
  }
  if (!temp_.empty()) {
    DeleteFileA(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace krm::platform
