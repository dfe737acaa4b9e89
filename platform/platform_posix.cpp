// POSIX host services.
#include "platform/platform.h"

#include "platform/fault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace krm::platform {

namespace {

using fault::Effect;
using fault::Op;

bool Injected(Op op) {
  return fault::Check(op) != Effect::kNone;
}

int Fd(std::intptr_t handle) {
  return static_cast<int>(handle);
}

std::string SystemReason(int err) {
  return std::strerror(err);
}

}  // namespace

std::string ExecutablePath(const char* argv0) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) break;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    }
    buffer.resize(buffer.size() * 2);
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode);
}

// ---- InputFile -------------------------------------------------------------

InputFile::~InputFile() {
  if (handle_ >= 0) close(Fd(handle_));
}

bool InputFile::Fail() {
  reason_ = SystemReason(errno);
  return false;
}

bool InputFile::InjectedFail() {
  reason_ = fault::Reason();
  return false;
}

bool InputFile::Open(const std::string& path) {
  if (Injected(Op::kOpen)) return InjectedFail();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail();
  handle_ = fd;
  return true;
}

bool InputFile::Size(std::int64_t& size) {
  // One lseek both seeks to the end and tells the position; the seam counts
  // the two steps apart, as every host has them.
  if (Injected(Op::kSeek)) return InjectedFail();
  const off_t end = lseek(Fd(handle_), 0, SEEK_END);
  if (end < 0) return Fail();
  if (Injected(Op::kTell)) return InjectedFail();
  if (Injected(Op::kSeek)) return InjectedFail();
  if (lseek(Fd(handle_), 0, SEEK_SET) < 0) return Fail();
  size = static_cast<std::int64_t>(end);
  return true;
}

bool InputFile::Read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (got < n) {
    if (Injected(Op::kRead)) return InjectedFail();
    const ssize_t r = read(Fd(handle_), out + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool InputFile::Close() {
  const int fd = Fd(handle_);
  handle_ = -1;
  if (Injected(Op::kClose)) {
    close(fd);
    return InjectedFail();
  }
  if (close(fd) != 0) return Fail();
  return true;
}

// ---- OutputFile ------------------------------------------------------------

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Fail() {
  reason_ = SystemReason(errno);
  return false;
}

bool OutputFile::InjectedFail() {
  reason_ = fault::Reason();
  return false;
}

bool OutputFile::Create(const std::string& target) {
  target_ = target;
  if (Injected(Op::kOpen)) return InjectedFail();
  // A fresh name beside the target, so that the final rename stays inside one
  // file system. O_EXCL never reuses or follows an existing name.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".krm%ld-%u.tmp", static_cast<long>(getpid()), attempt);
    std::string candidate = target + suffix;
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle_ = fd;
      temp_ = std::move(candidate);
      return true;
    }
    if (errno != EEXIST) return Fail();
  }
  return Fail();
}

bool OutputFile::Write(const void* data, std::size_t n) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (n > 0) {
    std::size_t chunk = std::min<std::size_t>(n, std::numeric_limits<ssize_t>::max());
    const Effect effect = fault::Check(Op::kWrite);
    if (effect == Effect::kFail) return InjectedFail();
    if (effect == Effect::kShortWrite) chunk = std::max<std::size_t>(1, chunk / 2);
    const ssize_t w = write(Fd(handle_), in, chunk);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (w == 0) {
      errno = ENOSPC;
      return Fail();
    }
    in += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool OutputFile::Commit() {
  const int fd = Fd(handle_);
  handle_ = -1;
  if (Injected(Op::kClose)) {
    close(fd);
    InjectedFail();
    Discard();
    return false;
  }
  if (close(fd) != 0) {
    Fail();
    Discard();
    return false;
  }
  if (Injected(Op::kRename)) {
    InjectedFail();
    Discard();
    return false;
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    Fail();
    Discard();
    return false;
  }
  temp_.clear();
  return true;
}

void OutputFile::Discard() {
  if (handle_ >= 0) {
    close(Fd(handle_));
    handle_ = -1;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace krm::platform
