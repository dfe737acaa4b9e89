#include "hex/Hextobin.h"

#include "platform/platform.h"

namespace krm {

namespace {

bool Unreadable(SourceError& error, std::string reason) {
  error.kind = SourceError::Kind::kUnreadable;
  error.reason = std::move(reason);
  return false;
}

// A raw source is copied byte for byte, at most kMaxLoad bytes.
bool LoadRawSource(const std::string& path, std::uint8_t* bank, std::int32_t& loadedCount,
                   SourceError& error) {
  platform::InputFile file;
  if (!file.Open(path)) return Unreadable(error, file.Reason());
  std::int64_t size = 0;
  if (!file.Size(size)) return Unreadable(error, file.Reason());
  const std::size_t want =
      static_cast<std::size_t>(size < kMaxLoad ? (size < 0 ? 0 : size) : kMaxLoad);
  std::size_t got = 0;
  if (!file.Read(bank, want, got)) return Unreadable(error, file.Reason());
  if (got != want) return Unreadable(error, "the file ended early");
  if (!file.Close()) return Unreadable(error, file.Reason());
  loadedCount = static_cast<std::int32_t>(got);
  return true;
}

}  // namespace

bool LoadSource(const std::string& path, std::uint8_t* bank, std::int32_t& loadedCount,
                SourceError& error) {
  loadedCount = 0;
  error = SourceError{};
  return LoadRawSource(path, bank, loadedCount, error);
}

}  // namespace krm
