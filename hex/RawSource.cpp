#include "hex/RawSource.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "hex/BankWriter.h"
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
  // Read whole before any of it reaches the bank, which a source that cannot
  // be read leaves as it was. The byte after the loaded ones, for the bank's
  // last address, is read with them only to tell whether leaving it out
  // loses anything: the bank writer keeps the bank's own.
  const std::size_t want =
      size <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(size), KRMR_BANK_SIZE);
  const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(want);
  std::size_t got = 0;
  if (!file.Read(bytes.get(), want, got)) return unreadable(file.Reason());
  const std::size_t loaded = std::min<std::size_t>(got, KRMR_MAX_LOAD);
  if (loaded != std::min<std::size_t>(want, KRMR_MAX_LOAD))
    return unreadable("the file ended early");
  if (!file.Close()) return unreadable(file.Reason());
  // A raw source is one record from address 0, which no placement refuses.
  BankWriter writer(bank, BankWriter::Gaps::kKept);
  RecordFault none;
  writer.Place(0, 0, bytes.get(), static_cast<std::uint32_t>(got), 0, none);
  load.loadedCount = writer.LoadedCount();
  load.blockGiven = writer.BlockGiven();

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
    if (size == std::int64_t{KRMR_BANK_SIZE} && writer.LastAddressData()) {
      tail.lastByte = writer.LastAddressData()->byte;
    }
    load.notes.push_back(tail);
  }
}

}  // namespace krm
