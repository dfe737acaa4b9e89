// SHA-256 on POSIX hosts: Mbed TLS's (Debian libmbedtls-dev), linked
// statically into the static tools. It needs no set-up of its own, allocates
// nothing and opens nothing; a hasher is its context on the heap.
#include <mbedtls/sha256.h>
#include <mbedtls/version.h>

#include "platform/sha256.h"

namespace krm::platform {

namespace {

// Mbed TLS 3 gave the calls of 2.x that return a status the plain names.
#if MBEDTLS_VERSION_MAJOR >= 3
int Starts(mbedtls_sha256_context* c) {
  return mbedtls_sha256_starts(c, 0);
}
int Feed(mbedtls_sha256_context* c, const unsigned char* data, std::size_t n) {
  return mbedtls_sha256_update(c, data, n);
}
int Finish(mbedtls_sha256_context* c, unsigned char* digest) {
  return mbedtls_sha256_finish(c, digest);
}
#else
int Starts(mbedtls_sha256_context* c) {
  return mbedtls_sha256_starts_ret(c, 0);
}
int Feed(mbedtls_sha256_context* c, const unsigned char* data, std::size_t n) {
  return mbedtls_sha256_update_ret(c, data, n);
}
int Finish(mbedtls_sha256_context* c, unsigned char* digest) {
  return mbedtls_sha256_finish_ret(c, digest);
}
#endif

std::string Failure(const char* call, int status) {
  return std::string("SHA-256 failed: ") + call + " returned " + std::to_string(status);
}

}  // namespace

struct Sha256::State {
  State() { mbedtls_sha256_init(&context); }
  ~State() { mbedtls_sha256_free(&context); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  mbedtls_sha256_context context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (const int status = Starts(&state_->context); status != 0) {
    reason_ = Failure("mbedtls_sha256_starts", status);
    state_.reset();
  }
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, std::size_t n) {
  if (!state_ || n == 0) return;
  if (const int status = Feed(&state_->context, static_cast<const unsigned char*>(data), n);
      status != 0) {
    reason_ = Failure("mbedtls_sha256_update", status);
    state_.reset();
  }
}

bool Sha256::Final(Sha256Digest& digest) {
  if (!state_) {
    if (reason_.empty()) reason_ = "SHA-256 failed: the digest was already taken";
    return false;
  }
  const int status = Finish(&state_->context, digest.data());
  state_.reset();
  if (status != 0) {
    reason_ = Failure("mbedtls_sha256_finish", status);
    return false;
  }
  return true;
}

}  // namespace krm::platform
