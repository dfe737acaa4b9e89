// A row of the tables of small record files, Intel HEX (tests/HexCases.h)
// and Motorola S-records (tests/SRecordCases.h), with what loading it must
// give; and the notes a good load of it gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hex/SourceLoad.h"
#include "tests/TestSupport.h"

namespace krm::test {

struct RecordCase {
  std::string name;  // unique in its table
  std::string text;  // the whole file
  // A good load: the loaded count, and the bytes placed. The other bytes
  // below the count are 00 in Intel HEX and keep the bank's value in
  // S-records. -1: the load fails on a record, with badLine and reason, and
  // leaves the bank untouched.
  std::int32_t count;
  std::vector<std::pair<std::ptrdiff_t, Bytes>> placed = {};
  long badLine = 0;
  std::string reason = "";
  // A good load with data for 0xFFFF, which the bank does not take: the line
  // of the first record that reached it and the byte the last one put there.
  long lastLine = 0;
  std::uint8_t lastByte = 0;
  // A good load whose records write addresses below 0xFFFF that earlier
  // records wrote: the first such record's line, its first and last address
  // (the upper address added), the line of the record that wrote its first
  // such address first, and how many bytes were written again in all.
  long againLine = 0;
  std::uint32_t againFirst = 0;
  std::uint32_t againLast = 0;
  long againFirstLine = 0;
  std::int64_t againBytes = 0;
  // Intel HEX only: a good load that leaves kZeroFillNoted bytes or more
  // below the loaded count unwritten (0x00 in the bank): how many, and the
  // largest run of them.
  std::int64_t zeroBytes = 0;
  std::uint32_t zeroFirst = 0;
  std::uint32_t zeroLast = 0;
};

// The notes a good load of row gives, each once, in the loaders' order.
inline std::vector<SourceNote> NotesOf(const RecordCase& row) {
  std::vector<SourceNote> notes;
  if (row.lastLine != 0) {
    notes.push_back({.kind = SourceNote::Kind::kLastAddressNotPacked,
                     .line = row.lastLine,
                     .lastByte = row.lastByte});
  }
  if (row.againLine != 0) {
    notes.push_back({.kind = SourceNote::Kind::kWrittenAgain,
                     .size = row.againBytes,
                     .line = row.againLine,
                     .firstLine = row.againFirstLine,
                     .first = row.againFirst,
                     .last = row.againLast});
  }
  if (row.zeroBytes != 0) {
    notes.push_back({.kind = SourceNote::Kind::kZeroFilled,
                     .size = row.zeroBytes,
                     .first = row.zeroFirst,
                     .last = row.zeroLast});
  }
  if (row.count == 0) notes.push_back({.kind = SourceNote::Kind::kNothingLoaded});
  return notes;
}

}  // namespace krm::test
