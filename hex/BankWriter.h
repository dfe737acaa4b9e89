// One source's bytes into its 64 KiB bank, whatever the source's format: the
// reader of a record format hands each record's address, bytes and line
// here, and the raw loader its bytes from address 0. The bank's rules live
// here once: one 64 KiB window, nothing past the bank, the byte at 0xFFFF
// never taken, what a gap below the loaded count holds, and which addresses
// were written again, noted as the records come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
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
  // 0xFFFF (kLastAddressNotPacked), addresses written again (kWrittenAgain).
  void AddNotes(std::vector<SourceNote>& notes) const;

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
  // The runs in order of their records, for the first address written again;
  // no longer kept once it is found.
  void KeepRun(std::uint32_t offset, std::uint32_t count, long line);
  long LineThatWrote(std::uint32_t address) const;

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
  std::vector<Run> runs_;
  std::optional<WrittenAgain> writtenAgain_;
};

}  // namespace krm
