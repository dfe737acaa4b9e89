// The file layer of both tools, the same on every host: the read and write
// loops, the temporary file beside the target, putting files in place alone
// or as a group, and the reasons. The host primitives under it are in host.h;
// every call that can lose or damage a file goes to them through the table of
// seam.h; lookups and clean-up go to them directly.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/platform.h"
#include "platform/seam.h"

namespace krm::platform {

namespace {

using seam::Reading;
using seam::Writing;

// How many fresh names are tried before giving up: only files left behind by
// killed processes of the same number can take them.
constexpr unsigned kScratchNames = 100;

// The fresh names tried for a scratch file beside a target, in the target's
// folder, for this process. First ".krmPID-N" and the suffix, N counting up
// over the whole run for each suffix, so that the files of one run never try
// each other's names (each try is a system call): short whatever the length
// of the target's name. Where the system finds such a name too long (the
// target's path is at the system's limit), the tries go on with names no
// longer than the target's own, so that every name the file system takes for
// the target works: "." and a number in base 36, counting up over the run
// (for a one-character target, the lone digit or letter).
enum class Scratch { kTemporary, kSetAside };
class ScratchNames {
 public:
  ScratchNames(const std::string& target, Scratch kind)
      : folder_(FolderOf(target)), own_(target.substr(folder_.size())), kind_(kind) {}

  // The next name to try, with its folder; false when no more are tried.
  bool Next(std::string& path) {
    static const unsigned long process = host::ProcessId();
    static unsigned next[2] = {0, 0};
    static unsigned nextShort = 0;
    if (tries_++ == kScratchNames) return false;
    if (!short_) {
      const bool temporary = kind_ == Scratch::kTemporary;
      char name[48];
      std::snprintf(name, sizeof name, ".krm%lu-%u%s", process, next[temporary ? 0 : 1]++,
                    temporary ? ".tmp" : ".old");
      path = folder_ + name;
      return true;
    }
    for (;;) {
      std::string name;
      for (unsigned n = nextShort++;; n /= 36) {
        name.insert(name.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
        if (n < 36) break;
      }
      if (own_.size() > 1) name.insert(name.begin(), '.');
      if (name.size() > own_.size()) return false;
      if (LowerCase(name) == LowerCase(own_)) continue;  // the target's own name, in any case
      path = folder_ + name;
      return true;
    }
  }
  // After a name that the system found too long: the rest are short.
  bool Shorten() { return !std::exchange(short_, true); }

 private:
  std::string folder_;
  std::string own_;
  Scratch kind_;
  bool short_ = false;
  unsigned tries_ = 0;
};

}  // namespace

bool NameTaken(const std::string& path) {
  host::Entry entry;
  host::Error error = 0;
  // Anything but a clear "not there" counts as taken: never guess over a file.
  // A name too long for the system is no file's name.
  return host::Look(path, false, entry, error) ||
         !(host::NotFound(error) || host::NameTooLong(error));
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

void InputFile::OpenStandardInput(const std::string& name) {
  path_ = name;
  handle_ = host::StandardInput();
  borrowed_ = true;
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

// ---- FileGroup -------------------------------------------------------------

bool FileGroup::Fail(std::size_t i, std::string reason) {
  failed_ = i;
  reason_ = std::move(reason);
  return false;
}

bool FileGroup::SetAside(std::size_t i) {
  const OutputFile& f = *files_[i];
  host::Entry entry;
  host::Error error = 0;
  if (!host::Look(f.final_, false, entry, error)) {
    return host::NotFound(error) || Fail(i, host::Describe(error));
  }
  // No file can replace a directory: putting the new file in place fails
  // with the system's reason, and the directory is never moved.
  if (entry.kind == host::Entry::Kind::kDirectory) return true;
  ScratchNames names(f.final_, Scratch::kSetAside);
  std::string aside;
  for (std::string candidate; aside.empty() && names.Next(candidate);) {
    if (host::Look(candidate, false, entry, error)) continue;
    if (host::NotFound(error)) {
      aside = std::move(candidate);
    } else if (host::NameTooLong(error)) {
      names.Shorten();
    }
  }
  if (aside.empty()) return Fail(i, "no free name to set the old file aside in its folder");
  if (!seam::calls.rename(Writing(f.target_), f.final_, aside, false, error)) {
    return Fail(i, seam::calls.describe(error));
  }
  aside_[i] = std::move(aside);
  return true;
}

void FileGroup::Undo(std::size_t placed) {
  bool clean = true;  // once an undoing step fails, nothing more is removed
  auto stray = [this, &clean](Stray::Kind kind, std::size_t j, const std::string& path,
                              std::string reason) {
    clean = false;
    strays_.push_back(Stray{kind, j, path, std::move(reason)});
  };
  // The old file j back at its name: over its new file, or where none went.
  auto putBack = [this, &stray](std::size_t j, bool replace) {
    host::Error error = 0;
    const OutputFile& f = *files_[j];
    if (seam::calls.rename(Writing(f.target_), aside_[j], f.final_, replace, error)) {
      aside_[j].clear();
    } else {
      stray(Stray::Kind::kOldSetAside, j, aside_[j], seam::calls.describe(error));
    }
  };
  // The new files in place, last first: the old file back over it, or, where
  // there was none, the new one removed.
  for (std::size_t j = placed; j-- > 0;) {
    const OutputFile& f = *files_[j];
    host::Error error = 0;
    if (!aside_[j].empty()) {
      putBack(j, true);
    } else if (!clean) {
      stray(Stray::Kind::kNewLeftBehind, j, f.final_, "left as it is after an earlier failure");
    } else if (!seam::calls.remove(Writing(f.target_), f.final_, error)) {
      stray(Stray::Kind::kNewLeftBehind, j, f.final_, seam::calls.describe(error));
    }
  }
  // The old files set aside whose new file never went in place: back to a
  // name that nothing has taken since.
  for (std::size_t j = placed; j < files_.size(); ++j) {
    if (!aside_[j].empty()) putBack(j, false);
  }
}

bool FileGroup::Commit() {
  failed_ = 0;
  reason_.clear();
  strays_.clear();
  aside_.assign(files_.size(), std::string());
  auto discardAll = [this] {
    for (OutputFile* f : files_) f->Discard();
  };
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i]->Finish()) {
      Fail(i, files_[i]->Reason());
      discardAll();
      return false;
    }
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!SetAside(i)) {
      Undo(0);
      discardAll();
      return false;
    }
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i]->Place()) {
      Fail(i, files_[i]->Reason());
      Undo(i);
      discardAll();
      return false;
    }
  }
  // Every new file is in place: only now are the old ones removed.
  for (std::size_t i = 0; i < files_.size(); ++i) {
    host::Error error = 0;
    if (!aside_[i].empty() && !seam::calls.remove(Writing(files_[i]->target_), aside_[i], error)) {
      strays_.push_back(
          Stray{Stray::Kind::kOldNotRemoved, i, aside_[i], seam::calls.describe(error)});
    }
  }
  return true;
}

}  // namespace krm::platform
