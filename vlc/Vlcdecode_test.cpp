#include "vlc/Vlcdecode.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "tests/StreamCases.h"
#include "tests/TestSupport.h"
#include "vlc/NibbleCode.h"
#include "vlc/SplitDecode.h"
#include "vlc/Vlcunit.h"

namespace krm {
namespace {

using detail::DecodeSplitCounts;
using test::Bytes;
using Kind = DecodeError::Kind;

using test::Encode;
using test::FromBits;

struct Decoded {
  bool ok;
  DecodeError error;
  Bytes bytes;
};

Decoded Decode(const Bytes& stream, std::size_t count) {
  TVLCCDecompress d;
  Decoded r{};
  r.ok = d.Decompress(stream.data(), stream.size(), count, r.error);
  r.bytes = d.Output();
  return r;
}

// The decoder and the bit-by-bit reference agree on the outcome, the place
// and the bytes decoded.
void ExpectSameAsReference(const Bytes& stream, std::size_t count) {
  const Decoded got = Decode(stream, count);
  const test::ReferenceResult want = test::ReferenceDecode(stream, count);
  ASSERT_EQ(static_cast<int>(got.error.kind), want.kind);
  ASSERT_EQ(got.ok, want.kind == 0);
  ASSERT_EQ(got.bytes, want.bytes);
  if (want.kind != 0) {
    ASSERT_EQ(got.error.byteOffset, want.bitPosition / 8);
    ASSERT_EQ(got.error.bit, static_cast<int>(want.bitPosition % 8));
    ASSERT_EQ(got.error.decoded, want.bytes.size());
  }
}

TEST(Vlcdecode, ReadsBackTheEncodersFixedStreams) {
  for (const Bytes& in : std::vector<Bytes>{{},
                                            {0x00},
                                            {0xFF},
                                            {0x00, 0x00, 0x00, 0x00},
                                            {0xA5},
                                            {0x13, 0x60},
                                            {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
                                            Bytes(131072, 0xFF),
                                            Bytes(131072, 0x00),
                                            Bytes(131072, 0x33)}) {
    const Decoded r = Decode(Encode(in), in.size());
    EXPECT_TRUE(r.ok) << in.size();
    EXPECT_EQ(r.bytes, in);
  }
}

TEST(Vlcdecode, EveryByteValueInEveryPositionOfTheWindow) {
  // All 256 values after every shift of 0 to 7 leading bits (n bytes of 0x00
  // cost 2 bits each), long enough to run through the 8-byte loads.
  for (std::size_t lead = 0; lead < 8; ++lead) {
    Bytes in(lead, 0x00);
    for (int v = 0; v < 256; ++v) in.push_back(static_cast<std::uint8_t>(v));
    for (int v = 255; v >= 0; --v) in.push_back(static_cast<std::uint8_t>(v));
    const Decoded r = Decode(Encode(in), in.size());
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytes, in);
  }
}

TEST(Vlcdecode, ReportsEachFaultWithItsPlace) {
  for (const test::FaultCase& c : test::FaultCases()) {
    SCOPED_TRACE(c.name);
    const Decoded r = Decode(c.stream, c.count);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.kind, c.kind);
    EXPECT_EQ(r.error.byteOffset, c.byteOffset);
    EXPECT_EQ(r.error.bit, c.bit);
    EXPECT_EQ(r.error.decoded, c.decoded);
    EXPECT_EQ(r.bytes.size(), c.decoded);
    ExpectSameAsReference(c.stream, c.count);
  }
  // The dead pattern is reported as found.
  for (std::uint8_t p = 0; p <= 4; ++p) {
    const Decoded r = Decode(FromBits("11 00000" + std::string(p >> 2 & 1 ? "1" : "0") +
                                      (p >> 1 & 1 ? "1" : "0") + (p & 1 ? "1" : "0")),
                             2);
    EXPECT_EQ(r.error.pattern, p);
  }
}

TEST(Vlcdecode, AgreesWithTheReferenceOnEveryShortStream) {
  // Every stream of 0, 1 and 2 bytes, read for every count that can matter.
  for (std::size_t count = 0; count <= 8; ++count) {
    ExpectSameAsReference({}, count);
    for (int a = 0; a < 256; ++a) {
      ExpectSameAsReference({static_cast<std::uint8_t>(a)}, count);
      for (int b = 0; b < 256; ++b) {
        ExpectSameAsReference({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)}, count);
      }
    }
  }
}

TEST(Vlcdecode, AgreesWithTheReferenceOnDamagedStreams) {
  // Valid streams with one byte changed, cut or extended: the fault is found
  // at the same place as bit by bit, also in the 8-byte part of the decoder.
  std::mt19937 rng(4242);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = rng() % 120;
    Bytes in = test::RandomBytes(n, static_cast<std::uint32_t>(round));
    // Mostly small values and 0xFF, so some streams are dense in short codes.
    if (round % 2 == 0) {
      for (auto& b : in) b = (b & 1) != 0 ? 0xFF : static_cast<std::uint8_t>(b & 0x11);
    }
    Bytes stream = Encode(in);
    switch (round % 4) {
      case 0:
        if (!stream.empty())
          stream[rng() % stream.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        break;
      case 1:
        if (!stream.empty()) stream.resize(rng() % stream.size());
        break;
      case 2:
        stream.push_back(static_cast<std::uint8_t>(rng()));
        break;
      default:
        break;
    }
    ExpectSameAsReference(stream, n);
    ExpectSameAsReference(stream, n + 1);
    if (n > 0) ExpectSameAsReference(stream, n - 1);
  }
}

TEST(Vlcdecode, FewerBytesThanEncodedNeverPassesForTheWhole) {
  // Every code holds a 1 bit, so the codes of a dropped last byte show up as
  // fill bits or left-over bytes.
  for (std::uint32_t seed = 0; seed < 200; ++seed) {
    const Bytes in = test::RandomBytes(1 + seed % 50, seed);
    const Decoded r = Decode(Encode(in), in.size() - 1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.kind == Kind::kFillBits || r.error.kind == Kind::kLeftOver);
  }
}

// Long streams are decoded by two chains, the second started speculatively in
// the middle. What it gives must be what one chain reading bit by bit gives,
// faults included, whether it fell into step with the codes or not.
struct SplitOutcome {
  Decoded decoded;
  DecodeSplitCounts splits;
};

SplitOutcome DecodeCounting(const Bytes& stream, std::size_t count) {
  SplitOutcome r{};
  r.decoded.bytes.assign(count, 0);
  r.decoded.ok = detail::DecodeIntoCounting(stream.data(), stream.size(), r.decoded.bytes.data(),
                                            count, r.decoded.error, &r.splits);
  if (!r.decoded.ok) r.decoded.bytes.resize(r.decoded.error.decoded);
  return r;
}

void ExpectSplitSameAsReference(const Bytes& stream, std::size_t count, DecodeSplitCounts& total) {
  const SplitOutcome got = DecodeCounting(stream, count);
  const test::ReferenceResult want = test::ReferenceDecode(stream, count);
  total.inStep += got.splits.inStep;
  total.outOfStep += got.splits.outOfStep;
  total.gaveUp += got.splits.gaveUp;
  ASSERT_EQ(static_cast<int>(got.decoded.error.kind), want.kind);
  ASSERT_EQ(got.decoded.ok, want.kind == 0);
  ASSERT_EQ(got.decoded.bytes, want.bytes);
  if (want.kind != 0) {
    ASSERT_EQ(got.decoded.error.byteOffset, want.bitPosition / 8);
    ASSERT_EQ(got.decoded.error.bit, static_cast<int>(want.bitPosition % 8));
    ASSERT_EQ(got.decoded.error.decoded, want.bytes.size());
  }
}

TEST(Vlcdecode, TwoChainsAgreeWithTheReferenceOnLongStreams) {
  // Random lengths from just below the split threshold to several rounds,
  // three kinds of content, and the same streams damaged: a byte changed or
  // two bytes zeroed (a dead pattern) anywhere, most often in the second
  // half, where the second chain decodes; cut short; one byte too many.
  std::mt19937 rng(777);
  DecodeSplitCounts total;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 900 + rng() % 9000;
    Bytes in = test::RandomBytes(n, static_cast<std::uint32_t>(1000 + round));
    switch (round % 3) {
      case 0:  // erased and firmware-like: short codes, runs of one value
        for (auto& b : in) b = (b & 3) != 0 ? 0xFF : static_cast<std::uint8_t>(b & 0x31);
        break;
      case 1:  // dense first half, erased second half
        for (std::size_t i = n / 2; i < n; ++i) in[i] = 0xFF;
        break;
      default:
        break;
    }
    const Bytes stream = Encode(in);
    ExpectSplitSameAsReference(stream, n, total);
    ExpectSplitSameAsReference(stream, n - 1, total);

    Bytes damaged = stream;
    const std::size_t at = stream.size() / 3 + rng() % (stream.size() * 2 / 3 - 1);
    if (round % 2 == 0) {
      damaged[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    } else {
      damaged[at] = 0x00;
      damaged[at + 1] = 0x00;
    }
    ExpectSplitSameAsReference(damaged, n, total);
    Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    ExpectSplitSameAsReference(cut, n, total);
    Bytes longer = stream;
    longer.push_back(0x80);
    ExpectSplitSameAsReference(longer, n, total);
  }
  // Both ways of taking the second chain's bytes were taken.
  EXPECT_GT(total.inStep, 0u);
  EXPECT_GT(total.outOfStep, 0u);
}

TEST(Vlcdecode, DeadPatternWhereTheChainsJoinIsReportedThere) {
  // The second chain starts 2/5 of the way through the stream and joins the
  // first at the first code boundary both pass through, in step or a nibble
  // out of step, a few bytes on. A dead pattern at each byte start around
  // there: where the second chain's byte at the join holds it, that chain's
  // bytes are not the stream's, and the fault must still be the pattern, at
  // its place. 00000100 is put in, not written over: a chain that moves a bit
  // past it reads a code again at once (0000100x) and the codes after it are
  // whole, so the second chain meets no other dead pattern to give it away.
  std::array<std::size_t, 16> codeLength{};
  for (std::size_t e = 0; e < kNibbleValues.size(); ++e)
    codeLength[kNibbleValues[e]] = kCodeLengths[e];
  DecodeSplitCounts joins;          // of the streams as encoded
  DecodeSplitCounts damagedSplits;  // not asserted: each gives up, at one place or another
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes in = test::RandomBytes(1200, seed);
    const Bytes stream = Encode(in);
    ExpectSplitSameAsReference(stream, in.size(), joins);
    std::string bits;
    for (const std::uint8_t byte : stream) {
      for (int b = 7; b >= 0; --b) bits += ((byte >> b) & 1) != 0 ? '1' : '0';
    }
    // Where the second chain starts in a stream 8 bits longer.
    const std::size_t split = (bits.size() + 8) / 5 * 2;
    std::size_t at = 0;  // where the code of byte starts
    for (const std::uint8_t byte : in) {
      if (at > split + 64) break;
      if (at + 16 >= split) {
        SCOPED_TRACE(at);
        const Bytes damaged = FromBits(bits.substr(0, at) + "00000100" + bits.substr(at));
        ExpectSplitSameAsReference(damaged, in.size(), damagedSplits);
      }
      at += codeLength[byte >> 4] + codeLength[byte & 0x0F];
    }
  }
  // Undamaged, these streams join both ways, so the pattern meets both.
  EXPECT_GT(joins.inStep, 0u);
  EXPECT_GT(joins.outOfStep, 0u);
}

TEST(Vlcdecode, SecondChainThatNeverFallsIntoStepIsDropped) {
  // 0x01 is the codes 1 and 010, so the stream is 1010 1010 ... with code
  // boundaries at the first two bits of every four. Read from the third or
  // fourth bit, it parses as 1, 010, 1, 010 ... at the other two for ever, so
  // a second chain started there never meets a true boundary. Some of these
  // lengths put the split point there; all must decode alone.
  DecodeSplitCounts total;
  for (std::size_t n = 4000; n < 4016; ++n) {
    SCOPED_TRACE(n);
    const Bytes in(n, 0x01);
    const SplitOutcome r = DecodeCounting(Encode(in), n);
    total.gaveUp += r.splits.gaveUp;
    EXPECT_TRUE(r.decoded.ok);
    EXPECT_EQ(r.decoded.bytes, in);
  }
  EXPECT_GT(total.gaveUp, 0u);
}

TEST(Vlcdecode, WholeImagesSplitAndDecode) {
  // The image-sized streams the tools decode: the split is taken there.
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    const Bytes in = test::RandomBytes(131072, seed);
    const SplitOutcome r = DecodeCounting(Encode(in), in.size());
    EXPECT_TRUE(r.decoded.ok);
    EXPECT_EQ(r.decoded.bytes, in);
    EXPECT_GT(r.splits.inStep + r.splits.outOfStep, 0u);
  }
}

}  // namespace
}  // namespace krm
