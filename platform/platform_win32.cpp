// Windows host services: the Win32 API in the narrow (ANSI) code page. Names
// are handed to the system exactly as they are; nothing is converted.
#include "platform/host.h"
#include "platform/platform.h"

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

HANDLE AsHandle(host::Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

host::Handle FromHandle(HANDLE handle) {
  return reinterpret_cast<host::Handle>(handle);
}

// Windows has no error of its own for "this is a directory": opening or
// replacing one is refused for lack of access. This code stands for it.
constexpr DWORD kIsDirectory = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED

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
    case ERROR_BUFFER_OVERFLOW:
      return "File name too long";
    case kIsDirectory:
      return "Is a directory";
    case ERROR_CANT_RESOLVE_FILENAME:
      return "Too many levels of symbolic links";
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

// The error of the last call on path: a directory refused for lack of access
// is what POSIX calls it.
host::Error ErrorFor(const std::string& path) {
  const DWORD code = GetLastError();
  return code == ERROR_ACCESS_DENIED && IsDirectory(path) ? kIsDirectory : code;
}

bool Failed(host::Error& error) {
  error = GetLastError();
  return false;
}

// Opens path for its attributes only, following links, for any kind of file.
HANDLE OpenAttributes(const std::string& path) {
  return CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// True when path itself is a symbolic link (not any reparse point: cloud
// placeholders and the like are files).
bool IsSymbolicLink(const std::string& path) {
  WIN32_FIND_DATAA data{};
  const HANDLE find = FindFirstFileA(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         data.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

bool HasWildcard(const std::string& path) {
  return path.find_first_of("*?") != std::string::npos;
}

// The full name that the system gives the file an open handle leads to,
// after every link: "C:\...", or "\\server\share\..." on a share.
bool FinalPathName(HANDLE h, std::string& name, host::Error& error) {
  std::vector<char> buffer(MAX_PATH);
  DWORD n = 0;
  for (;;) {
    n = GetFinalPathNameByHandleA(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n < buffer.size()) break;
    buffer.resize(n + 1);
  }
  if (n == 0) return Failed(error);
  name.assign(buffer.data(), n);
  // "\\?\C:\..." or "\\?\UNC\server\share\...".
  if (name.rfind("\\\\?\\UNC\\", 0) == 0) {
    name = "\\\\" + name.substr(8);
  } else if (name.rfind("\\\\?\\", 0) == 0) {
    name = name.substr(4);
  }
  return true;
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

// Nothing to set: msvcrt's heap serves blocks of a run's size from its own
// segments.
void KeepFreedMemory() {}

namespace host {

std::string Describe(Error error) {
  return SystemReason(static_cast<DWORD>(error));
}

bool NotFound(Error error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

bool NameTooLong(Error error) {
  return error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_BUFFER_OVERFLOW;
}

Error DiskFull() {
  return ERROR_DISK_FULL;
}

Error IsADirectory() {
  return kIsDirectory;
}

unsigned long ProcessId() {
  return GetCurrentProcessId();
}

bool OpenRead(const std::string& path, Handle& handle, Error& error) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = ErrorFor(path);
    return false;
  }
  handle = FromHandle(h);
  return true;
}

Handle StandardInput() {
  return FromHandle(GetStdHandle(STD_INPUT_HANDLE));
}

bool SeekEnd(Handle handle, std::int64_t& end, Error& error) {
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(AsHandle(handle), LARGE_INTEGER{}, &at, FILE_END)) return Failed(error);
  end = static_cast<std::int64_t>(at.QuadPart);
  return true;
}

bool SeekStart(Handle handle, Error& error) {
  return SetFilePointerEx(AsHandle(handle), LARGE_INTEGER{}, nullptr, FILE_BEGIN) || Failed(error);
}

bool ReadSome(Handle handle, void* buffer, std::size_t n, std::size_t& got, Error& error) {
  const DWORD chunk =
      static_cast<DWORD>(std::min<std::size_t>(n, std::numeric_limits<DWORD>::max()));
  DWORD r = 0;
  if (!ReadFile(AsHandle(handle), buffer, chunk, &r, nullptr)) {
    // A pipe whose writer closed it has ended, as a file ends.
    if (GetLastError() != ERROR_BROKEN_PIPE) return Failed(error);
    r = 0;
  }
  got = r;
  return true;
}

bool CreateNew(const std::string& path, Handle& handle, bool& exists, Error& error) {
  // CREATE_NEW never opens or reuses an existing name.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return false;
  }
  handle = FromHandle(h);
  return true;
}

bool WriteSome(Handle handle, const void* data, std::size_t n, std::size_t& wrote, Error& error) {
  const DWORD chunk =
      static_cast<DWORD>(std::min<std::size_t>(n, std::numeric_limits<DWORD>::max()));
  DWORD w = 0;
  if (!WriteFile(AsHandle(handle), data, chunk, &w, nullptr)) return Failed(error);
  wrote = w;
  return true;
}

bool SetMode(Handle, unsigned, Error&) {
  return true;  // permission bits are POSIX's
}

bool Sync(Handle handle, Error& error) {
  return FlushFileBuffers(AsHandle(handle)) || Failed(error);
}

bool Close(Handle handle, Error& error) {
  return CloseHandle(AsHandle(handle)) || Failed(error);
}

void CloseQuietly(Handle handle) {
  CloseHandle(AsHandle(handle));
}

bool Rename(const std::string& from, const std::string& to, bool replace, Error& error) {
  // Write-through: the call returns once the move itself is on the disk.
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExA(from.c_str(), to.c_str(), flags)) return true;
  error = ErrorFor(to);
  return false;
}

bool Remove(const std::string& path, Error& error) {
  return DeleteFileA(path.c_str()) || Failed(error);
}

bool Look(const std::string& path, bool followLinks, Entry& entry, Error& error) {
  if (!followLinks) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(error);
    if (IsSymbolicLink(path)) {
      entry.kind = Entry::Kind::kLink;
      return true;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      entry.kind = Entry::Kind::kDirectory;
      return true;
    }
  }
  // A name holding a wildcard is a pattern, never the name of one file.
  if (HasWildcard(path)) {
    error = ERROR_INVALID_NAME;
    return false;
  }
  // Opening for its attributes only follows links like any open and tells a
  // file on disk from a directory, a console, a pipe or a device such as NUL.
  const HANDLE h = OpenAttributes(path);
  if (h == INVALID_HANDLE_VALUE) return Failed(error);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  if (!known) error = GetLastError();
  CloseHandle(h);
  if (!known) return false;
  if (!disk) {
    entry.kind = Entry::Kind::kOther;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    entry.kind = Entry::Kind::kDirectory;
  } else {
    entry.kind = Entry::Kind::kFile;
    entry.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  return true;
}

bool FinalTarget(const std::string& path, std::string& target, Error& error) {
  if (!IsSymbolicLink(path)) {
    target = path;
    return true;
  }
  // The system follows the links; it names the file they lead to. A link
  // that leads nowhere is replaced itself.
  const HANDLE h = OpenAttributes(path);
  if (h == INVALID_HANDLE_VALUE) return Failed(error);
  const bool named = FinalPathName(h, target, error);
  CloseHandle(h);
  return named;
}

bool ResolveFolder(const std::string& folder, std::string& resolved, Error& error) {
  const HANDLE h = OpenAttributes(folder.empty() ? "." : folder);
  if (h == INVALID_HANDLE_VALUE) return Failed(error);
  const bool named = FinalPathName(h, resolved, error);
  CloseHandle(h);
  if (!named) return false;
  if (resolved.empty() || resolved.back() != '\\') resolved += '\\';
  return true;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names, Error& error) {
  WIN32_FIND_DATAA data{};
  const HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return Failed(error);
  names.clear();
  for (;;) {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
    if (!FindNextFileA(find, &data)) break;
  }
  const DWORD code = GetLastError();
  FindClose(find);
  if (code == ERROR_NO_MORE_FILES) return true;
  error = code;
  return false;
}

bool Identify(const std::string& path, FileId& id, Error& error) {
  const HANDLE h = OpenAttributes(path);
  if (h == INVALID_HANDLE_VALUE) return Failed(error);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(h, &info) != 0;
  if (!known) error = GetLastError();
  CloseHandle(h);
  if (!known) return false;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool IdentifyOpen(Handle handle, FileId& id, Error& error) {
  const HANDLE h = AsHandle(handle);
  if (GetFileType(h) != FILE_TYPE_DISK) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return Failed(error);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = kIsDirectory;
    return false;
  }
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace host

}  // namespace krm::platform
