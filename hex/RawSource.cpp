#include "hex/RawSource.h"

#include <algorithm>
#include <string_view>

#include "hex/RecordText.h"
#include "platform/platform.h"
#include "reader/krm_format.h"

namespace krm {

void LoadRawSource(const std::string& path, std::uint8_t* bank, SourceLoad& load) {
  const auto unreadable = [&load](std::string reason) {
    load.error.kind = SourceError::Kind::kUnreadable;
    load.error.reason = std::move(reason);
  };
  platform::InputFile file;
  if (!file.Open(path)) return unreadable(file.Reason());
  std::int64_t size = 0;
  if (!file.Size(size)) return unreadable(file.Reason());
  // The byte after the loaded ones, for the bank's last address, is read with
  // them only to tell whether leaving it out loses anything: the bank keeps
  // its own last byte.
  const std::size_t want =
      size <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(size), KRMR_BANK_SIZE);
  const std::uint8_t bankLast = bank[KRMR_MAX_LOAD];
  std::size_t got = 0;
  const bool read = file.Read(bank, want, got);
  const std::uint8_t sourceLast = bank[KRMR_MAX_LOAD];
  bank[KRMR_MAX_LOAD] = bankLast;
  if (!read) return unreadable(file.Reason());
  const std::size_t loaded = std::min<std::size_t>(got, KRMR_MAX_LOAD);
  if (loaded != std::min<std::size_t>(want, KRMR_MAX_LOAD))
    return unreadable("the file ended early");
  if (!file.Close()) return unreadable(file.Reason());
  load.loadedCount = static_cast<std::int32_t>(loaded);

  const std::string_view head(reinterpret_cast<const char*>(bank), loaded);
  switch (RecordTextOf(head, static_cast<std::int64_t>(loaded) == size)) {
    case RecordText::kIntelHex:
      load.notes.push_back(SourceNote{.kind = SourceNote::Kind::kIntelHexText});
      break;
    case RecordText::kSRecord:
      load.notes.push_back(SourceNote{.kind = SourceNote::Kind::kSRecordText});
      break;
    case RecordText::kNone:
      break;
  }
  // Files that a raw source should not be: their bytes are not the firmware.
  if (head.starts_with("\x7F"
                       "ELF")) {
    load.notes.push_back(SourceNote{.kind = SourceNote::Kind::kElfFile});
  } else if (head.starts_with(std::string_view(KRMR_MAGIC, KRMR_MAGIC_SIZE))) {
    load.notes.push_back(SourceNote{.kind = SourceNote::Kind::kContainer});
  }
  if (size > static_cast<std::int64_t>(loaded)) {
    SourceNote tail{.kind = SourceNote::Kind::kTailNotPacked,
                    .size = size,
                    .packed = static_cast<std::int64_t>(loaded)};
    if (size == std::int64_t{KRMR_BANK_SIZE} && got == KRMR_BANK_SIZE) {
      tail.lastByte = sourceLast;
    }
    load.notes.push_back(tail);
  }
}

}  // namespace krm
