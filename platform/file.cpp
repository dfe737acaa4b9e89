// The file layer of both tools, the same on every host: the read and write
// loops, the temporary file beside the target, putting a file in place (a
// group of them: file_group.cpp), and the reasons. The host primitives under it are in host.h;
// every call that can lose or damage a file goes to them through the table of
// seam.h; lookups and clean-up go to them directly.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"
#include "platform/scratch.h"
#include "platform/seam.h"

namespace krm::platform {

namespace {

using seam::Reading;
using seam::Writing;

}  // namespace

std::string ScratchName(const std::string& folder, Scratch kind) {
  static const unsigned long process = host::ProcessId();
  static unsigned next[2] = {0, 0};
  const bool temporary = kind == Scratch::kTemporary;
  char name[48];
  std::snprintf(name, sizeof name, ".krm%lu-%u%s", process, next[temporary ? 0 : 1]++,
                temporary ? ".tmp" : ".old");
  return folder + name;
}

bool IsRegularFile(const std::string& path, std::string& reason) {
  std::uint64_t size = 0;
  return IsRegularFile(path, size, reason);
}

bool IsRegularFile(const std::string& path, std::uint64_t& size, std::string& reason) {
  host::Entry entry;
  host::Error error = 0;
  if (!host::Look(path, true, entry, error)) {
    reason = host::Describe(error);
    return false;
  }
  if (entry.kind != host::Entry::Kind::kFile) {
    reason = "not a regular file";
    return false;
  }
  size = entry.size;
  return true;
}

bool FileExists(const std::string& path) {
  std::string reason;
  return !path.empty() && IsRegularFile(path, reason);
}

namespace {

// Whether two names of one folder that differ only in letter case, and that
// both lead to a file, are one entry of it. Their ids cannot tell: some file
// systems (FAT through FUSE) give each spelling of a name an inode number of
// its own. A folder that tells case apart found both, so it holds and lists
// both; a folder that ignores case holds one entry for them, which it lists
// under one spelling at most. A folder that cannot be listed counts as one
// that ignores case: the doubt never puts a file at risk.
bool OneEntryByCase(const std::string& a, const std::string& b) {
  const std::string folder = FolderOf(a);
  if (FolderOf(b) != folder || a == b || LowerCase(a) != LowerCase(b)) return false;
  std::vector<std::string> names;
  host::Error error = 0;
  if (!host::ListFolder(folder, names, error)) return true;
  const auto listed = [&names, &folder](const std::string& path) {
    return std::find(names.begin(), names.end(), path.substr(folder.size())) != names.end();
  };
  return !(listed(a) && listed(b));
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  return SameFileTest(b).Matches(a);
}

bool SameFileTest::Matches(const std::string& name) {
  host::Error error = 0;
  host::FileId id;
  if (!host::Identify(name, id, error)) return false;
  if (id_ == Lookup::kNotYet) {
    host::FileId own;
    id_ = host::Identify(path_, own, error) ? Lookup::kFound : Lookup::kFailed;
    volume_ = own.volume;
    index_ = own.index;
  }
  if (id_ != Lookup::kFound) return false;
  if (id == host::FileId{volume_, index_}) return true;
  // The files the names lead to, after their links, in one folder.
  std::string finalName;
  if (!host::FinalTarget(name, finalName, error)) return false;
  if (final_ == Lookup::kNotYet) {
    final_ = host::FinalTarget(path_, finalPath_, error) ? Lookup::kFound : Lookup::kFailed;
  }
  return final_ == Lookup::kFound && OneEntryByCase(finalName, finalPath_);
}

// ---- InputFile -------------------------------------------------------------

InputFile::~InputFile() {
  if (handle_ != host::kNoHandle && !borrowed_) host::CloseQuietly(handle_);
}

bool InputFile::Fail(unsigned long error) {
  reason_ = seam::calls.describe(error);
  return false;
}

bool InputFile::Open(const std::string& path) {
  path_ = path;
  host::Error error = 0;
  return seam::calls.openRead(Reading(path_), path, handle_, error) || Fail(error);
}

bool InputFile::Size(std::int64_t& size) {
  host::Error error = 0;
  std::int64_t end = 0;
  if (!seam::calls.seekEnd(Reading(path_), handle_, end, error) ||
      !seam::calls.seekStart(Reading(path_), handle_, error)) {
    return Fail(error);
  }
  size = end;
  return true;
}

bool InputFile::Read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  host::Error error = 0;
  while (got < n) {
    std::size_t r = 0;
    if (!seam::calls.readSome(Reading(path_), handle_, out + got, n - got, r, error)) {
      return Fail(error);
    }
    if (r == 0) break;
    got += r;
  }
  return true;
}

bool InputFile::Close() {
  if (borrowed_) {
    handle_ = host::kNoHandle;
    return true;
  }
  host::Error error = 0;
  return seam::calls.close(Reading(path_), std::exchange(handle_, host::kNoHandle), error) ||
         Fail(error);
}

// ---- OutputFile ------------------------------------------------------------

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Fail(unsigned long error) {
  reason_ = seam::calls.describe(error);
  return false;
}

bool OutputFile::Create(const std::string& target) {
  Discard();
  target_ = target;
  host::Error error = 0;
  // Written through its links, as writing in place would: the temporary file
  // goes beside the file they lead to, so that the rename replaces that file
  // and leaves the links as they are. Links that go round in a loop lead to
  // no file; the name itself is then replaced. A name that is no link takes
  // one lookup.
  host::Entry old;
  bool found = host::Look(target, false, old, error);
  final_ = target;
  if (found && old.kind == host::Entry::Kind::kLink) {
    if (!host::FinalTarget(target, final_, error)) final_ = target;
    found = host::Look(final_, false, old, error);
  }
  const bool replacesFile = found && old.kind == host::Entry::Kind::kFile;
  const std::string folder = FolderOf(final_);
  for (unsigned n = 0;; ++n) {
    std::string candidate = ScratchName(folder, Scratch::kTemporary);
    bool exists = false;
    if (seam::calls.createNew(Writing(target_), candidate, handle_, exists, error)) {
      temp_ = std::move(candidate);
      break;
    }
    if (exists && n + 1 < kScratchNames) continue;
    reason_ = seam::calls.describe(error);
    // The name is fresh, so what refuses is the folder, unless it is missing.
    if (!host::NotFound(error)) {
      reason_ +=
          " (no file can be made in " + (folder.empty() ? "the current folder" : folder) + ")";
    }
    return false;
  }
  // Best effort: a file system without permission bits (FAT) refuses, and the
  // file keeps the usual default there.
  if (replacesFile) host::SetMode(handle_, old.mode, error);
  return true;
}

bool OutputFile::Write(const void* data, std::size_t n) {
  const auto* in = static_cast<const unsigned char*>(data);
  host::Error error = 0;
  while (n > 0) {
    std::size_t wrote = 0;
    if (!seam::calls.writeSome(Writing(target_), handle_, in, n, wrote, error)) return Fail(error);
    if (wrote == 0) return Fail(host::DiskFull());
    in += wrote;
    n -= wrote;
  }
  return true;
}

bool OutputFile::Finish() {
  host::Error error = 0;
  // On the disk before the rename: a crash right after it finds the whole new
  // file or the old one, never an empty one (docs/reliability.md).
  if (seam::calls.sync(Writing(target_), handle_, error) &&
      seam::calls.close(Writing(target_), std::exchange(handle_, host::kNoHandle), error)) {
    return true;
  }
  Fail(error);
  Discard();
  return false;
}

bool OutputFile::Place() {
  host::Error error = 0;
  if (!seam::calls.rename(Writing(target_), temp_, final_, true, error)) return Fail(error);
  temp_.clear();
  return true;
}

bool OutputFile::Commit() {
  if (!Finish()) return false;
  if (!Place()) {
    Discard();
    return false;
  }
  return true;
}

void OutputFile::Discard() {
  if (handle_ != host::kNoHandle) host::CloseQuietly(std::exchange(handle_, host::kNoHandle));
  if (!temp_.empty()) {
    host::Error ignored = 0;
    host::Remove(temp_, ignored);
    temp_.clear();
  }
}

}  // namespace krm::platform
