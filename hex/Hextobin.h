// Loading one source file into one 64 KiB bank.
#pragma once

#include <cstdint>
#include <string>

namespace krm {

inline constexpr std::int32_t kBankSize = 0x10000;
// No source ever reaches the last byte of its bank.
inline constexpr std::int32_t kMaxLoad = kBankSize - 1;

// Why a source could not be loaded. The loaders never print; the entry point
// turns this into the user's message.
struct SourceError {
  enum class Kind { kNone, kUnreadable, kBadRecord };
  Kind kind = Kind::kNone;
  std::string reason;  // the system's reason, or what is wrong with the record
  long line = 0;       // kBadRecord: the line, counted from 1
};

// Fills bank (65,536 writable bytes) from its first byte with the source at
// path and sets loadedCount to the number of bytes written; every other bank
// byte keeps its value. Returns false, with error filled in, when the source
// cannot be read; the bank may then hold part of the source.
bool LoadSource(const std::string& path, std::uint8_t* bank, std::int32_t& loadedCount,
                SourceError& error);

}  // namespace krm
