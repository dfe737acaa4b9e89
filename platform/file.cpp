// The file layer of both tools, the same on every host: the read and write
// loops, the temporary file beside the target, putting files in place alone
// or as a group, the fault seam's checks and the reasons. The host primitives
// under it are in host.h.
#include <cstdio>

#include "platform/fault.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace krm::platform {

namespace {

using fault::Effect;
using fault::Op;

// A failure that the fault seam asks for, on a file being read or written.
bool Injected(Op op, std::string_view file) {
  return fault::Check(op, file, false) != Effect::kNone;
}
bool InjectedOut(Op op, std::string_view file) {
  return fault::Check(op, file, true) != Effect::kNone;
}

// A fresh name in folder for this process: ".krmPID-N" and the suffix. Short
// whatever the length of the target's name, so that every name the file
// system takes for the target works.
std::string ScratchName(const std::string& folder, unsigned n, const char* suffix) {
  char name[48];
  std::snprintf(name, sizeof name, ".krm%lu-%u%s", host::ProcessId(), n, suffix);
  return folder + name;
}

// How many fresh names are tried before giving up: only files left behind by
// killed processes of the same number can take them.
constexpr unsigned kScratchNames = 100;

}  // namespace

bool NameTaken(const std::string& path) {
  host::Entry entry;
  host::Error error = 0;
  // Anything but a clear "not there" counts as taken: never guess over a file.
  return host::Look(path, false, entry, error) || !host::NotFound(error);
}

bool IsRegularFile(const std::string& path, std::string& reason) {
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
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  host::FileId idA;
  host::FileId idB;
  host::Error error = 0;
  return host::Identify(a, idA, error) && host::Identify(b, idB, error) && idA == idB;
}

// ---- InputFile -------------------------------------------------------------

InputFile::~InputFile() {
  if (handle_ != host::kNoHandle) host::CloseQuietly(handle_);
}

bool InputFile::Fail(unsigned long error) {
  reason_ = host::Describe(error);
  return false;
}

bool InputFile::InjectedFail() {
  reason_ = fault::Reason();
  return false;
}

bool InputFile::Open(const std::string& path) {
  path_ = path;
  if (Injected(Op::kOpen, path_)) return InjectedFail();
  host::Error error = 0;
  if (!host::OpenRead(path, handle_, error)) return Fail(error);
  return true;
}

bool InputFile::Size(std::int64_t& size) {
  host::Error error = 0;
  std::int64_t end = 0;
  if (Injected(Op::kSeek, path_)) return InjectedFail();
  if (!host::SeekEnd(handle_, end, error)) return Fail(error);
  if (Injected(Op::kTell, path_)) return InjectedFail();
  if (Injected(Op::kSeek, path_)) return InjectedFail();
  if (!host::SeekStart(handle_, error)) return Fail(error);
  size = end;
  return true;
}

bool InputFile::Read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  host::Error error = 0;
  while (got < n) {
    if (Injected(Op::kRead, path_)) return InjectedFail();
    std::size_t r = 0;
    if (!host::ReadSome(handle_, out + got, n - got, r, error)) return Fail(error);
    if (r == 0) break;
    got += r;
  }
  return true;
}

bool InputFile::Close() {
  const host::Handle handle = handle_;
  handle_ = host::kNoHandle;
  if (Injected(Op::kClose, path_)) {
    host::CloseQuietly(handle);
    return InjectedFail();
  }
  host::Error error = 0;
  if (!host::Close(handle, error)) return Fail(error);
  return true;
}

// ---- OutputFile ------------------------------------------------------------

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Fail(unsigned long error) {
  reason_ = host::Describe(error);
  return false;
}

bool OutputFile::InjectedFail() {
  reason_ = fault::Reason();
  return false;
}

bool OutputFile::Create(const std::string& target) {
  Discard();
  target_ = target;
  if (InjectedOut(Op::kOpen, target_)) return InjectedFail();
  host::Error error = 0;
  // Written through its links, as writing in place would: the temporary file
  // goes beside the file they lead to, so that the rename replaces that file
  // and leaves the links as they are. Links that go round in a loop lead to
  // no file; the name itself is then replaced.
  if (!host::FinalTarget(target, final_, error)) final_ = target;
  const std::string folder = FolderOf(final_);
  host::Entry old;
  const bool replacesFile =
      host::Look(final_, false, old, error) && old.kind == host::Entry::Kind::kFile;
  for (unsigned n = 0;; ++n) {
    std::string candidate = ScratchName(folder, n, ".tmp");
    bool exists = false;
    if (host::CreateNew(candidate, handle_, exists, error)) {
      temp_ = std::move(candidate);
      break;
    }
    if (exists && n + 1 < kScratchNames) continue;
    // The name is fresh, so what refuses is the folder, unless it is missing.
    reason_ = host::Describe(error);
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
    std::size_t chunk = n;
    const Effect effect = fault::Check(Op::kWrite, target_, true);
    if (effect == Effect::kFail) return InjectedFail();
    if (effect == Effect::kShortWrite) chunk = chunk / 2 > 0 ? chunk / 2 : 1;
    std::size_t wrote = 0;
    if (!host::WriteSome(handle_, in, chunk, wrote, error)) return Fail(error);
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
  if (InjectedOut(Op::kSync, target_)) {
    InjectedFail();
    Discard();
    return false;
  }
  if (!host::Sync(handle_, error)) {
    Fail(error);
    Discard();
    return false;
  }
  const host::Handle handle = handle_;
  handle_ = host::kNoHandle;
  if (InjectedOut(Op::kClose, target_)) {
    host::CloseQuietly(handle);
    InjectedFail();
    Discard();
    return false;
  }
  if (!host::Close(handle, error)) {
    Fail(error);
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::Place() {
  if (InjectedOut(Op::kRename, target_)) return InjectedFail();
  host::Error error = 0;
  if (!host::Rename(temp_, final_, true, error)) return Fail(error);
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
  if (handle_ != host::kNoHandle) {
    host::CloseQuietly(handle_);
    handle_ = host::kNoHandle;
  }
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
  const std::string folder = FolderOf(f.final_);
  std::string aside;
  for (unsigned n = 0; n < kScratchNames && aside.empty(); ++n) {
    std::string candidate = ScratchName(folder, n, ".old");
    if (!host::Look(candidate, false, entry, error) && host::NotFound(error)) {
      aside = std::move(candidate);
    }
  }
  if (aside.empty()) return Fail(i, "no free name to set the old file aside in its folder");
  if (InjectedOut(Op::kRename, f.target_)) return Fail(i, fault::Reason());
  if (!host::Rename(f.final_, aside, false, error)) return Fail(i, host::Describe(error));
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
  host::Error error = 0;
  // The new files in place, last first: the old file back over it, or, where
  // there was none, the new one removed.
  for (std::size_t j = placed; j-- > 0;) {
    const OutputFile& f = *files_[j];
    if (!aside_[j].empty()) {
      if (InjectedOut(Op::kRename, f.target_)) {
        stray(Stray::Kind::kOldSetAside, j, aside_[j], fault::Reason());
      } else if (!host::Rename(aside_[j], f.final_, true, error)) {
        stray(Stray::Kind::kOldSetAside, j, aside_[j], host::Describe(error));
      } else {
        aside_[j].clear();
      }
    } else if (!clean) {
      stray(Stray::Kind::kNewLeftBehind, j, f.final_, "left as it is after an earlier failure");
    } else if (InjectedOut(Op::kRemove, f.target_)) {
      stray(Stray::Kind::kNewLeftBehind, j, f.final_, fault::Reason());
    } else if (!host::Remove(f.final_, error)) {
      stray(Stray::Kind::kNewLeftBehind, j, f.final_, host::Describe(error));
    }
  }
  // The old files set aside whose new file never went in place: back to a
  // name that nothing has taken since.
  for (std::size_t j = placed; j < files_.size(); ++j) {
    if (aside_[j].empty()) continue;
    const OutputFile& f = *files_[j];
    if (InjectedOut(Op::kRename, f.target_)) {
      stray(Stray::Kind::kOldSetAside, j, aside_[j], fault::Reason());
    } else if (!host::Rename(aside_[j], f.final_, false, error)) {
      stray(Stray::Kind::kOldSetAside, j, aside_[j], host::Describe(error));
    } else {
      aside_[j].clear();
    }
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
  host::Error error = 0;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (aside_[i].empty()) continue;
    if (InjectedOut(Op::kRemove, files_[i]->target_)) {
      strays_.push_back(Stray{Stray::Kind::kOldNotRemoved, i, aside_[i], fault::Reason()});
    } else if (!host::Remove(aside_[i], error)) {
      strays_.push_back(Stray{Stray::Kind::kOldNotRemoved, i, aside_[i], host::Describe(error)});
    }
  }
  return true;
}

}  // namespace krm::platform
