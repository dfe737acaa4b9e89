#include "vlc/Vlcunit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

// What a stream receives: every write, in order; writes fail from the
// (failAfter + 1)-th on.
struct Sink {
  int failAfter = -1;  // -1: none fails
  std::vector<Bytes> writes = {};
  bool Write(const void* data, std::size_t n) {
    if (failAfter >= 0 && std::ssize(writes) >= failAfter) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    writes.emplace_back(p, p + n);
    return true;
  }
  Bytes All() const {
    Bytes all;
    for (const Bytes& w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }
};

TEST(TVLCCCompressTest, EachCompressAppendsTheStreamOfWhatWasFedUntilThen) {
  TVLCCCompress c;
  c.AddByte(0x12);
  c.AddByte(0x34);
  c.Compress();
  c.Compress();
  // Fed after Compress: in the next stream only, whether or not the output
  // was made in between.
  c.AddByte(0x12);
  EXPECT_EQ(test::Written(c), (Bytes{0x44, 0x10, 0x18, 0x44, 0x10, 0x18}));
  TVLCCCompress later;
  later.AddByte(0x12);
  later.Compress();
  later.AddByte(0x34);
  Sink sink;
  ASSERT_TRUE(later.WriteTo(sink));
  EXPECT_EQ(sink.All(), (Bytes{0x44}));
  later.Compress();
  EXPECT_EQ(test::Written(later), (Bytes{0x44, 0x44, 0x10, 0x18}));
}

TEST(TVLCCCompressTest, AddBytesAppendsLikeAddByteForEach) {
  const Bytes more = test::RandomBytes(300, 5);
  TVLCCCompress single;
  single.AddByte(0x12);
  test::Feed(single, more);
  single.Compress();
  struct Case {
    const char* name;
    std::function<void(TVLCCCompress&)> feed;
  };
  for (const Case& c : {
           Case{"taken over, then appended",
                [&](TVLCCCompress& t) {
                  t.AddBytes(Bytes{0x12});
                  t.AddBytes(Bytes(more));
                  t.AddBytes(Bytes());
                }},
           Case{"after a byte",
                [&](TVLCCCompress& t) {
                  t.AddByte(0x12);
                  t.AddBytes(Bytes(more));
                }},
       }) {
    SCOPED_TRACE(c.name);
    TVLCCCompress bulk;
    c.feed(bulk);
    bulk.Compress();
    EXPECT_EQ(test::Written(bulk), test::Written(single));
  }
}

// WriteTo writes the whole output: the stream that an earlier Compress asked
// for, made by the next Compress, then the stream the last one asked for, built in blocks of
// kWriteBlock bytes, each full but for the few bytes a group may need; written twice, it writes the
// same bytes twice.
TEST(TVLCCCompressTest, WriteToWritesTheOutputBlockByBlock) {
  const Bytes image = test::RandomBytes(131072, 21);
  const Bytes stream = Encode(image);
  ASSERT_GT(stream.size(), 5 * TVLCCCompress::kWriteBlock);
  const Bytes small = {0x12};
  struct Case {
    const char* name;
    std::function<void(TVLCCCompress&)> prepare;
    Bytes want;
  };
  const auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  for (const Case& c : {
           Case{"nothing compressed", [](TVLCCCompress&) {}, {}},
           Case{"an empty stream", [](TVLCCCompress& t) { t.Compress(); }, {}},
           Case{"a stream not made yet",
                [&](TVLCCCompress& t) {
                  test::Feed(t, image);
                  t.Compress();
                },
                stream},
           Case{"a stream made, then one not made",
                [&](TVLCCCompress& t) {
                  test::Feed(t, small);
                  t.Compress();
                  ASSERT_EQ(test::Written(t), (Bytes{0x44}));
                  test::Feed(t, image);
                  t.Compress();
                },
                join({0x44}, Encode(join(small, image)))},
       }) {
    SCOPED_TRACE(c.name);
    TVLCCCompress t;
    c.prepare(t);
    for (int round = 0; round < 2; ++round) {
      Sink sink;
      ASSERT_TRUE(t.WriteTo(sink));
      EXPECT_EQ(sink.All(), c.want);
      for (std::size_t w = 0; w < sink.writes.size(); ++w) {
        EXPECT_FALSE(sink.writes[w].empty());
        EXPECT_LE(sink.writes[w].size(), std::max(TVLCCCompress::kWriteBlock, std::size_t{2}));
      }
    }
  }
}

TEST(TVLCCCompressTest, WriteToStopsAtTheFirstFailingWrite) {
  TVLCCCompress t;
  test::Feed(t, test::RandomBytes(131072, 3));
  t.Compress();
  for (const int left : {0, 1, 5}) {
    Sink sink{.failAfter = left};
    EXPECT_FALSE(t.WriteTo(sink));
    EXPECT_EQ(std::ssize(sink.writes), left);
  }
  // The same with a stream made by a second Compress: its write fails, and
  // nothing follows it.
  t.Compress();
  Sink sink{.failAfter = 0};
  EXPECT_FALSE(t.WriteTo(sink));
  EXPECT_TRUE(sink.writes.empty());
}

TEST(TVLCCCompressTest, ClearForgetsTheInputAndTheOutput) {
  TVLCCCompress c;
  c.AddByte(1);
  c.Compress();
  c.Compress();
  c.Clear();
  EXPECT_TRUE(test::Written(c).empty());
  c.Compress();
  EXPECT_TRUE(test::Written(c).empty());
}

// The stream of in as StreamEncoder builds it in a block of size bytes that
// holds used bytes already (a header, say): the block's contents each time it
// is handed on, full, and at the end. Guard bytes follow the block, which no
// store may reach.
std::vector<Bytes> FillBlocks(const Bytes& in, std::size_t size, std::size_t used) {
  constexpr std::uint8_t kGuard = 0xA5;
  Bytes block(size + 16, kGuard);
  for (std::size_t i = 0; i < used; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
  StreamEncoder encoder(in.data(), in.size());
  std::vector<Bytes> blocks;
  for (;;) {
    used += encoder.Fill(block.data() + used, size - used);
    const auto end = block.begin() + static_cast<std::ptrdiff_t>(size);
    if (std::any_of(end, block.end(), [](std::uint8_t b) { return b != kGuard; })) {
      ADD_FAILURE() << "a store reached past the block, after " << blocks.size() << " blocks";
      return blocks;
    }
    if (used != 0)
      blocks.emplace_back(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(used));
    if (encoder.Done()) return blocks;
    used = 0;
  }
}

// The block-filling encoder makes the stream that Compress makes, after the
// bytes the block holds already, in blocks that are full but for the few
// bytes a group may need, whatever the block's size: at the least
// (kMinRoom, where only the end's bytes fit after a full group), sizes that
// are no multiple of a group's 8 bytes, and a prefix that leaves less than a
// group's room, or none.
TEST(StreamEncoderTest, FillsBlocksOfAnySizeFromTheLeast) {
  Bytes skewed = test::RandomBytes(3007, 11);
  for (auto& b : skewed) b = b < 128 ? 0x33 : 0xDE;  // 16 bits each: 8 bytes a group
  std::vector<Bytes> inputs = {test::RandomBytes(8193, 12), Bytes(5000, 0xFF)};
  // Codes of 16 bits: 3,001 bytes, and 3,006 and 3,007, which end in an odd
  // number of groups, then 2 or 3 bytes. In a block of the least size the
  // last group leaves 8 bytes of room, fewer than the end's stores reach:
  // the end must wait for the next block.
  for (const std::ptrdiff_t n : {3001, 3006, 3007}) {
    inputs.emplace_back(skewed.begin(), skewed.begin() + n);
  }
  for (std::uint32_t n = 0; n <= 12; ++n) inputs.push_back(test::RandomBytes(n, n + 200));
  constexpr std::size_t kLeast = StreamEncoder::kMinRoom;
  for (const std::size_t size :
       std::vector<std::size_t>{kLeast, kLeast + 1, kLeast + 7, 64, 300, 4096}) {
    for (const std::size_t used : {std::size_t{0}, std::size_t{5}, size - 7, size}) {
      for (const Bytes& in : inputs) {
        SCOPED_TRACE("block " + std::to_string(size) + ", " + std::to_string(used) +
                     " bytes in it, " + std::to_string(in.size()) + " bytes in");
        const std::vector<Bytes> blocks = FillBlocks(in, size, used);
        Bytes written;
        for (std::size_t w = 0; w < blocks.size(); ++w) {
          EXPECT_LE(blocks[w].size(), size);
          // Every block but the last is handed on with no room for a group.
          if (w + 1 < blocks.size()) {
            EXPECT_GT(blocks[w].size() + kLeast, size);
          }
          written.insert(written.end(), blocks[w].begin(), blocks[w].end());
        }
        Bytes want(used);
        for (std::size_t i = 0; i < used; ++i) want[i] = static_cast<std::uint8_t>(i + 1);
        const Bytes stream = Encode(in);
        want.insert(want.end(), stream.begin(), stream.end());
        ASSERT_EQ(written, want);
      }
    }
  }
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
