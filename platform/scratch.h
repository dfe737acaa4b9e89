// The scratch files of the file layer beside their targets: the temporary
// file of an OutputFile (file.cpp), the old file a FileGroup sets aside
// (file_group.cpp). Only platform/ includes this.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include "platform/host.h"
#include "platform/platform.h"

namespace krm::platform {

// How many fresh names are tried before giving up: only files left behind by
// killed processes of the same number can take them.
inline constexpr unsigned kScratchNames = 100;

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

}  // namespace krm::platform
