// Host services the tools rely on: the executable's own path, the pieces of a
// file name, the existence test, and the file layer through which both tools
// read and write every file. One interface; what differs between hosts sits
// in platform_posix.cpp and platform_win32.cpp, under the primitives of
// host.h.
//
// Names and paths are byte strings in the host's narrow code page; nothing here
// converts, normalises or changes their case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace krm::platform {

// Full path of the running executable as the system reports it. Falls back to
// argv0 when the system cannot tell.
std::string ExecutablePath(const char* argv0);

// Has the C library serve a run's few large blocks (an image, a read buffer)
// from its heap and keep what is freed there for the next allocation, rather
// than map each block fresh and unmap it when it is freed: in a run of a few
// milliseconds, a page touched for the first time and an unmapping cost more
// than the memory kept. Called first in a tool's main. Nothing on a host whose
// C library has no such settings.
void KeepFreedMemory();

// Leading characters of path up to and including its last directory separator
// ("/" on POSIX; "\" or ":" on Windows); empty when there is none.
std::string DirectoryPart(std::string_view path);

// The folder that holds path as the file system reads the name: up to and
// including the last separator it takes ("/" on POSIX; "\", "/" or ":" on
// Windows); empty when there is none.
std::string FolderOf(std::string_view path);

// True when path ends in a separator that the file system takes ("/"; on
// Windows "\" or "/"): it names a folder, never a file.
bool NamesAFolder(std::string_view path);

// True when name is a full path on this host, one that names its file
// wherever the program runs: on POSIX, a name that begins with a slash; on
// Windows, a drive letter, a colon and a backslash or slash ("C:\fw.hex"),
// or two backslashes (a network share, "\\server\share\fw.hex").
bool IsFullPath(std::string_view name);

// From the last "." of the file-name part to the end, the "." included; empty
// when the name has no "." or a separator stands after the last ".".
std::string ExtractExtension(std::string_view path);

// A number as the tools' texts show it, in groups of three: 131072 ->
// "131,072".
std::string Grouped(std::uint64_t n);

// A-Z become a-z; every other byte is kept.
std::string LowerCase(std::string_view text);

// True when path names an existing regular file (after following links).
// Directories, devices, FIFOs, missing names and the empty path fail.
bool FileExists(const std::string& path);

// True when anything at all stands at path, a dangling link included: a name
// that must not be written over unasked. A lookup that fails for any reason
// but "not there" or "too long" (a name no file can have) counts as taken.
bool NameTaken(const std::string& path);

// Whether path names a regular file after its links; false with the reason
// ("not a regular file" for a directory, a FIFO or a device) when it does not
// or cannot be told.
bool IsRegularFile(const std::string& path, std::string& reason);
// The same, and the file's length in bytes, from the one lookup.
bool IsRegularFile(const std::string& path, std::uint64_t& size, std::string& reason);

// True when both names lead to one and the same file (after links), however
// they are spelt: device and inode, or volume and file index; or, where
// folders ignore letter case, the same entry of the same folder, the folders
// resolved by the file system (".", "..", repeated separators, links) and
// then compared name by name with the case ignored where the folder holding
// a name lists one spelling of it at most (FW.H00 and ./fw.h00, SUB/C.BIN and
// sub/c.bin on FAT, whatever inode numbers say). False when either is
// missing.
bool SameFile(const std::string& a, const std::string& b);

// SameFile(name, path) for one path and any number of names: what path leads
// to (its id, the file after its links, its resolved name) is looked up once,
// when first needed.
class SameFileTest {
 public:
  explicit SameFileTest(std::string path) : path_(std::move(path)) {}
  // The file that standard input is, when it is a file on a disk: matched by
  // its id alone (it has no name). Standard input that is a pipe, a terminal
  // or a device matches nothing.
  static SameFileTest OfStandardInput();
  bool Matches(const std::string& name);

 private:
  enum class Lookup { kNotYet, kFound, kFailed };
  SameFileTest() = default;
  std::string path_;
  Lookup id_ = Lookup::kNotYet;
  std::uint64_t volume_ = 0;
  std::uint64_t index_ = 0;
  Lookup final_ = Lookup::kNotYet;
  std::string finalPath_;
  Lookup resolved_ = Lookup::kNotYet;
  std::string resolvedPath_;
};

// A file opened for reading in binary mode. Every failing call leaves the
// system's reason in Reason(), or the one that a test's table of calls (seam.h)
// injected.
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool Open(const std::string& path);
  // Reads standard input instead, named name (for the fault seam); Close()
  // leaves it open.
  void OpenStandardInput(const std::string& name);
  // Seek to the end, take the position, seek back to the start.
  bool Size(std::int64_t& size);
  // Reads up to n bytes; got receives how many arrived (0 at end of file).
  bool Read(void* buffer, std::size_t n, std::size_t& got);
  bool Close();

  const std::string& Reason() const { return reason_; }

 private:
  bool Fail(unsigned long error);
  std::intptr_t handle_ = -1;
  bool borrowed_ = false;  // standard input: not ours to close
  std::string path_;
  std::string reason_;
};

// A file being written: the bytes go to a fresh temporary file with a short
// name, ".krmPID-N.tmp", in the folder of the file that the name leads to
// after its symbolic links (where the system finds that name too long, one no
// longer than the target's own: ".N", or a lone digit or letter). Commit()
// puts it in place with one rename over that file, so a link stays a link and
// the file it names gets the new bytes; the new file takes the permission bits
// of the file it replaces. Until then the target is untouched; a file that is
// never committed is removed. A target that names a folder (NamesAFolder) or
// whose name is too long for the system is refused before anything is made.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Create(const std::string& target);
  // Writes all n bytes or fails.
  bool Write(const void* data, std::size_t n);
  // Finish(), then renames the temporary file over the target.
  bool Commit();
  // Closes and removes the temporary file, if any.
  void Discard();

  const std::string& Reason() const { return reason_; }
  const std::string& TempPath() const { return temp_; }

 private:
  friend class FileGroup;
  // Puts the written bytes on the disk and closes the temporary file.
  bool Finish();
  bool Place();
  bool Fail(unsigned long error);
  std::intptr_t handle_ = -1;
  std::string target_;  // as given: what the fault seam and messages name
  std::string final_;
  std::string temp_;
  std::string reason_;
};

// Files that go in place together or not at all (Krmunpack's two bank
// files). Each is created and written as an OutputFile; Commit() then
//  1. finishes every temporary file,
//  2. sets every old file aside by renaming it to ".krmPID-N.old" in its
//     folder (a rename works on every file system, FAT and shares included),
//  3. renames every new file into place,
//  4. removes the old files that were set aside.
// Should step 1, 2 or 3 fail, every step done is undone in reverse order, and
// each undoing step is checked: an old file that cannot go back stays where it
// was set aside, and nothing more is removed. An old file is removed only once
// every new file is in place.
class FileGroup {
 public:
  // Something left where it should not be, with the reason.
  struct Stray {
    enum class Kind {
      kOldSetAside,    // an old file could not go back: it is at path
      kNewLeftBehind,  // a new file could not be taken back out: it is in place
      kOldNotRemoved,  // after success: the old file set aside is still at path
    };
    Kind kind;
    std::size_t file;  // index into the group
    std::string path;
    std::string reason;
  };

  explicit FileGroup(std::vector<OutputFile*> files) : files_(std::move(files)) {}

  // True when every new file is in place (strays may still hold old files
  // that could not be removed). False with Failed() and Reason() set.
  bool Commit();

  std::size_t Failed() const { return failed_; }
  const std::string& Reason() const { return reason_; }
  const std::vector<Stray>& Strays() const { return strays_; }

 private:
  bool SetAside(std::size_t i);
  void Undo(std::size_t placed);
  bool Fail(std::size_t i, std::string reason);

  std::vector<OutputFile*> files_;
  std::vector<std::string> aside_;  // where each old file was set aside, or empty
  std::size_t failed_ = 0;
  std::string reason_;
  std::vector<Stray> strays_;
};

}  // namespace krm::platform
