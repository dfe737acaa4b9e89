// The host primitives under the file layer: each one system call (or the
// host's nearest equivalent), with no loop, no policy and no fault seam.
// platform_posix.cpp and platform_win32.cpp implement them; file.cpp builds
// every file operation of the tools on them. Only platform/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace krm::platform::host {

using Handle = std::intptr_t;  // fd on POSIX, HANDLE on Windows
inline constexpr Handle kNoHandle = -1;

// A failed call's code: errno on POSIX, GetLastError() on Windows.
using Error = unsigned long;

// The reason for a failed call in the C library's words ("No such file or
// directory", "Permission denied", ...), the same on every host.
std::string Describe(Error error);
// True when the error says that the name, or a folder on its way, is not
// there.
bool NotFound(Error error);
// True when the error says that the name, or the path it is on, is longer
// than the system takes: no file of that name can exist.
bool NameTooLong(Error error);
// The reason for a file that ran out of room on a write that took nothing.
Error DiskFull();
// The reason for a name that names a folder where a file is to be written.
Error IsADirectory();

unsigned long ProcessId();

bool OpenRead(const std::string& path, Handle& handle, Error& error);
// The process's standard input, open from its start: fd 0, or the handle
// that Windows gives for it. Read as it is, in binary (no C library stream
// stands between: no text mode). Never closed here: it is not the file
// layer's.
Handle StandardInput();
// Moves to the end and tells the position there (one call on every host).
bool SeekEnd(Handle handle, std::int64_t& end, Error& error);
bool SeekStart(Handle handle, Error& error);
// One read of at most n bytes; got is 0 at the end of the file (for a pipe:
// once its writer closed it).
bool ReadSome(Handle handle, void* buffer, std::size_t n, std::size_t& got, Error& error);

// Creates a new file for writing, never opening or following an existing
// name: exists is true when the name is taken.
bool CreateNew(const std::string& path, Handle& handle, bool& exists, Error& error);
// One write of at most n bytes.
bool WriteSome(Handle handle, const void* data, std::size_t n, std::size_t& wrote, Error& error);
// Gives the file the permission bits of another (POSIX; nothing elsewhere).
bool SetMode(Handle handle, unsigned mode, Error& error);
// Puts the file's bytes on the disk.
bool Sync(Handle handle, Error& error);
bool Close(Handle handle, Error& error);
void CloseQuietly(Handle handle);

// Renames from over to. With replace false an existing to is never replaced:
// the call fails with the host's "exists" error.
bool Rename(const std::string& from, const std::string& to, bool replace, Error& error);
bool Remove(const std::string& path, Error& error);

// What a name is: with followLinks, what its links lead to; without, a link
// at its end is itself. False when that cannot be told, NotFound(error) when
// there is nothing of that name.
struct Entry {
  enum class Kind { kFile, kDirectory, kLink, kOther };
  Kind kind = Kind::kOther;
  unsigned mode = 0;       // permission bits of a file (POSIX)
  std::uint64_t size = 0;  // a file's length in bytes
};
bool Look(const std::string& path, bool followLinks, Entry& entry, Error& error);

// The file a name leads to after every link on its way, and at its end: a
// missing file where a link dangles. False when the links go round in a
// loop or cannot be read.
bool FinalTarget(const std::string& path, std::string& target, Error& error);

// The full name of a folder as the file system resolves it ("" is the
// current folder): every link on its way followed, ".", ".." and repeated
// separators gone, ending in a separator. Letter case is as the name spelt
// it where the system keeps it so (POSIX), as stored where the system says
// (Windows).
bool ResolveFolder(const std::string& folder, std::string& resolved, Error& error);

// The names a folder holds ("" is the current folder), "." and ".." left
// out, as the file system spells them. Reading a folder takes a few calls.
bool ListFolder(const std::string& folder, std::vector<std::string>& names, Error& error);

// Which file a name leads to, after links: equal ids are the same file.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};
bool Identify(const std::string& path, FileId& id, Error& error);
// The same for the file an open handle reads: false for anything but a file
// on a disk (a pipe, a terminal, a device).
bool IdentifyOpen(Handle handle, FileId& id, Error& error);

}  // namespace krm::platform::host
