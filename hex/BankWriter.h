// One source's bytes into its 64 KiB bank, whatever the source's format: the
// reader of a record format hands each record's address, bytes and line
// here, and the raw loader its bytes from address 0. The bank's rules live
// here once: one 64 KiB window, nothing past the bank, the byte at 0xFFFF
// never taken, what a gap below the loaded count holds, and which addresses
// were written again, noted as the records come.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "hex/SourceLoad.h"
#include "reader/krm_format.h"

namespace krm {

class BankWriter {
 public:
  // What the bytes below the loaded count that no record wrote hold.
  enum class Gaps {
    kZero,  // 0x00, as each gap is reached (Intel HEX: its gaps arrive as 00)
    kKept,  // the value they held (an erased bank's 0xFF)
  };

  // Writes into the KRMR_MAX_LOAD bytes at bank, the bytes that a source can
  // write, which hold one value (as an erased bank's do). Nothing is written
  // from the loaded count on, nor ever at 0xFFFF.
  BankWriter(std::uint8_t* bank, Gaps gaps);

  // Places the count bytes at data from offset (0 to 0xFFFF) of the 64 KiB
  // window window (the address bits above the bank's own 16, as the source
  // gives them: Intel HEX's upper address), for the record at line. Every
  // record must stand in the window of the first one placed, and end at
  // 0x10000 at the latest; a byte for 0xFFFF is not taken (LastAddressData
  // tells of it). A record of no bytes still raises the loaded count to its
  // offset. False, with fault set, for a record that cannot be placed;
  // nothing of it is written then.
  bool Place(std::uint32_t window, std::uint32_t offset, const std::uint8_t* data,
             std::uint32_t count, long line, RecordFault& fault);

  // The same for a format that gives each record its whole 32-bit address
  // (S-records): a record that crosses into the next 64 KiB window is placed
  // as its two pieces, the second of which that window's rule refuses.
  bool PlaceAt(std::uint32_t address, const std::uint8_t* data, std::uint32_t count, long line,
               RecordFault& fault);

  // The end of the highest record placed (offset + count), at most
  // KRMR_MAX_LOAD: how many bytes from the bank's first the source gave it.
  // Every byte written lies below it.
  std::int32_t LoadedCount() const { return loaded_; }

  // Gives every byte written so far its value from before: a source that
  // fails leaves its bank as it was.
  void Undo() const;

  // Data for 0xFFFF: the line of the first record that reached it and the
  // byte the last one put there.
  struct LastAddress {
    long line = 0;
    std::uint8_t byte = 0;
  };
  const std::optional<LastAddress>& LastAddressData() const { return lastAddress_; }

  // Records that wrote addresses below 0xFFFF that an earlier record wrote:
  // the first such record (its line and its addresses, the window added), the
  // line of the record that wrote its first such address first, and how many
  // bytes in all were written again.
  struct WrittenAgain {
    long line = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    long firstLine = 0;
    std::int64_t bytes = 0;
  };
  const std::optional<WrittenAgain>& WrittenAgainData() const { return writtenAgain_; }

  // What a record source noted while it loaded, in this order: data for
  // 0xFFFF (kLastAddressNotPacked), addresses written again (kWrittenAgain),
  // and with Gaps::kZero bytes below the loaded count that no record wrote
  // (kZeroFilled, from kZeroFillNoted of them on). unit: what the lines count.
  void AddNotes(std::vector<SourceNote>& notes, RecordUnit unit = RecordUnit::kLine) const;

  // The bytes at 0xFFF0 to 0xFFFE that the source gave a value: below the
  // loaded count, those that a record wrote, and with Gaps::kZero every one.
  // Bit k for 0xFFF0 + k.
  std::uint16_t BlockGiven() const;

  // The window of the first record placed, and the first and last address
  // written in it (offsets); nothing when no byte was written.
  struct Written {
    std::uint32_t window = 0;
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
  };
  std::optional<Written> WrittenRange() const;

 private:
  // Records that follow each other both in the file (line after line) and in
  // the bank (each where the one before ended), all of one size, held as one
  // run: the lines that wrote the bank, until an address is written again.
  struct Run {
    std::uint32_t from = 0;
    std::uint32_t end = 0;
    std::uint32_t size = 0;  // each record's byte count
    std::uint32_t records = 0;
    long line = 0;  // the first record's
  };

  // The fault of a record that cannot be placed.
  bool Refuse(std::uint32_t window, std::uint32_t offset, std::uint32_t count,
              RecordFault& fault) const;
  // Marks [from, to) written when it lies in one word of written_ and none
  // of it is written already; false, marking nothing, otherwise.
  bool MarkWritten(std::uint32_t from, std::uint32_t to);
  // Marks any [from, to) written; true, noting what was written again (the
  // record ends at end, at line), when some of it was written already.
  bool MarkRange(std::uint32_t from, std::uint32_t to, std::uint32_t end, long line);
  // Keeps the record in the runs, until an address is written again.
  void KeepRun(std::uint32_t offset, std::uint32_t count, long line);
  void StartRun(std::uint32_t offset, std::uint32_t count, long line);
  long LineThatWrote(std::uint32_t address) const;
  void AddZeroFilled(std::vector<SourceNote>& notes) const;

  // The signature block's place in bank 0, whose bytes below 0xFFFF a source
  // can write.
  static constexpr std::uint32_t kBlockFirst = KRMR_SIGNATURE_OFFSET;
  static constexpr std::uint32_t kBlockAddresses = KRMR_BANK_SIZE - KRMR_SIGNATURE_OFFSET;
  void NoteLastAddress(std::uint8_t byte, long line);

  std::uint8_t* bank_;
  Gaps gaps_;
  std::uint8_t fill_;  // what the bank's bytes held before
  std::int32_t loaded_ = 0;
  bool placed_ = false;       // a record was placed: the window is known
  std::uint32_t window_ = 0;  // the first record's
  long windowLine_ = 0;       // the first record's line
  std::optional<LastAddress> lastAddress_;
  // The addresses below 0xFFFF that records wrote, a bit each.
  std::array<std::uint64_t, KRMR_BANK_SIZE / 64> written_{};
  Run run_;                // the run the records are in now (records 0: none yet)
  std::vector<Run> runs_;  // the runs before it
  std::optional<WrittenAgain> writtenAgain_;
};

// Where a source's data lies, window by window, for a source whose data does
// not fit in one: what its reader found reading on past the record that
// another window refused.
class WindowSpan {
 public:
  // Data at offsets first to last (0 to 0xFFFF) of window.
  void Add(std::uint32_t window, std::uint32_t first, std::uint32_t last);
  // The same for count bytes from a 32-bit address, piece by piece across the
  // windows; false, adding nothing, for bytes past 0xFFFFFFFF.
  bool AddAt(std::uint32_t address, std::uint64_t count);
  // What was added, first: the window of the source's first record, other:
  // the window that refused a record; stoppedAt, where the reading on
  // stopped (0: the end of the source).
  PlacementFault::Span Of(std::uint32_t first, std::uint32_t other, long stoppedAt) const;

 private:
  struct Range {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };
  std::map<std::uint32_t, Range> windows_;
};

// Place runs once a record: it is defined here, with what it calls on every
// record, so that the compiler can build it into the reader's loop; what
// runs only now and then is in BankWriter.cpp.

inline bool BankWriter::Place(std::uint32_t window, std::uint32_t offset, const std::uint8_t* data,
                              std::uint32_t count, long line, RecordFault& fault) {
  // The byte at 0xFFFF is dropped as a raw source's 65,536th is; anything
  // beyond the bank is a fault.
  const std::uint32_t end = offset + count;
  if ((count > 0 && end > std::uint32_t{KRMR_BANK_SIZE}) || (placed_ && window != window_))
      [[unlikely]] {
    return Refuse(window, offset, count, fault);
  }
  if (!placed_) {
    placed_ = true;
    window_ = window;
    windowLine_ = line;
  }
  const std::uint32_t stored = std::min(end, std::uint32_t{KRMR_MAX_LOAD});
  const auto reached = static_cast<std::uint32_t>(loaded_);
  if (stored > reached) {
    // The count passes bytes that no record set so far. Only here are gaps
    // cleared, so nothing from the count on is touched.
    if (gaps_ == Gaps::kZero && offset > reached) {
      std::memset(bank_ + reached, 0, offset - reached);
    }
    loaded_ = static_cast<std::int32_t>(stored);
  }
  if (stored > offset) {
    std::memcpy(bank_ + offset, data, stored - offset);
    const bool afresh = MarkWritten(offset, stored) || !MarkRange(offset, stored, end, line);
    if (afresh && !writtenAgain_) KeepRun(offset, count, line);
  }
  if (end == KRMR_BANK_SIZE) NoteLastAddress(data[count - 1], line);
  return true;
}

// Quick for what records of up to 64 bytes at their own alignment (objcopy's
// 16, srec_cat's 32) ask for: one word, none of it written already.
inline bool BankWriter::MarkWritten(std::uint32_t from, std::uint32_t to) {
  const std::uint32_t word = from >> 6;
  if (word != (to - 1) >> 6) return false;
  const std::uint64_t mask =
      (~std::uint64_t{0} << (from & 63)) & (~std::uint64_t{0} >> (63 - ((to - 1) & 63)));
  if ((written_[word] & mask) != 0) [[unlikely]]
    return false;
  written_[word] |= mask;
  return true;
}

inline void BankWriter::KeepRun(std::uint32_t offset, std::uint32_t count, long line) {
  if (offset == run_.end && count == run_.size &&
      line == run_.line + static_cast<long>(run_.records)) [[likely]] {
    run_.end += count;
    ++run_.records;
    return;
  }
  StartRun(offset, count, line);
}

}  // namespace krm
