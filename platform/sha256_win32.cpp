// SHA-256 on Windows: the system's CNG (bcrypt.dll, on every Windows since
// Vista). A hasher opens the algorithm provider and a hash object of its own,
// and closes both when it is done; nothing is set up before the first one.
#include "platform/sha256.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: bcrypt.h builds on its types.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>

namespace krm::platform {

namespace {

std::string Failure(const char* call, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  return std::string("SHA-256 failed: ") + call + " returned status " + code;
}

}  // namespace

struct Sha256::State {
  State() = default;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;  // its object held by CNG
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  NTSTATUS status =
      BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) {
    state_->algorithm = nullptr;
    reason_ = Failure("BCryptOpenAlgorithmProvider", status);
    state_.reset();
    return;
  }
  status = BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) {
    state_->hash = nullptr;
    reason_ = Failure("BCryptCreateHash", status);
    state_.reset();
  }
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, std::size_t n) {
  // CNG takes at most a ULONG's worth of bytes a call.
  auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
  while (state_ && n > 0) {
    const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(n, 1UL << 30));
    const NTSTATUS status = BCryptHashData(state_->hash, bytes, piece, 0);
    if (!BCRYPT_SUCCESS(status)) {
      reason_ = Failure("BCryptHashData", status);
      state_.reset();
      return;
    }
    bytes += piece;
    n -= piece;
  }
}

bool Sha256::Final(Sha256Digest& digest) {
  if (!state_) {
    if (reason_.empty()) reason_ = "SHA-256 failed: the digest was already taken";
    return false;
  }
  const NTSTATUS status =
      BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  state_.reset();
  if (!BCRYPT_SUCCESS(status)) {
    reason_ = Failure("BCryptFinishHash", status);
    return false;
  }
  return true;
}

}  // namespace krm::platform
