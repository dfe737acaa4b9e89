#include "hex/BankWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace krm {

namespace {

// A record that cannot be placed, made apart from the records' path, which it
// would only slow down.
[[gnu::cold, gnu::noinline]] bool PastTheBank(RecordFault& fault, std::uint32_t offset,
                                              std::uint32_t count) {
  fault =
      PlacementFault{.kind = PlacementFault::Kind::kPastTheBank, .offset = offset, .count = count};
  return false;
}

[[gnu::cold, gnu::noinline]] bool OtherWindow(RecordFault& fault, std::uint32_t window,
                                              std::uint32_t first, long firstLine) {
  fault = PlacementFault{.kind = PlacementFault::Kind::kOtherWindow,
                         .window = window,
                         .firstWindow = first,
                         .firstLine = firstLine};
  return false;
}

// Marks the addresses [from, to) as written, a bit each, and returns how
// many of them were written already; firstAgain: the lowest of those, when
// there are any. Any range; MarkWritten takes the usual one.
[[gnu::noinline]] std::uint32_t MarkWords(std::uint64_t* bits, std::uint32_t from, std::uint32_t to,
                                          std::uint32_t& firstAgain) {
  std::uint32_t again = 0;
  const std::uint32_t lastWord = (to - 1) >> 6;
  for (std::uint32_t w = from >> 6; w <= lastWord; ++w) {
    std::uint64_t mask = ~std::uint64_t{0};
    if (w == from >> 6) mask &= ~std::uint64_t{0} << (from & 63);
    if (w == lastWord) mask &= ~std::uint64_t{0} >> (63 - ((to - 1) & 63));
    if (const std::uint64_t hit = bits[w] & mask) {
      if (again == 0) firstAgain = (w << 6) + static_cast<std::uint32_t>(std::countr_zero(hit));
      again += static_cast<std::uint32_t>(std::popcount(hit));
    }
    bits[w] |= mask;
  }
  return again;
}

// The same, quick for what records of up to 64 bytes at their own alignment
// (objcopy's 16, srec_cat's 32) ask for: one word, none written already.
inline std::uint32_t MarkWritten(std::uint64_t* bits, std::uint32_t from, std::uint32_t to,
                                 std::uint32_t& firstAgain) {
  const std::uint32_t word = from >> 6;
  if (word == (to - 1) >> 6) {
    const std::uint64_t mask =
        (~std::uint64_t{0} << (from & 63)) & (~std::uint64_t{0} >> (63 - ((to - 1) & 63)));
    if ((bits[word] & mask) == 0) [[likely]] {
      bits[word] |= mask;
      return 0;
    }
  }
  return MarkWords(bits, from, to, firstAgain);
}

}  // namespace

BankWriter::BankWriter(std::uint8_t* bank, Gaps gaps) : bank_(bank), gaps_(gaps), fill_(bank[0]) {}

bool BankWriter::Place(std::uint32_t window, std::uint32_t offset, const std::uint8_t* data,
                       std::uint32_t count, long line, RecordFault& fault) {
  // The byte at 0xFFFF is dropped as a raw source's 65,536th is; anything
  // beyond the bank is a fault.
  const std::uint32_t end = offset + count;
  if (count > 0 && end > std::uint32_t{KRMR_BANK_SIZE}) return PastTheBank(fault, offset, count);
  if (!placed_) {
    placed_ = true;
    window_ = window;
    windowLine_ = line;
  } else if (window != window_) {
    return OtherWindow(fault, window, window_, windowLine_);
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
    std::uint32_t firstAgain = 0;
    if (const std::uint32_t again = MarkWritten(written_.data(), offset, stored, firstAgain))
        [[unlikely]] {
      if (!writtenAgain_) {
        writtenAgain_ = WrittenAgain{.line = line,
                                     .first = window_ + offset,
                                     .last = window_ + end - 1,
                                     .firstLine = LineThatWrote(firstAgain)};
        runs_ = {};
      }
      writtenAgain_->bytes += again;
    } else if (!writtenAgain_) {
      KeepRun(offset, count, line);
    }
  }
  if (end == KRMR_BANK_SIZE) {  // the last byte is 0xFFFF's
    if (!lastAddress_) lastAddress_ = LastAddress{.line = line};
    lastAddress_->byte = data[count - 1];
  }
  return true;
}

void BankWriter::KeepRun(std::uint32_t offset, std::uint32_t count, long line) {
  if (!runs_.empty()) {
    Run& run = runs_.back();
    if (offset == run.end && count == run.size &&
        line == run.line + static_cast<long>(run.records)) {
      run.end += count;
      ++run.records;
      return;
    }
  }
  // A record cut at 0xFFFF ends its run early; nothing can follow it there.
  runs_.push_back(Run{.from = offset,
                      .end = std::min(offset + count, std::uint32_t{KRMR_MAX_LOAD}),
                      .size = count,
                      .records = 1,
                      .line = line});
}

long BankWriter::LineThatWrote(std::uint32_t address) const {
  // Until an address is written again, no two records share one: one run
  // holds it.
  for (const Run& run : runs_) {
    if (run.from <= address && address < run.end) {
      return run.line + static_cast<long>((address - run.from) / run.size);
    }
  }
  return 0;  // not reached: every address written lies in a run
}

void BankWriter::Undo() const {
  std::memset(bank_, fill_, static_cast<std::size_t>(loaded_));
}

void BankWriter::AddNotes(std::vector<SourceNote>& notes) const {
  if (lastAddress_) {
    notes.push_back(SourceNote{.kind = SourceNote::Kind::kLastAddressNotPacked,
                               .line = lastAddress_->line,
                               .lastByte = lastAddress_->byte});
  }
  if (writtenAgain_) {
    notes.push_back(SourceNote{.kind = SourceNote::Kind::kWrittenAgain,
                               .size = writtenAgain_->bytes,
                               .line = writtenAgain_->line,
                               .firstLine = writtenAgain_->firstLine,
                               .first = writtenAgain_->first,
                               .last = writtenAgain_->last});
  }
}

}  // namespace krm
