// The seam where the file layer (file.cpp) meets the host (host.h). Every host
// call that can lose or damage a file goes through one table of function
// pointers, `calls`, with the file it concerns as the tool named it. The
// tools run on the host's own calls (kHost) and never change the table; a
// test may put a table of its own in place whose calls wrap the host's, to
// count, trace or fail them (tests/FaultSeam.h). Lookups (what a name is,
// where its links lead, a folder's names) and clean-up (closing or removing a
// temporary file that was never put in place) go to the host directly: they
// change nothing on the disk, or their outcome changes nothing.
//
// What passes through the table, one entry per host primitive, that is one
// system call (the same on every host):
// - openRead: opening a file to read. createNew: each try at creating a
//   temporary file to write under a fresh name (one, unless a file left
//   behind by a killed process of the same number holds the name, or the
//   system finds the name too long for a target whose path is at its limit
//   and a shorter one follows).
// - seekEnd, seekStart: InputFile::Size, to the end (which tells the size)
//   and back to the start.
// - readSome, writeSome: each system call in InputFile::Read's and
//   OutputFile::Write's loops, the last read that finds the end of the file
//   included.
// - sync: putting a written file's bytes on the disk before it is closed.
// - close: InputFile::Close and the close of a written file; it lets go of
//   the handle whether it succeeds or fails.
// - rename: putting a new file in place; setting an old file aside and
//   putting it back (FileGroup).
// - remove: taking a new file back out, or removing an old file set aside
//   (FileGroup).
// - describe: the reason for an error that one of these calls gave.
// The file a call concerns is the name the tool gave: the file being read, or
// the target being written (not its temporary or set-aside name). Only
// platform/ and the tests include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace krm::platform::seam {

using host::Error;
using host::Handle;

// The file a call concerns, and whether it is being read or written.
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

struct Calls {
  bool (*openRead)(Subject s, const std::string& path, Handle& handle, Error& error);
  bool (*seekEnd)(Subject s, Handle handle, std::int64_t& end, Error& error);
  bool (*seekStart)(Subject s, Handle handle, Error& error);
  bool (*readSome)(Subject s, Handle handle, void* buffer, std::size_t n, std::size_t& got,
                   Error& error);
  bool (*createNew)(Subject s, const std::string& path, Handle& handle, bool& exists, Error& error);
  bool (*writeSome)(Subject s, Handle handle, const void* data, std::size_t n, std::size_t& wrote,
                    Error& error);
  bool (*sync)(Subject s, Handle handle, Error& error);
  bool (*close)(Subject s, Handle handle, Error& error);
  bool (*rename)(Subject s, const std::string& from, const std::string& to, bool replace,
                 Error& error);
  bool (*remove)(Subject s, const std::string& path, Error& error);
  std::string (*describe)(Error error);
};

// The host's own calls (host.h).
extern const Calls kHost;

// The table the file layer calls through: kHost unless a test put its own.
extern Calls calls;

}  // namespace krm::platform::seam
