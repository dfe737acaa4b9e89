// Files that go in place together: extraction's pair of bank files, on the
// file layer of file.cpp.
#include <string>
#include <utility>

#include "platform/host.h"
#include "platform/platform.h"
#include "platform/scratch.h"
#include "platform/seam.h"

namespace krm::platform {

namespace {

using seam::Writing;

}  // namespace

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
