// How a failing test shows its fault without burying it, for the tests on
// GoogleTest (the rest of the support does without it): byte strings told
// apart by where they first differ, and a loop over a large table of cases
// that stops after its first few failures. Part of the tests' support, in its
// namespace; a header apart because it needs GoogleTest, which the
// benchmarks and fuzz targets that link krm_testsupport do not.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace krm::test {

// Success when actual holds exactly the bytes of expected; otherwise both
// sizes, the first offset where they differ and up to 16 bytes of each from
// there. (GoogleTest's own message for two vectors shows their first 32
// elements, which the images and containers of a failing case mostly share.)
inline ::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (differ.first == actual.end() && differ.second == expected.end()) {
    return ::testing::AssertionSuccess();
  }
  const std::size_t at = static_cast<std::size_t>(differ.first - actual.begin());
  const auto from = [at](const Bytes& bytes) {
    std::string text;
    for (std::size_t i = at; i < bytes.size() && i < at + 16; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
      text += hex;
    }
    return text.empty() ? std::string(" (the end)") : text;
  };
  char offset[24];
  std::snprintf(offset, sizeof offset, "0x%zX", at);
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size()
         << " were expected, the first difference at offset " << offset
         << ":\n  actual:  " << from(actual) << "\n  expected:" << from(expected);
}

// Success when actual holds the notes of expected, in order, every field
// alike; otherwise the first note that differs, both written out.
inline ::testing::AssertionResult SameNotes(const std::vector<SourceNote>& actual,
                                            const std::vector<SourceNote>& expected) {
  const auto text = [](const SourceNote& n) {
    return "{kind " + std::to_string(static_cast<int>(n.kind)) + ", size " +
           std::to_string(n.size) + ", packed " + std::to_string(n.packed) + ", line " +
           std::to_string(n.line) + ", firstLine " + std::to_string(n.firstLine) + ", unit " +
           std::to_string(static_cast<int>(n.unit)) + ", first " + std::to_string(n.first) +
           ", last " + std::to_string(n.last) + ", raw " + std::to_string(n.raw) + ", lastByte " +
           (n.lastByte ? std::to_string(*n.lastByte) : std::string("none")) + "}";
  };
  const auto same = [](const SourceNote& a, const SourceNote& b) {
    return a.kind == b.kind && a.size == b.size && a.packed == b.packed && a.line == b.line &&
           a.firstLine == b.firstLine && a.unit == b.unit && a.first == b.first &&
           a.last == b.last && a.raw == b.raw && a.lastByte == b.lastByte;
  };
  for (std::size_t i = 0; i < actual.size() || i < expected.size(); ++i) {
    if (i < actual.size() && i < expected.size() && same(actual[i], expected[i])) continue;
    return ::testing::AssertionFailure()
           << actual.size() << " notes where " << expected.size() << " were expected; note " << i
           << ":\n  actual:   " << (i < actual.size() ? text(actual[i]) : "(none)")
           << "\n  expected: " << (i < expected.size() ? text(expected[i]) : "(none)");
  }
  return ::testing::AssertionSuccess();
}

// For a loop over many cases: once the running test has failed a few times
// since the limit was made, Reached() says so, with one failure more that
// tells that the cases after them were not tried, and the loop stops. A fault
// that fails every case shows in its first few, not under all of them.
//   test::FailureLimit limit;
//   for (const Case& c : cases) {
//     if (limit.Reached()) break;
//     ...
//   }
class FailureLimit {
 public:
  explicit FailureLimit(int most = 3) : start_(Failures()), most_(most) {}

  bool Reached() {
    const int failed = Failures() - start_;
    if (failed < most_) return false;
    if (!told_) {
      told_ = true;
      ADD_FAILURE() << "stopped after " << failed << " failures: the rest were not tried";
    }
    return true;
  }

 private:
  // The failures recorded so far in the running test.
  static int Failures() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr) return 0;
    const ::testing::TestResult& result = *test->result();
    int failed = 0;
    for (int i = 0; i < result.total_part_count(); ++i) {
      if (result.GetTestPartResult(i).failed()) ++failed;
    }
    return failed;
  }

  int start_;
  int most_;
  bool told_ = false;
};

}  // namespace krm::test
