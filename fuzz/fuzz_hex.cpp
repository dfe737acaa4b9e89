// The Intel HEX reader on any bytes, read from a file named .hex as Krmpack
// reads a source. Whatever the input: no crash, no access outside the reader's
// buffers or the bank, no endless loop (the fuzzer's time limit), a loaded
// count of at most 65,535, the bank's last byte and every byte from the loaded
// count on untouched, no note but one of data for 0xFFFF; a failure leaves the
// whole bank untouched and says why.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/Container.h"
#include "common/RecordFaultText.h"
#include "fuzz/FuzzCheck.h"
#include "hex/Hextobin.h"
#include "tests/TestSupport.h"

namespace {

const std::string& HexPath() {
  static const std::string path = [] {
    const char* shm = "/dev/shm";
    std::string dir = access(shm, W_OK) == 0 ? shm : "/tmp";
    return dir + "/krm-fuzz-" + std::to_string(getpid()) + ".hex";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = open(HexPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  KRM_FUZZ_CHECK(fd >= 0);
  KRM_FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
  close(fd);

  constexpr std::uint8_t kCanary = 0xA5;
  static const krm::test::Bytes untouched(krm::kBankSize, kCanary);
  krm::test::Bytes bank = untouched;
  const krm::SourceLoad load = krm::LoadSource(HexPath(), bank.data());
  const std::int32_t loaded = load.loadedCount;
  const krm::SourceError& error = load.error;
  const bool ok = load.Loaded();
  // Removed at once: libFuzzer may end the process without running exit
  // handlers.
  unlink(HexPath().c_str());

  if (ok) {
    // An Intel HEX source notes data for 0xFFFF, which also loads the whole
    // bank below it; addresses written again, by a later line than the one
    // that wrote them first; or a bank given nothing. Each once at most.
    KRM_FUZZ_CHECK(load.notes.size() <= 2);
    for (const krm::SourceNote& note : load.notes) {
      switch (note.kind) {
        case krm::SourceNote::Kind::kLastAddressNotPacked:
          KRM_FUZZ_CHECK(note.line >= 1 && note.lastByte.has_value());
          KRM_FUZZ_CHECK(static_cast<std::size_t>(loaded) == krm::kMaxLoad);
          break;
        case krm::SourceNote::Kind::kWrittenAgain:
          KRM_FUZZ_CHECK(note.size >= 1 && note.line >= 2 && note.first <= note.last);
          KRM_FUZZ_CHECK(note.firstLine >= 1 && note.firstLine < note.line);
          break;
        case krm::SourceNote::Kind::kNothingLoaded:
          KRM_FUZZ_CHECK(loaded == 0 && load.notes.size() == 1);
          break;
        default:
          KRM_FUZZ_CHECK(false);
      }
    }
    KRM_FUZZ_CHECK(loaded >= 0 && static_cast<std::size_t>(loaded) <= krm::kMaxLoad);
    // One comparison call rather than a loop: the fuzzer traces every
    // comparison of this file, and 64 Ki of them would swamp the reader's own.
    const auto from = static_cast<std::size_t>(loaded);
    KRM_FUZZ_CHECK(std::memcmp(bank.data() + from, untouched.data(), bank.size() - from) == 0);
  } else {
    if (error.kind == krm::SourceError::Kind::kBadRecord) {
      KRM_FUZZ_CHECK(error.line >= 1);
      KRM_FUZZ_CHECK(!krm::RecordFaultText(error.record).empty());
    } else {
      KRM_FUZZ_CHECK(!error.reason.empty());
    }
    KRM_FUZZ_CHECK(bank == untouched);
  }
  return 0;
}
