// Host services the units rely on: the executable's own path, the pieces of a
// file name, the existence test, and binary file streams. One interface, one
// implementation per host (platform_posix.cpp, platform_win32.cpp).
//
// Names and paths are byte strings in the host's narrow code page; nothing here
// converts, normalises or changes their case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace krm::platform {

// Full path of the running executable as the system reports it. Falls back to
// argv0 when the system cannot tell.
std::string ExecutablePath(const char* argv0);

// Leading characters of path up to and including its last directory separator
// ("/" on POSIX; "\" or ":" on Windows); empty when there is none.
std::string DirectoryPart(std::string_view path);

// From the last "." of the file-name part to the end, the "." included; empty
// when the name has no "." or a separator stands after the last ".".
std::string ExtractExtension(std::string_view path);

// A-Z become a-z; every other byte is kept.
std::string LowerCase(std::string_view text);

// True when path names an existing regular file (after following links).
// Directories, devices, FIFOs, missing names and the empty path fail.
bool FileExists(const std::string& path);

// A file opened for reading in binary mode. Every failing call leaves the
// system's reason in Reason(), or the one that the fault seam (fault.h)
// injected.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path);
  // Seek to the end, take the position, seek back to the start.
  bool Size(std::int64_t& size);
  // Reads up to n bytes; got receives how many arrived (0 at end of file).
  bool Read(void* buffer, std::size_t n, std::size_t& got);
  bool Close();

  const std::string& Reason() const { return reason_; }

 private:
  bool Fail();
  bool InjectedFail();  // a failure that the fault seam asked for
  std::intptr_t handle_ = -1;  // fd on POSIX, HANDLE on Windows
  std::string reason_;
};

// A container being written: the bytes go to a fresh temporary file beside the
// target, which Commit() puts in place in one rename. Until then the target is
// untouched; a file that is never committed is removed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Create(const std::string& target);
  // Writes all n bytes or fails.
  bool Write(const void* data, std::size_t n);
  // Closes the temporary file and renames it over the target.
  bool Commit();
  // Closes and removes the temporary file, if any.
  void Discard();

  const std::string& Reason() const { return reason_; }
  const std::string& TempPath() const { return temp_; }

 private:
  bool Fail();
  bool InjectedFail();  // a failure that the fault seam asked for
  std::intptr_t handle_ = -1;  // fd on POSIX, HANDLE on Windows
  std::string target_;
  std::string temp_;
  std::string reason_;
};

}  // namespace krm::platform
