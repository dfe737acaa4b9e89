// The bank's rules, whatever the source: records placed one after another
// into a bank of 0xFF (its last byte 0x11, which nothing may write).
#include "hex/BankWriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "tests/Failures.h"
#include "tests/TestSupport.h"

namespace krm {
namespace {

using test::Bytes;
using Gaps = BankWriter::Gaps;
using Kind = PlacementFault::Kind;

struct Placement {
  std::uint32_t window = 0;
  std::uint32_t offset = 0;
  Bytes data;
  long line = 0;
};

struct PlacementCase {
  const char* name;
  Gaps gaps;
  std::vector<Placement> records;
  // What the writer must give once every record is placed, or once the one
  // at failsAt is refused.
  std::int32_t loaded;
  std::vector<std::pair<std::size_t, Bytes>> written;  // the bytes placed, where they stand
  int failsAt = -1;
  PlacementFault fault = {};
  std::optional<BankWriter::LastAddress> last = std::nullopt;
  std::optional<BankWriter::WrittenAgain> again = std::nullopt;
};

Bytes Repeated(std::size_t n, std::uint8_t value) {
  return Bytes(n, value);
}

const std::vector<PlacementCase>& PlacementCases() {
  static const std::vector<PlacementCase> cases = {
      {"records end to end", Gaps::kZero, {{0, 0, {1, 2}, 1}, {0, 2, {3}, 2}}, 3, {{0, {1, 2, 3}}}},
      {"gaps are 00 when the reader asks for it",
       Gaps::kZero,
       {{0, 4, {1}, 1}, {0, 8, {2}, 2}},
       9,
       {{0, {0, 0, 0, 0, 1, 0, 0, 0, 2}}}},
      {"gaps keep the bank's value otherwise",
       Gaps::kKept,
       {{0, 4, {1}, 1}, {0, 8, {2}, 2}},
       9,
       {{4, {1}}, {8, {2}}}},
      {"a record below the count fills no gap",
       Gaps::kZero,
       {{0, 8, {2}, 1}, {0, 2, {1}, 2}},
       9,
       {{0, {0, 0, 1, 0, 0, 0, 0, 0, 2}}}},
      {"a record of no bytes raises the count",
       Gaps::kZero,
       {{0, 0, {1}, 1}, {0, 0x1000, {}, 2}},
       0x1000,
       {{0, {1}}, {1, Bytes(0xFFF, 0)}}},
      {"a record of no bytes below the count changes nothing",
       Gaps::kKept,
       {{0, 0, {1, 2, 3}, 1}, {0, 1, {}, 2}},
       3,
       {{0, {1, 2, 3}}}},
      {"the window is the first record's, added to the addresses",
       Gaps::kZero,
       {{0x08000000, 0, {1}, 3}, {0x08000000, 0, {2}, 4}},
       1,
       {{0, {2}}},
       -1,
       {},
       std::nullopt,
       BankWriter::WrittenAgain{
           .line = 4, .first = 0x08000000, .last = 0x08000000, .firstLine = 3, .bytes = 1}},
      {"another window is refused, with the first record's line",
       Gaps::kZero,
       {{0x10000, 0, {1}, 2}, {0x10000, 1, {2}, 3}, {0x20000, 2, {3}, 5}},
       2,
       {{0, {1, 2}}},
       2,
       PlacementFault{.kind = Kind::kOtherWindow,
                      .offset = 2,
                      .count = 1,
                      .window = 0x20000,
                      .firstWindow = 0x10000,
                      .firstLine = 2}},
      {"another window is refused for a record of no bytes too",
       Gaps::kZero,
       {{0, 0, {1}, 1}, {0x10, 0x20, {}, 2}},
       1,
       {{0, {1}}},
       1,
       PlacementFault{.kind = Kind::kOtherWindow,
                      .offset = 0x20,
                      .window = 0x10,
                      .firstWindow = 0,
                      .firstLine = 1}},
      {"past the bank is refused before another window",
       Gaps::kZero,
       {{0, 0, {1}, 1}, {0x10000, 0xFFFE, {1, 2, 3}, 2}},
       1,
       {{0, {1}}},
       1,
       PlacementFault{.kind = Kind::kPastTheBank, .offset = 0xFFFE, .count = 3}},
      {"past the bank from 0xFFFF",
       Gaps::kKept,
       {{0, 0xFFFF, {1, 2}, 7}},
       0,
       {},
       0,
       PlacementFault{.kind = Kind::kPastTheBank, .offset = 0xFFFF, .count = 2}},
      {"the byte at 0xFFFF is not taken: the first line, the last byte",
       Gaps::kZero,
       {{0, 0xFFFE, {1, 2}, 1}, {0, 0xFFFF, {3}, 2}, {0, 0xFFF0, Repeated(16, 4), 3}},
       0xFFFF,
       {{0, Bytes(0xFFF0, 0)}, {0xFFF0, Repeated(15, 4)}},
       -1,
       {},
       BankWriter::LastAddress{.line = 1, .byte = 4},
       // 0xFFFE written again; 0xFFFF, which the bank does not take, not counted
       BankWriter::WrittenAgain{
           .line = 3, .first = 0xFFF0, .last = 0xFFFF, .firstLine = 1, .bytes = 1}},
      {"a whole bank from address 0, as a raw source gives it",
       Gaps::kKept,
       {{0, 0, Repeated(0x10000, 0x5A), 0}},
       0xFFFF,
       {{0, Repeated(0xFFFF, 0x5A)}},
       -1,
       {},
       BankWriter::LastAddress{.line = 0, .byte = 0x5A}},
      // Written again: the first such record named, with the line that wrote
      // its first such address first, found among records that follow each
      // other in the file and in the bank.
      {"the line inside a run of records of one size",
       Gaps::kZero,
       {{0, 0, Repeated(16, 1), 1},
        {0, 16, Repeated(16, 2), 2},
        {0, 32, Repeated(16, 3), 3},
        {0, 48, Repeated(16, 4), 4},
        {0, 40, Repeated(4, 9), 6},
        {0, 0, Repeated(2, 8), 7}},
       64,
       {{0, {8, 8}},
        {2, Repeated(14, 1)},
        {16, Repeated(16, 2)},
        {32, Repeated(8, 3)},
        {40, Repeated(4, 9)},
        {44, Repeated(4, 3)},
        {48, Repeated(16, 4)}},
       -1,
       {},
       std::nullopt,
       BankWriter::WrittenAgain{.line = 6, .first = 40, .last = 43, .firstLine = 3, .bytes = 6}},
      {"a line skipped starts a new run",
       Gaps::kZero,
       {{0, 0, Repeated(16, 1), 1},
        {0, 16, Repeated(16, 2), 2},
        {0, 32, Repeated(16, 3), 4},
        {0, 48, Repeated(16, 4), 5},
        {0, 50, {9}, 6}},
       64,
       {{0, Repeated(16, 1)},
        {16, Repeated(16, 2)},
        {32, Repeated(16, 3)},
        {48, {4, 4, 9}},
        {51, Repeated(13, 4)}},
       -1,
       {},
       std::nullopt,
       BankWriter::WrittenAgain{.line = 6, .first = 50, .last = 50, .firstLine = 5, .bytes = 1}},
      {"another size starts a new run",
       Gaps::kZero,
       {{0, 0, Repeated(16, 1), 1},
        {0, 16, Repeated(8, 2), 2},
        {0, 24, Repeated(8, 3), 3},
        {0, 30, {9, 9, 9}, 4}},
       33,
       {{0, Repeated(16, 1)}, {16, Repeated(8, 2)}, {24, Repeated(6, 3)}, {30, {9, 9, 9}}},
       -1,
       {},
       std::nullopt,
       BankWriter::WrittenAgain{.line = 4, .first = 30, .last = 32, .firstLine = 3, .bytes = 2}},
      {"the record before ends where the address written again is",
       Gaps::kKept,
       {{0, 0x20, {1, 1}, 1}, {0, 0x10, Repeated(16, 2), 2}, {0, 0x20, {3}, 3}},
       0x22,
       {{0x10, Repeated(16, 2)}, {0x20, {3, 1}}},
       -1,
       {},
       std::nullopt,
       BankWriter::WrittenAgain{
           .line = 3, .first = 0x20, .last = 0x20, .firstLine = 1, .bytes = 1}},
      {"records out of order",
       Gaps::kZero,
       {{0, 0x20, {1, 1}, 1}, {0, 0, {2, 2}, 2}, {0, 0x10, {3, 3}, 3}, {0, 0x21, {4}, 4}},
       0x22,
       {{0, {2, 2}}, {2, Bytes(14, 0)}, {0x10, {3, 3}}, {0x12, Bytes(14, 0)}, {0x20, {1, 4}}},
       -1,
       {},
       std::nullopt,
       BankWriter::WrittenAgain{
           .line = 4, .first = 0x21, .last = 0x21, .firstLine = 1, .bytes = 1}},
  };
  return cases;
}

void ExpectFault(const RecordFault& fault, const PlacementFault& want) {
  ASSERT_TRUE(std::holds_alternative<PlacementFault>(fault));
  const PlacementFault& got = std::get<PlacementFault>(fault);
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.offset, want.offset);
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.window, want.window);
  EXPECT_EQ(got.firstWindow, want.firstWindow);
  EXPECT_EQ(got.firstLine, want.firstLine);
}

TEST(BankWriter, PlacementTable) {
  Bytes before(KRMR_BANK_SIZE, 0xFF);
  before.back() = 0x11;
  test::FailureLimit limit;
  for (const PlacementCase& c : PlacementCases()) {
    if (limit.Reached()) break;
    SCOPED_TRACE(c.name);
    Bytes bank = before;
    BankWriter writer(bank.data(), c.gaps);
    int refused = -1;
    RecordFault fault;
    for (std::size_t i = 0; i < c.records.size(); ++i) {
      const Placement& r = c.records[i];
      if (!writer.Place(r.window, r.offset, r.data.data(),
                        static_cast<std::uint32_t>(r.data.size()), r.line, fault)) {
        refused = static_cast<int>(i);
        break;
      }
    }
    EXPECT_EQ(refused, c.failsAt);
    if (c.failsAt >= 0) ExpectFault(fault, c.fault);
    EXPECT_EQ(writer.LoadedCount(), c.loaded);
    Bytes want = before;
    for (const auto& [at, bytes] : c.written) {
      std::copy(bytes.begin(), bytes.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
    }
    EXPECT_TRUE(test::SameBytes(bank, want));

    EXPECT_EQ(writer.LastAddressData().has_value(), c.last.has_value());
    if (c.last && writer.LastAddressData()) {
      EXPECT_EQ(writer.LastAddressData()->line, c.last->line);
      EXPECT_EQ(writer.LastAddressData()->byte, c.last->byte);
    }
    EXPECT_EQ(writer.WrittenAgainData().has_value(), c.again.has_value());
    if (c.again && writer.WrittenAgainData()) {
      const BankWriter::WrittenAgain& got = *writer.WrittenAgainData();
      EXPECT_EQ(got.line, c.again->line);
      EXPECT_EQ(got.first, c.again->first);
      EXPECT_EQ(got.last, c.again->last);
      EXPECT_EQ(got.firstLine, c.again->firstLine);
      EXPECT_EQ(got.bytes, c.again->bytes);
    }

    // A source that fails leaves its bank as it was.
    writer.Undo();
    EXPECT_TRUE(test::SameBytes(bank, before));
  }
}

// Records in the thousands, each written once, then one that writes a
// record's address again: its line is found among them however they were
// laid out.
TEST(BankWriter, WrittenAgainNamesTheLineAmongThousands) {
  struct Layout {
    const char* name;
    std::uint32_t size;
    long lineStep;  // 1: line after line; 2: a line between records
    bool descending;
  };
  for (const Layout& l : {Layout{"16 a line, line after line", 16, 1, false},
                          Layout{"16 a line, a line between", 16, 2, false},
                          Layout{"7 a line, from the top down", 7, 1, true}}) {
    SCOPED_TRACE(l.name);
    Bytes bank(KRMR_BANK_SIZE, 0xFF);
    BankWriter writer(bank.data(), Gaps::kZero);
    RecordFault fault;
    const std::uint32_t records = 0xFF00 / l.size;
    const Bytes data(l.size, 0x42);
    for (std::uint32_t i = 0; i < records; ++i) {
      const std::uint32_t slot = l.descending ? records - 1 - i : i;
      ASSERT_TRUE(writer.Place(0, slot * l.size, data.data(), l.size,
                               1 + static_cast<long>(i) * l.lineStep, fault));
    }
    // The slot 1234 holds, written again from its third byte.
    const std::uint32_t slot = 1234;
    const long lineOfSlot =
        1 + static_cast<long>(l.descending ? records - 1 - slot : slot) * l.lineStep;
    const long again = 1 + static_cast<long>(records) * l.lineStep;
    ASSERT_TRUE(writer.Place(0, slot * l.size + 2, data.data(), 1, again, fault));
    ASSERT_TRUE(writer.WrittenAgainData().has_value());
    EXPECT_EQ(writer.WrittenAgainData()->line, again);
    EXPECT_EQ(writer.WrittenAgainData()->firstLine, lineOfSlot);
    EXPECT_EQ(writer.WrittenAgainData()->bytes, 1);
  }
}

}  // namespace
}  // namespace krm
