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

// Whether a folder holds one entry for two spellings of a name that differ
// only in letter case. A folder that tells case apart found both, so it holds
// and lists both; a folder that ignores case holds one entry for them, which
// it lists under one spelling at most. A folder that cannot be listed counts
// as one that ignores case: the doubt never puts a file at risk.
bool OneEntryInFolder(const std::string& folder, std::string_view a, std::string_view b) {
  std::vector<std::string> names;
  host::Error error = 0;
  if (!host::ListFolder(folder, names, error)) return true;
  const auto listed = [&names](std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  return !(listed(a) && listed(b));
}

// Whether two resolved names (from the root, with no link, "." or ".." on
// their way) of files that both exist are one entry: spelt alike but for
// letter case, and each name on the way that differs in case one entry of
// the folder that holds it. Ids cannot tell: some file systems (FAT through
// FUSE) give each spelling of a name, a folder's too, an inode number of its
// own.
bool OneEntryByCase(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (a.size() != b.size() || LowerCase(a) != LowerCase(b)) return false;
  // The separators stand at the same places in both.
  const std::string folder = FolderOf(a);
  if (folder.empty() || folder.size() == a.size()) return false;
  const std::size_t parent = folder.size() - 1;
  if (parent > 0 && !OneEntryByCase(a.substr(0, parent), b.substr(0, parent))) return false;
  const std::string_view nameA = std::string_view(a).substr(folder.size());
  const std::string_view nameB = std::string_view(b).substr(folder.size());
  return nameA == nameB || OneEntryInFolder(folder, nameA, nameB);
}

// The file's name with its folder as the file system resolves it.
bool Resolved(const std::string& path, std::string& resolved) {
  const std::string folder = FolderOf(path);
  host::Error error = 0;
  if (!host::ResolveFolder(folder, resolved, error)) return false;
  resolved += path.substr(folder.size());
  return true;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  return SameFileTest(b).Matches(a);
}

SameFileTest SameFileTest::OfStandardInput() {
  SameFileTest test;
  host::FileId id;
  host::Error error = 0;
  test.id_ =
      host::IdentifyOpen(host::StandardInput(), id, error) ? Lookup::kFound : Lookup::kFailed;
  test.volume_ = id.volume;
  test.index_ = id.index;
  test.final_ = Lookup::kFailed;  // no name to compare
  return test;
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
  // The files the names lead to, after their links, by their names. Only
  // names whose last parts differ in letter case at most can be one entry:
  // that is told first, before a folder is resolved or listed.
  std::string finalName;
  if (!host::FinalTarget(name, finalName, error)) return false;
  if (final_ == Lookup::kNotYet) {
    final_ = host::FinalTarget(path_, finalPath_, error) ? Lookup::kFound : Lookup::kFailed;
  }
  if (final_ != Lookup::kFound) return false;
  if (LowerCase(finalName.substr(FolderOf(finalName).size())) !=
      LowerCase(finalPath_.substr(FolderOf(finalPath_).size()))) {
    return false;
  }
  std::string resolvedName;
  if (!Resolved(finalName, resolvedName)) return false;
  if (resolved_ == Lookup::kNotYet) {
    resolved_ = Resolved(finalPath_, resolvedPath_) ? Lookup::kFound : Lookup::kFailed;
  }
  return resolved_ == Lookup::kFound && OneEntryByCase(resolvedName, resolvedPath_);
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
  // A name that ends in a separator names a folder, which no file replaces:
  // refused before a temporary file is made (it would go inside the folder).
  if (NamesAFolder(target)) return Fail(host::IsADirectory());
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
  // No file can have a name that is too long for the system.
  if (!found && host::NameTooLong(error)) return Fail(error);
  const bool replacesFile = found && old.kind == host::Entry::Kind::kFile;
  const std::string folder = FolderOf(final_);
  ScratchNames names(final_, Scratch::kTemporary);
  for (std::string candidate;;) {
    bool exists = false;
    if (names.Next(candidate)) {
      if (seam::calls.createNew(Writing(target_), candidate, handle_, exists, error)) {
        temp_ = std::move(candidate);
        break;
      }
      if (exists || (host::NameTooLong(error) && names.Shorten())) continue;
    }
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
