// POSIX host: the executable's path and the primitives of host.h.
#include <dirent.h>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"

namespace krm::platform {

namespace {

// Thin wrappers over POSIX calls report failure as a false return plus an errno value in the
// caller's error argument, while results go out through reference parameters. Handles are file
// descriptors in a wider type, narrowed again just before each system call. Reads and writes may
// be partial, so the caller loops over them. Paths that may be symbolic links are either examined
// as they stand or followed, depending on the call.
int Fd(host::Handle handle) {
  return static_cast<int>(handle);
}

host::Error LastError() {
  return static_cast<host::Error>(errno);
}

// Gives callers the form `call == 0 || Failed(error)`. It reads errno, so it must run before any
// other library call can overwrite the failed call's value.
bool Failed(host::Error& error) {
  error = LastError();
  return false;
}

}  // namespace

std::string ExecutablePath(const char* argv0) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) break;
    // readlink cuts a long path silently and adds no terminator, so only a result shorter than the
    // buffer is known to be whole. Exactly 256 bytes in the first buffer means another try with
    // 512.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    buffer.resize(buffer.size() * 2);
  }
  // Reached when /proc cannot be read; the result is then only as good as argv0, and empty if that
  // is null.
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

void KeepFreedMemory() {
#ifdef __GLIBC__
  // Blocks up to 1 MiB come from the heap, which grows 512 KiB at a time
  // beyond what is asked (a run's blocks then fit one growth) and is never
  // shrunk in the run.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TOP_PAD, 512 << 10);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

namespace host {

std::string Describe(Error error) {
  return std::strerror(static_cast<int>(error));
}

// ENOTDIR counts too: looking up "a/b" where "a" is a plain file finds nothing by that name.
bool NotFound(Error error) {
  return error == ENOENT || error == ENOTDIR;
}

bool NameTooLong(Error error) {
  return error == ENAMETOOLONG;
}

Error DiskFull() {
  return ENOSPC;
}

Error IsADirectory() {
  return EISDIR;
}

unsigned long ProcessId() {
  return static_cast<unsigned long>(getpid());
}

bool OpenRead(const std::string& path, Handle& handle, Error& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failed(error);
  handle = fd;
  return true;
}

Handle StandardInput() {
  return STDIN_FILENO;
}

// Moves the handle's position as well as reporting it, so a caller that goes on to read needs
// SeekStart first. Input that cannot seek, such as a pipe, fails here.
bool SeekEnd(Handle handle, std::int64_t& end, Error& error) {
  const off_t at = lseek(Fd(handle), 0, SEEK_END);
  if (at < 0) return Failed(error);
  end = static_cast<std::int64_t>(at);
  return true;
}

bool SeekStart(Handle handle, Error& error) {
  return lseek(Fd(handle), 0, SEEK_SET) == 0 || Failed(error);
}

// Success with got at 0 means end of input when n is above 0, and a count below n is no error. A
// read interrupted by a signal before any data arrived is repeated.
bool ReadSome(Handle handle, void* buffer, std::size_t n, std::size_t& got, Error& error) {
  for (;;) {
    const ssize_t r = read(Fd(handle), buffer, n);
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return true;
    }
    if (errno != EINTR) return Failed(error);
  }
}

bool CreateNew(const std::string& path, Handle& handle, bool& exists, Error& error) {
  // O_EXCL never opens or follows an existing name.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Lets the caller tell a taken name, where another may be tried, from other failures. It is
    // left unset on success.
    exists = errno == EEXIST;
    return Failed(error);
  }
  handle = fd;
  return true;
}

bool WriteSome(Handle handle, const void* data, std::size_t n, std::size_t& wrote, Error& error) {
  // write returns its count as ssize_t, so a larger request could not be reported properly. The
  // rest is left for the caller's next call.
  const std::size_t chunk = n < std::numeric_limits<ssize_t>::max()
                                ? n
                                : static_cast<std::size_t>(std::numeric_limits<ssize_t>::max());
  for (;;) {
    const ssize_t w = write(Fd(handle), data, chunk);
    if (w >= 0) {
      wrote = static_cast<std::size_t>(w);
      return true;
    }
    if (errno != EINTR) return Failed(error);
  }
}

// The mode is applied exactly, whereas the 0666 given in CreateNew is narrowed by the process's
// umask.
bool SetMode(Handle handle, unsigned mode, Error& error) {
  return fchmod(Fd(handle), static_cast<mode_t>(mode)) == 0 || Failed(error);
}

bool Sync(Handle handle, Error& error) {
  return fsync(Fd(handle)) == 0 || Failed(error);
}

bool Close(Handle handle, Error& error) {
  // After EINTR the descriptor is released all the same on Linux.
  return close(Fd(handle)) == 0 || errno == EINTR || Failed(error);
}

void CloseQuietly(Handle handle) {
  close(Fd(handle));
}

bool Rename(const std::string& from, const std::string& to, bool replace, Error& error) {
  if (replace) return rename(from.c_str(), to.c_str()) == 0 || Failed(error);
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // File systems that cannot promise it (some FUSE and network ones) refuse
  // the flag; the test below then stands in for it.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Failed(error);
#endif
  struct stat st {};
  // lstat makes a dangling symbolic link count as a taken name; stat would report it as missing.
  if (lstat(to.c_str(), &st) == 0) {
    error = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0 || Failed(error);
}

bool Remove(const std::string& path, Error& error) {
  return unlink(path.c_str()) == 0 || Failed(error);
}

bool Look(const std::string& path, bool followLinks, Entry& entry, Error& error) {
  struct stat st {};
  if ((followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    return Failed(error);
  }
  // Keeps the permission bits only: 0100644 becomes 0644, and set-user-ID, set-group-ID and sticky
  // bits are dropped.
  entry.mode = static_cast<unsigned>(st.st_mode) & 0777u;
  entry.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  if (S_ISREG(st.st_mode)) {
    entry.kind = Entry::Kind::kFile;
  } else if (S_ISDIR(st.st_mode)) {
    entry.kind = Entry::Kind::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    entry.kind = Entry::Kind::kLink;
  } else {
    entry.kind = Entry::Kind::kOther;
  }
  return true;
}

// Follows links by hand so that the end of the chain is known even when no file exists there. With
// "/a/link" pointing to "b", the next name is "/a/b". Forty links are followed; if the name
// reached after them is a link too, the result is ELOOP.
bool FinalTarget(const std::string& path, std::string& target, Error& error) {
  // As many links as the kernel follows in one lookup.
  constexpr int kMaxLinks = 40;
  std::string current = path;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return Failed(error);
      target = current;  // nothing there yet: the file to create
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      target = current;
      return true;
    }
    // Some links, such as those in /proc, report size 0, hence the 255. The extra byte exposes a
    // cut result: for a size of 5 the buffer holds 6, and a count of 6 means the link has grown.
    std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(current.c_str(), link.data(), link.size());
    if (n < 0) return Failed(error);
    if (static_cast<std::size_t>(n) >= link.size()) {
      error = ENAMETOOLONG;  // the link changed under us
      return false;
    }
    const std::string next(link.data(), static_cast<std::size_t>(n));
    // A relative link is taken from the folder that holds it.
    current = !next.empty() && next.front() == '/' ? next : FolderOf(current) + next;
  }
  error = ELOOP;
  return false;
}

bool ResolveFolder(const std::string& folder, std::string& resolved, Error& error) {
  char* full = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (full == nullptr) return Failed(error);
  resolved = full;
  std::free(full);
  // The ending slash lets a file name be appended directly. The root, already "/", is not doubled.
  if (resolved.empty() || resolved.back() != '/') resolved += '/';
  return true;
}

bool ListFolder(const std::string& folder, std::vector<std::string>& names, Error& error) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return Failed(error);
  names.clear();
  for (;;) {
    // readdir returns null both at the end and on error; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // Saved first because closedir may change errno. On a read error, names keeps the entries
  // gathered so far.
  const int readError = errno;
  closedir(dir);
  if (readError == 0) return true;
  error = static_cast<Error>(readError);
  return false;
}

// Device and inode together identify a file, so hard links share an id, and stat gives a symbolic
// link the id of its target.
bool Identify(const std::string& path, FileId& id, Error& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return Failed(error);
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

bool IdentifyOpen(Handle handle, FileId& id, Error& error) {
  struct stat st {};
  if (fstat(Fd(handle), &st) != 0) return Failed(error);
  // Pipes and terminals have inodes too, but are refused with EINVAL so that only regular files
  // get an id.
  if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
    return false;
  }
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

}  // namespace host

}  // namespace krm::platform
