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
  return false;
}

[[gnu::cold]] bool OtherWindow(RecordFault& fault, std::uint32_t window, std::uint32_t first,
                               long firstLine) {
  fault = PlacementFault{.kind = PlacementFault::Kind::kOtherWindow,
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

}  // namespace

BankWriter::BankWriter(std::uint8_t* bank, Gaps gaps) : bank_(bank), gaps_(gaps), fill_(bank[0]) {}

[[gnu::cold]] bool BankWriter::Refuse(std::uint32_t window, std::uint32_t offset,
                                      std::uint32_t count, RecordFault& fault) const {
  if (count > 0 && offset + count > std::uint32_t{KRMR_BANK_SIZE}) {
    return PastTheBank(fault, offset, count);
  }
  return OtherWindow(fault, window, window_, windowLine_);
}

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
  if (!lastAddress_) lastAddress_ = LastAddress{.line = line};
  lastAddress_->byte = byte;
}

long BankWriter::LineThatWrote(std::uint32_t address) const {
  // Until an address is written again, no two records share one: one run
  // holds it.
  const auto lineIn = [address](const Run& run) {
    return run.line + static_cast<long>((address - run.from) / run.size);
  };
  if (run_.records > 0 && run_.from <= address && address < run_.end) return lineIn(run_);
  for (const Run& run : runs_) {
    if (run.from <= address && address < run.end) return lineIn(run);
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
