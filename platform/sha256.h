// SHA-256 from the host's own well-kept code: Mbed TLS on POSIX hosts
// (sha256_posix.cpp), the system's CNG (bcrypt.dll) on Windows
// (sha256_win32.cpp). A library of its own, krmsha256, that a tool links only
// where it hashes: nothing of it runs at start-up, and a hasher sets up the
// host's code only when it is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace krm::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// An incremental SHA-256: the bytes given to Update, in any number of pieces
// of any size, hash as one message; Final gives the digest of them all, once.
// A failing host call (none is expected: hashing needs no resource but
// memory) is kept: every later call does nothing and Final returns false
// with the system's reason in Reason().
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, std::size_t n);
  // The digest of every byte given. The hasher is spent afterwards: a second
  // Final, or an Update after Final, fails.
  bool Final(Sha256Digest& digest);

  const std::string& Reason() const { return reason_; }

 private:
  struct State;  // the host's hasher
  std::unique_ptr<State> state_;
  std::string reason_;
};

// The digest of n bytes in one piece; nullopt, with the reason, when the
// host's hasher failed.
std::optional<Sha256Digest> Sha256Of(const void* data, std::size_t n, std::string& reason);

// A file's length and the digest of its bytes.
struct FileDigest {
  std::uint64_t size = 0;
  Sha256Digest sha256{};
};
// The regular file at path read once, in pieces, each hashed as it arrives;
// false with the system's reason (or the hasher's) when it is no regular file
// or cannot be read.
bool DigestFile(const std::string& path, FileDigest& digest, std::string& reason);

// The digest as 64 lower-case hexadecimal digits, as sha256sum prints it.
std::string HexText(const Sha256Digest& digest);
// The digest that 64 lower-case hexadecimal digits spell; nullopt for any
// other text (upper-case digits, another length).
std::optional<Sha256Digest> DigestOfHex(std::string_view hex);

}  // namespace krm::platform
