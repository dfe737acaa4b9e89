#include "vlc/Vlcunit.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/StreamCases.h"
#include "tests/TestSupport.h"
#include "vlc/NibbleCode.h"

namespace krm {
namespace {

using test::Bytes;

using test::Encode;
using test::StreamCase;

class CodeStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(CodeStream, EncodesToExactBytes) {
  EXPECT_EQ(Encode(GetParam().in), GetParam().stream);
  EXPECT_EQ(test::ReferenceEncode(GetParam().in), GetParam().stream);
}

INSTANTIATE_TEST_SUITE_P(Table, CodeStream, ::testing::ValuesIn(test::StreamCases()));

TEST(CodeStream, WholeImageOfOneValue) {
  struct Case {
    std::uint8_t fill;
    std::size_t length;
    Bytes period;
  };
  for (const Case& c : {Case{0xFF, 98304, {0x6D, 0xB6, 0xDB}}, Case{0x00, 32768, {0xFF}},
                        Case{0x33, 262144, {0x08, 0x08}}}) {
    SCOPED_TRACE(int{c.fill});
    const Bytes out = Encode(Bytes(131072, c.fill));
    ASSERT_EQ(out.size(), c.length);
    for (std::size_t i = 0; i < out.size(); ++i) {
      ASSERT_EQ(out[i], c.period[i % c.period.size()]) << "at " << i;
    }
  }
}

Bytes EncodeStepByStep(const Bytes& in) {
  Bytes out;
  test::CompressLiteral(in.data(), in.size(), out);
  return out;
}

TEST(CodeStream, MatchesReferenceOnRandomData) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const Bytes in = test::RandomBytes(seed * 997, seed);
    ASSERT_EQ(Encode(in), test::ReferenceEncode(in)) << "seed " << seed;
  }
}

// The table-driven encoder against the step-by-step encoder. The
// lengths 0 to 40 cover every remainder after the groups of four and every
// pending-bit count at the end; the large sizes span several output blocks,
// and the skewed inputs reach the shortest groups (mostly 0x00) and the
// longest, 64 bits, both on a byte boundary (only 16-bit bytes) and behind
// pending bits (a 4-bit byte now and then), where a group and the pending
// bits no longer fit one word.
TEST(CodeStream, MatchesTheStepByStepEncoderOnRandomData) {
  std::vector<Bytes> inputs;
  for (std::uint32_t n = 0; n <= 40; ++n) inputs.push_back(test::RandomBytes(n, n + 100));
  for (const std::size_t n : {4095u, 4096u, 8193u, 65537u, 131072u}) {
    inputs.push_back(test::RandomBytes(n, static_cast<std::uint32_t>(n)));
  }
  const Bytes longCodes = {0x33, 0x35, 0x56, 0xAB, 0xDE, 0xE6};
  Bytes zeros = test::RandomBytes(20000, 7);
  Bytes longOnly = test::RandomBytes(20000, 8);
  Bytes longMixed = test::RandomBytes(20000, 9);
  for (std::size_t i = 0; i < zeros.size(); ++i) {
    zeros[i] = zeros[i] < 230 ? 0x00 : zeros[i];
    longOnly[i] = longCodes[longOnly[i] % 6];
    longMixed[i] = longMixed[i] < 16 ? 0x0F : longCodes[longMixed[i] % 6];
  }
  inputs.insert(inputs.end(), {zeros, longOnly, longMixed});
  for (const Bytes& in : inputs) {
    ASSERT_EQ(Encode(in), EncodeStepByStep(in)) << in.size() << " bytes";
  }
}

TEST(CodeStream, StepByStepEncoderMatchesTheReference) {
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const Bytes in = test::RandomBytes(5000 + seed, seed);
    ASSERT_EQ(EncodeStepByStep(in), test::ReferenceEncode(in)) << "seed " << seed;
  }
}

TEST(TVLCCCompressTest, SecondCompressAppendsAnotherWholeStream) {
  TVLCCCompress c;
  c.AddByte(0x12);
  c.AddByte(0x34);
  c.Compress();
  c.Compress();
  EXPECT_EQ(c.Output(), (Bytes{0x44, 0x10, 0x18, 0x44, 0x10, 0x18}));
  EXPECT_EQ(c.Input(), (Bytes{0x12, 0x34}));
}

TEST(TVLCCCompressTest, AddBytesAppendsLikeAddByteForEach) {
  const Bytes more = test::RandomBytes(300, 5);
  TVLCCCompress bulk;
  bulk.AddByte(0x12);
  bulk.AddBytes(more.data(), more.size());
  bulk.AddBytes(more.data(), 0);
  TVLCCCompress single;
  single.AddByte(0x12);
  for (const auto b : more) single.AddByte(b);
  EXPECT_EQ(bulk.Input(), single.Input());
  bulk.Compress();
  single.Compress();
  EXPECT_EQ(bulk.Output(), single.Output());
}

TEST(TVLCCCompressTest, WriteToWritesTheOutputOnceAndReportsFailure) {
  struct Sink {
    bool ok = true;
    int calls = 0;
    Bytes got;
    bool Write(const void* data, std::size_t n) {
      ++calls;
      const auto* p = static_cast<const std::uint8_t*>(data);
      got.insert(got.end(), p, p + n);
      return ok;
    }
  };
  TVLCCCompress c;
  Sink empty;
  EXPECT_TRUE(c.WriteTo(empty));
  EXPECT_EQ(empty.calls, 0);  // nothing before Compress

  c.AddByte(0x12);
  c.Compress();
  Sink sink;
  EXPECT_TRUE(c.WriteTo(sink));
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.got, (Bytes{0x44}));
  Sink failing;
  failing.ok = false;
  EXPECT_FALSE(c.WriteTo(failing));
}

// CompressTo writes the stream that Compress makes, after the bytes the block
// holds already, in blocks that are full but for the few bytes a group may
// need, whatever the block's size: at the least (16 bytes, where only the
// end's bytes fit after a full group), sizes that are no multiple of a
// group's 8 bytes, and a prefix that leaves less than a group's room.
TEST(TVLCCCompressTest, CompressToWritesTheStreamBlockByBlock) {
  struct Sink {
    std::vector<Bytes> writes;
    bool Write(const void* data, std::size_t n) {
      const auto* p = static_cast<const std::uint8_t*>(data);
      writes.emplace_back(p, p + n);
      return true;
    }
  };
  const Bytes longCodes = test::RandomBytes(3001, 11);
  Bytes skewed = longCodes;
  for (auto& b : skewed) b = b < 128 ? 0x33 : 0xDE;  // 16 bits each: 8 bytes a group
  std::vector<Bytes> inputs = {skewed, test::RandomBytes(8193, 12), Bytes(5000, 0xFF)};
  for (std::uint32_t n = 0; n <= 12; ++n) inputs.push_back(test::RandomBytes(n, n + 200));
  for (const std::size_t size : {16u, 17u, 23u, 64u, 300u, 4096u}) {
    for (const std::size_t used : {std::size_t{0}, std::size_t{5}, size - 7, size}) {
      for (const Bytes& in : inputs) {
        SCOPED_TRACE("block " + std::to_string(size) + ", " + std::to_string(used) +
                     " bytes in it, " + std::to_string(in.size()) + " bytes in");
        Bytes block(size, 0xA5);
        for (std::size_t i = 0; i < used; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
        const Bytes prefix(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(used));
        Sink sink;
        ASSERT_TRUE(TVLCCCompress::CompressTo(in.data(), in.size(), block, used, sink));
        Bytes written;
        for (std::size_t w = 0; w < sink.writes.size(); ++w) {
          EXPECT_FALSE(sink.writes[w].empty());
          EXPECT_LE(sink.writes[w].size(), size);
          // Every write but the last hands on a block with no room for a group.
          if (w + 1 < sink.writes.size()) {
            EXPECT_GT(sink.writes[w].size() + 16, size);
          }
          written.insert(written.end(), sink.writes[w].begin(), sink.writes[w].end());
        }
        Bytes want = prefix;
        const Bytes stream = test::Encode(in);
        want.insert(want.end(), stream.begin(), stream.end());
        ASSERT_EQ(written, want);
      }
    }
  }
}

TEST(TVLCCCompressTest, CompressToStopsAtTheFirstFailingWrite) {
  struct Sink {
    int left;  // writes that succeed
    int calls = 0;
    bool Write(const void*, std::size_t) { return ++calls <= left; }
  };
  const Bytes in = test::RandomBytes(1000, 3);
  std::array<std::uint8_t, 64> block{};
  for (const int left : {0, 1, 5}) {
    Sink sink{left};
    EXPECT_FALSE(TVLCCCompress::CompressTo(in.data(), in.size(), block, 0, sink));
    EXPECT_EQ(sink.calls, left + 1);
  }
  Sink none{0};
  EXPECT_TRUE(TVLCCCompress::CompressTo(in.data(), 0, block, 0, none));
  EXPECT_EQ(none.calls, 0);  // an empty stream after an empty block: nothing to write
}

TEST(TVLCCCompressTest, ClearEmptiesBothBuffers) {
  TVLCCCompress c;
  c.AddByte(1);
  c.Compress();
  c.Clear();
  EXPECT_TRUE(c.Input().empty());
  EXPECT_TRUE(c.Output().empty());
}

TEST(NibbleCodeTable, LookupLeavesOutValuesForAValueWithNoEntry) {
  std::uint8_t code = 0x55;
  std::int32_t length = 77;
  TVLCCCompress::LookupCode(16, code, length);
  EXPECT_EQ(code, 0x55);
  EXPECT_EQ(length, 77);
  TVLCCCompress::LookupCode(0x6, code, length);
  EXPECT_EQ(code, 0x05);
  EXPECT_EQ(length, 8);
}

TEST(NibbleCodeTable, IsAPrefixCodeOverEveryNibbleWithFiveDeadPatterns) {
  bool seen[16] = {};
  int kraftNumerator = 0;  // in 256ths
  for (std::size_t i = 0; i < 16; ++i) {
    ASSERT_LT(kNibbleValues[i], 16);
    EXPECT_FALSE(seen[kNibbleValues[i]]);
    seen[kNibbleValues[i]] = true;
    ASSERT_GE(kCodeLengths[i], 1);
    ASSERT_LE(kCodeLengths[i], kMaxCodeLength);
    EXPECT_LT(kCodeValues[i], 1 << kCodeLengths[i]);
    EXPECT_NE(kCodeValues[i], 0);  // every code holds a 1 bit
    kraftNumerator += 256 >> kCodeLengths[i];
  }
  EXPECT_EQ(kraftNumerator, 251);
  // Which 8-bit patterns begin with no code: exactly 0x00 to 0x04.
  std::vector<int> dead;
  for (int pattern = 0; pattern < 256; ++pattern) {
    int matches = 0;
    for (std::size_t i = 0; i < 16; ++i) {
      if ((pattern >> (8 - kCodeLengths[i])) == kCodeValues[i]) ++matches;
    }
    EXPECT_LE(matches, 1) << "pattern " << pattern;  // prefix-free
    if (matches == 0) dead.push_back(pattern);
  }
  EXPECT_EQ(dead, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace krm
