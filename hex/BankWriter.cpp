/*
 * Puts the data of records into one bank and keeps enough state to explain the outcome. written_
 * holds a bit per address, which tells fresh addresses from those written again; runs of equally
 * long records on successive lines let the line of an address be worked out instead of stored.
 * PlaceAt cuts data at window borders and hands each piece to Place; a refusal fills a fault and
 * returns false. AddNotes, BlockGiven and WrittenRange report on the records placed so far.
 * WindowSpan works apart from the bank: it gathers the addresses used in each 64 KiB window, for
 * the span of a placement fault.
 */
#include "hex/BankWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace krm {

namespace {

// A record that cannot be placed, made apart from the records' path, which it
// would only slow down.
[[gnu::cold]] bool PastTheBank(RecordFault& fault, std::uint32_t offset, std::uint32_t count) {
  fault =
      PlacementFault{.kind = PlacementFault::Kind::kPastTheBank, .offset = offset, .count = count};
  // Refuse passes this on, so that one return statement both fills the fault and reports the
  // failure.
  return false;
}

[[gnu::cold]] bool OtherWindow(RecordFault& fault, std::uint32_t window, std::uint32_t offset,
                               std::uint32_t count, std::uint32_t first, long firstLine) {
  fault = PlacementFault{.kind = PlacementFault::Kind::kOtherWindow,
                         .offset = offset,
                         .count = count,
                         .window = window,
                         .firstWindow = first,
                         .firstLine = firstLine};
  return false;
}

// Marks the addresses [from, to) as written, a bit each, and returns how
// many of them were written already; firstAgain: the lowest of those, when
// there are any.
std::uint32_t MarkWords(std::uint64_t* bits, std::uint32_t from, std::uint32_t to,
                        std::uint32_t& firstAgain) {
  std::uint32_t again = 0;
  // Needs from < to: with to at 0 the subtraction would wrap and the loop run far past the bits.
  const std::uint32_t lastWord = (to - 1) >> 6;
  for (std::uint32_t w = from >> 6; w <= lastWord; ++w) {
    // Only the first and the last word are trimmed. For [60, 70) word 0 keeps bits 60 to 63, and
    // word 1 keeps bits 0 to 5, as 69 & 63 is 5 and the shift is 58.
    std::uint64_t mask = ~std::uint64_t{0};
    if (w == from >> 6) mask &= ~std::uint64_t{0} << (from & 63);
    if (w == lastWord) mask &= ~std::uint64_t{0} >> (63 - ((to - 1) & 63));
    if (const std::uint64_t hit = bits[w] & mask) {
      // Words go upwards, so the first hit holds the lowest address written again.
      if (again == 0) firstAgain = (w << 6) + static_cast<std::uint32_t>(std::countr_zero(hit));
      again += static_cast<std::uint32_t>(std::popcount(hit));
    }
    bits[w] |= mask;
  }
  return again;
}

}  // namespace

// Takes the fill value from the bank's first byte, so the bank must be filled before the writer is
// made, and with one value throughout for Undo to restore it.
BankWriter::BankWriter(std::uint8_t* bank, Gaps gaps) : bank_(bank), gaps_(gaps), fill_(bank[0]) {}

[[gnu::cold]] bool BankWriter::Refuse(std::uint32_t window, std::uint32_t offset,
                                      std::uint32_t count, RecordFault& fault) const {
  // A record without data reaches past nothing, whatever its offset, so only its window can be at
  // fault.
  if (count > 0 && offset + count > std::uint32_t{KRMR_BANK_SIZE}) {
    return PastTheBank(fault, offset, count);
  }
  return OtherWindow(fault, window, offset, count, window_, windowLine_);
}

// Returns whether an address in [from, to) was written before. Only the first such record sets the
// note's lines and its range, which is the whole record up to end and not just the shared
// addresses; later ones only add to the byte count.
[[gnu::noinline]] bool BankWriter::MarkRange(std::uint32_t from, std::uint32_t to,
                                             std::uint32_t end, long line) {
  std::uint32_t firstAgain = 0;
  const std::uint32_t again = MarkWords(written_.data(), from, to, firstAgain);
  if (again == 0) return false;
  if (!writtenAgain_) {
    writtenAgain_ = WrittenAgain{.line = line,
                                 .first = window_ + from,
                                 .last = window_ + end - 1,
                                 .firstLine = LineThatWrote(firstAgain)};
    // The runs serve only the line lookup just made, which happens once, so they are dropped after
    // it and not before.
    runs_ = {};
    run_ = {};
  }
  writtenAgain_->bytes += again;
  return true;
}

void BankWriter::StartRun(std::uint32_t offset, std::uint32_t count, long line) {
  if (run_.records > 0) runs_.push_back(run_);
  // A record cut at 0xFFFF ends its run early; nothing can follow it there.
  run_ = Run{.from = offset,
             .end = std::min(offset + count, std::uint32_t{KRMR_MAX_LOAD}),
             .size = count,
             .records = 1,
             .line = line};
}

void BankWriter::NoteLastAddress(std::uint8_t byte, long line) {
  // The line stays that of the first record to give this byte, while the value is that of the
  // latest.
  if (!lastAddress_) lastAddress_ = LastAddress{.line = line};
  lastAddress_->byte = byte;
}

long BankWriter::LineThatWrote(std::uint32_t address) const {
  // Until an address is written again, no two records share one: one run
  // holds it.
  const auto lineIn = [address](const Run& run) {
    return run.line + static_cast<long>((address - run.from) / run.size);
  };
  // The current run is not in runs_ until the next one starts, so it is looked at separately.
  if (run_.records > 0 && run_.from <= address && address < run_.end) return lineIn(run_);
  for (const Run& run : runs_) {
    if (run.from <= address && address < run.end) return lineIn(run);
  }
  return 0;  // not reached: every address written lies in a run
}

void BankWriter::Undo() const {
  // Covers the loaded count and not just the written addresses, so filled gaps are reset too.
  std::memset(bank_, fill_, static_cast<std::size_t>(loaded_));
}

bool BankWriter::PlaceAt(std::uint32_t address, const std::uint8_t* data, std::uint32_t count,
                         long line, RecordFault& fault) {
  std::uint32_t done = 0;
  // Runs at least once, so that a record without data still goes through Place. 16 bytes at
  // 0x1FFF8 become 8 at offset 0xFFF8 of window 0x10000 and 8 at offset 0 of window 0x20000.
  do {
    const std::uint32_t window = (address + done) & ~std::uint32_t{0xFFFF};
    const std::uint32_t offset = (address + done) & 0xFFFF;
    // A piece ends at its window's end, but for the last window of all, whose
    // record then reaches past its bank.
    const std::uint32_t room = KRMR_BANK_SIZE - offset;
    // Cutting in the last window would wrap the 32-bit address round to 0.
    const std::uint32_t piece =
        window == ~std::uint32_t{0xFFFF} ? count - done : std::min(count - done, room);
    if (!Place(window, offset, data + done, piece, line, fault)) return false;
    done += piece;
  } while (done < count);
  return true;
}

void BankWriter::AddNotes(std::vector<SourceNote>& notes, RecordUnit unit) const {
  if (lastAddress_) {
    notes.push_back(SourceNote{.kind = SourceNote::Kind::kLastAddressNotPacked,
                               .line = lastAddress_->line,
                               .unit = unit,
                               .lastByte = lastAddress_->byte});
  }
  if (writtenAgain_) {
    notes.push_back(SourceNote{.kind = SourceNote::Kind::kWrittenAgain,
                               .size = writtenAgain_->bytes,
                               .line = writtenAgain_->line,
                               .firstLine = writtenAgain_->firstLine,
                               .unit = unit,
                               .first = writtenAgain_->first,
                               .last = writtenAgain_->last});
  }
  if (gaps_ == Gaps::kZero) AddZeroFilled(notes);
}

void BankWriter::AddZeroFilled(std::vector<SourceNote>& notes) const {
  // The runs of addresses below the loaded count that no record wrote, a word
  // of written_ at a time: whole words of firmware pass at once.
  const auto loaded = static_cast<std::uint32_t>(loaded_);
  std::int64_t total = 0;
  std::uint32_t runFrom = 0;
  std::uint32_t runLength = 0;
  std::uint32_t bestFrom = 0;
  std::uint32_t bestLength = 0;
  const auto endRun = [&] {
    if (runLength > bestLength) {
      bestFrom = runFrom;
      bestLength = runLength;
    }
    runLength = 0;
  };
  for (std::uint32_t base = 0; base < loaded; base += 64) {
    const std::uint32_t bits = std::min<std::uint32_t>(64, loaded - base);
    // A shift by 64 would be undefined, hence the separate case. With 70 bytes loaded the second
    // word has 6 bits inside, mask 0x3F.
    const std::uint64_t inside = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    const std::uint64_t unwritten = ~written_[base >> 6] & inside;
    if (unwritten == 0) {
      endRun();
      continue;
    }
    total += std::popcount(unwritten);
    // A run may cross words: a gap from 60 to 129 gathers 4, 64 and 2 addresses before it ends.
    // This case adds a whole word without looking at its bits.
    if (unwritten == inside) {
      if (runLength == 0) runFrom = base;
      runLength += bits;
      continue;
    }
    for (std::uint32_t i = 0; i < bits; ++i) {
      if ((unwritten >> i & 1u) == 0) {
        endRun();
      } else {
        if (runLength == 0) runFrom = base + i;
        ++runLength;
      }
    }
  }
  // Closes a run that reaches the loaded count, which no written address ends.
  endRun();
  // The threshold is held against all gaps together, while the note's range is the largest one,
  // the lowest if several are equal.
  if (total < kZeroFillNoted) return;
  notes.push_back(SourceNote{.kind = SourceNote::Kind::kZeroFilled,
                             .size = total,
                             .first = window_ + bestFrom,
                             .last = window_ + bestFrom + bestLength - 1});
}

// Bit k stands for kBlockFirst + k; the block's last address is left out. With Gaps::kZero a gap
// below the loaded count counts as given too.
std::uint16_t BankWriter::BlockGiven() const {
  std::uint16_t given = 0;
  for (std::uint32_t k = 0; k + 1 < kBlockAddresses; ++k) {
    const std::uint32_t address = kBlockFirst + k;
    const bool written = (written_[address >> 6] >> (address & 63) & 1u) != 0;
    if (address < static_cast<std::uint32_t>(loaded_) && (gaps_ == Gaps::kZero || written)) {
      given = static_cast<std::uint16_t>(given | 1u << k);
    }
  }
  return given;
}

std::optional<BankWriter::Written> BankWriter::WrittenRange() const {
  std::optional<Written> range;
  for (std::uint32_t w = 0; w < written_.size(); ++w) {
    if (written_[w] == 0) continue;
    // The highest bit set: in word 1 with bit 5 on top, 64 + 63 - 58 gives 69. Each later word
    // with a bit set replaces it.
    const auto top = (w << 6) + 63 - static_cast<std::uint32_t>(std::countl_zero(written_[w]));
    if (!range) {
      range =
          Written{.window = window_,
                  .lowest = (w << 6) + static_cast<std::uint32_t>(std::countr_zero(written_[w]))};
    }
    range->highest = top;
  }
  // Data for the last address is kept in lastAddress_, and may be all there is: the range is then
  // that one address.
  if (lastAddress_) {
    if (!range) range = Written{.window = window_, .lowest = KRMR_MAX_LOAD};
    range->highest = KRMR_MAX_LOAD;
  }
  return range;
}

// Keeps one range a window, both ends included, widened to cover all that is added; gaps within it
// do not show.
void WindowSpan::Add(std::uint32_t window, std::uint32_t first, std::uint32_t last) {
  const auto [at, added] = windows_.try_emplace(window, Range{first, last});
  if (!added) {
    at->second.first = std::min(at->second.first, first);
    at->second.last = std::max(at->second.last, last);
  }
}

bool WindowSpan::AddAt(std::uint32_t address, std::uint64_t count) {
  // Without this, a count of 0 at address 0 would wrap in the test below and be refused.
  if (count == 0) return true;
  // 16 bytes at 0xFFFFFFF0 just fit, 17 do not; nothing is added then.
  if (std::uint64_t{address} + count - 1 > 0xFFFFFFFFull) return false;
  std::uint64_t at = address;
  const std::uint64_t end = std::uint64_t{address} + count;
  while (at < end) {
    const std::uint64_t windowEnd = (at | 0xFFFF) + 1;
    const std::uint64_t last = std::min(end, windowEnd) - 1;
    Add(static_cast<std::uint32_t>(at & ~0xFFFFull), static_cast<std::uint32_t>(at & 0xFFFF),
        static_cast<std::uint32_t>(last & 0xFFFF));
    at = last + 1;
  }
  return true;
}

PlacementFault::Span WindowSpan::Of(std::uint32_t first, std::uint32_t other,
                                    long stoppedAt) const {
  PlacementFault::Span span{.stoppedAt = stoppedAt};
  span.windows = static_cast<std::uint32_t>(windows_.size());
  bool any = false;
  for (const auto& [window, range] : windows_) {
    const std::uint32_t lowest = window + range.first;
    const std::uint32_t highest = window + range.last;
    // The first window sets both ends, as a minimum taken against the initial value could stick at
    // it.
    span.lowest = any ? std::min(span.lowest, lowest) : lowest;
    span.highest = any ? std::max(span.highest, highest) : highest;
    any = true;
  }
  // These tops are offsets within their window, unlike lowest and highest, which are full
  // addresses; a window never added leaves its top as it was.
  if (const auto at = windows_.find(first); at != windows_.end()) span.firstTop = at->second.last;
  if (const auto at = windows_.find(other); at != windows_.end()) span.otherTop = at->second.last;
  return span;
}

}  // namespace krm
