// The fuzz targets of the record readers (fuzz_hex, fuzz_srec, fuzz_elf): any
// bytes, read from a file of the format's name as Krmpack reads a source.
// Whatever the input: no crash, no access outside the readers' buffers or the
// bank, no endless loop (the fuzzer's time limit), a loaded count of at most
// 65,535, the bank's last byte and every byte from the loaded count on
// untouched, only the notes the format can give, each once and with values
// that hold together; a failure leaves the whole bank untouched and says why.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <variant>

#include "common/Container.h"
#include "common/RecordFaultText.h"
#include "fuzz/FuzzCheck.h"
#include "hex/Hextobin.h"
#include "tests/TestSupport.h"

namespace krm::fuzz {

// A file of this process's own, in memory where the system has it.
inline std::string SourcePath(const char* extension) {
  const char* shm = "/dev/shm";
  const std::string dir = access(shm, W_OK) == 0 ? shm : "/tmp";
  return dir + "/krm-fuzz-" + std::to_string(getpid()) + extension;
}

inline void CheckNote(const SourceNote& note, SourceFormat format, std::int32_t loaded,
                      std::size_t notes) {
  const long firstLine = format == SourceFormat::kElf ? 0 : 1;
  switch (note.kind) {
    case SourceNote::Kind::kLastAddressNotPacked:
      // Data for 0xFFFF loads the whole bank below it.
      KRM_FUZZ_CHECK(note.line >= firstLine && note.lastByte.has_value());
      KRM_FUZZ_CHECK(static_cast<std::size_t>(loaded) == kMaxLoad);
      KRM_FUZZ_CHECK((note.unit == RecordUnit::kSegment) == (format == SourceFormat::kElf));
      break;
    case SourceNote::Kind::kWrittenAgain:
      // By a later line than the one that wrote them first; ELF segments
      // that overlap are refused.
      KRM_FUZZ_CHECK(format != SourceFormat::kElf);
      KRM_FUZZ_CHECK(note.size >= 1 && note.line >= 2 && note.first <= note.last);
      KRM_FUZZ_CHECK(note.firstLine >= 1 && note.firstLine < note.line);
      break;
    case SourceNote::Kind::kNothingLoaded:
      KRM_FUZZ_CHECK(loaded == 0 && notes == 1 && !note.raw);
      break;
    case SourceNote::Kind::kZeroFilled:
      // Intel HEX's alone: its gaps are 0x00; the largest among them.
      KRM_FUZZ_CHECK(format == SourceFormat::kIntelHex);
      KRM_FUZZ_CHECK(note.size >= kZeroFillNoted && note.size <= loaded);
      KRM_FUZZ_CHECK(note.first <= note.last &&
                     std::int64_t{note.last} - note.first + 1 <= note.size);
      break;
    default:
      KRM_FUZZ_CHECK(false);
  }
}

// Loads data as a source named with extension, of format, and checks it.
inline int FuzzSource(const std::uint8_t* data, std::size_t size, const char* extension,
                      SourceFormat format) {
  static const std::string path = SourcePath(extension);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  KRM_FUZZ_CHECK(fd >= 0);
  KRM_FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
  close(fd);

  constexpr std::uint8_t kCanary = 0xA5;
  static const test::Bytes untouched(kBankSize, kCanary);
  test::Bytes bank = untouched;
  const SourceLoad load = LoadSource(path, bank.data());
  // Removed at once: libFuzzer may end the process without running exit
  // handlers.
  unlink(path.c_str());

  const std::int32_t loaded = load.loadedCount;
  const SourceError& error = load.error;
  KRM_FUZZ_CHECK(error.format == format);
  if (load.Loaded()) {
    unsigned seen = 0;  // bit k: a note of kind k
    for (const SourceNote& note : load.notes) {
      const unsigned bit = 1u << static_cast<unsigned>(note.kind);
      KRM_FUZZ_CHECK((seen & bit) == 0);
      seen |= bit;
      CheckNote(note, format, loaded, load.notes.size());
    }
    KRM_FUZZ_CHECK(loaded >= 0 && static_cast<std::size_t>(loaded) <= kMaxLoad);
    // The signature block's bytes that the source gave lie below the count.
    for (std::size_t k = 0; k < kSignatureSize; ++k) {
      if ((load.blockGiven >> k & 1u) != 0) {
        KRM_FUZZ_CHECK(kSignatureOffset + k < static_cast<std::size_t>(loaded));
      }
    }
    // One comparison call rather than a loop: the fuzzer traces every
    // comparison of this file, and 64 Ki of them would swamp the reader's own.
    const auto from = static_cast<std::size_t>(loaded);
    KRM_FUZZ_CHECK(std::memcmp(bank.data() + from, untouched.data(), bank.size() - from) == 0);
    return 0;
  }
  if (error.kind == SourceError::Kind::kBadRecord) {
    KRM_FUZZ_CHECK(error.line >= (format == SourceFormat::kElf ? 0 : 1));
    KRM_FUZZ_CHECK(!RecordPlaceText(error).empty() && !SourceFaultText(error).empty());
    if (const auto* f = std::get_if<PlacementFault>(&error.record);
        f != nullptr && f->kind == PlacementFault::Kind::kOtherWindow) {
      // Read on to the end: the first record's window and this one's at least.
      KRM_FUZZ_CHECK(f->window != f->firstWindow);
      KRM_FUZZ_CHECK(f->span.lowest <= f->span.highest);
    }
  } else if (error.kind == SourceError::Kind::kBadElf) {
    KRM_FUZZ_CHECK(format == SourceFormat::kElf && !SourceFaultText(error).empty());
  } else {
    KRM_FUZZ_CHECK(error.kind == SourceError::Kind::kUnreadable && !error.reason.empty());
  }
  LooksLikeText(error, "fw");  // words for whatever the file looks like
  KRM_FUZZ_CHECK(bank == untouched);
  return 0;
}

}  // namespace krm::fuzz
