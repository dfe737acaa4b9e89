// What every host's SHA-256 shares: the one-piece digest, a file's digest and
// the digest as text.
#include "platform/sha256.h"

#include "platform/platform.h"

namespace krm::platform {

// Both digest functions feed a local Sha256 and check for failure only at Final: Update returns
// nothing, so an earlier host error surfaces there and Reason() is copied out for the caller. The
// hex functions turn 32 bytes into 64 digits and back, high half first, and touch no hasher.
std::optional<Sha256Digest> Sha256Of(const void* data, std::size_t n, std::string& reason) {
  Sha256 hash;
  hash.Update(data, n);
  Sha256Digest digest;
  if (!hash.Final(digest)) {
    reason = hash.Reason();
    return std::nullopt;
  }
  return digest;
}

bool DigestFile(const std::string& path, FileDigest& digest, std::string& reason) {
  // Only a regular file: opening a FIFO or a device could block or never end.
  if (!IsRegularFile(path, reason)) return false;
  InputFile file;
  if (!file.Open(path)) {
    reason = file.Reason();
    return false;
  }
  Sha256 hash;
  std::uint64_t size = 0;
  std::uint8_t piece[16 * 1024];
  for (;;) {
    std::size_t got = 0;
    if (!file.Read(piece, sizeof piece, got)) {
      reason = file.Reason();
      return false;
    }
    // A successful read of no bytes marks the end of the file.
    if (got == 0) break;
    hash.Update(piece, got);
    size += got;
  }
  if (!file.Close()) {
    reason = file.Reason();
    return false;
  }
  if (!hash.Final(digest.sha256)) {
    reason = hash.Reason();
    return false;
  }
  // Set last, from the bytes actually hashed; a failed call leaves the caller's size unchanged.
  digest.size = size;
  return true;
}

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Gives -1 for any other character, upper-case digits included.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string HexText(const Sha256Digest& digest) {
  std::string text;
  text.reserve(2 * digest.size());
  for (std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::optional<Sha256Digest> DigestOfHex(std::string_view hex) {
  Sha256Digest digest;
  // Checked first, so that hex[2 * i + 1] stays within the text.
  if (hex.size() != 2 * digest.size()) return std::nullopt;
  for (std::size_t i = 0; i < digest.size(); ++i) {
    const int high = DigitValue(hex[2 * i]);
    const int low = DigitValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // 'b' and 'a' give 11 << 4 | 10, which is 0xBA.
    digest[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return digest;
}

}  // namespace krm::platform
