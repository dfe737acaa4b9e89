// SPDX-License-Identifier: MIT
// The reader library against an independent reading of the same container
// (Oracle: the reference decoder, bit by bit, and zlib): the same image
// bytes, the same verdict, the same fault in the same place, the same
// CRC-32s, whatever the sizes of the pieces fed and of the room given. The
// code stream on its own, at the end of a container, against the reference
// decoder: every short stream, random and long streams, damaged ones.
// Resuming from saved states, and states that must not resume. Built four
// times, against the fast and the small build of the library, each compiled
// as C and as C++; on the oracle alone (test/oracle.h), none of the tools.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "krm_reader.h"
#include "krm_reader_fast.h"
#include "test/ReaderCases.h"
#include "test/StreamCases.h"
#include "test/oracle.h"

namespace krm::test {
namespace {

// The format's facts as every container in use has them: a change to one of
// them in krm_format.h is a format that no container in use is written in.
static_assert(KRMR_HEADER_SIZE == 256 && KRMR_BANK_SIZE == 65536 && KRMR_IMAGE_SIZE == 131072 &&
              KRMR_SIGNATURE_OFFSET == 0xFFF0 && KRMR_SAMPLE_FIRST == 0xC0 &&
              KRMR_SAMPLE_STEP == 0x100 && KRMR_MAGIC_SIZE == 12);
// The state a caller places: at most 48 bytes.
static_assert(sizeof(krmr_reader) <= 48);

// Whether a table's loop goes on: one fault of the reader fails many cases
// alike, and the first few failures tell it; more only pile up.
bool FewFailures() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() < 3;
}

// Two byte strings alike, or where they first differ (an image is too long
// to print).
::testing::AssertionResult SameBytes(const Bytes& got, const Bytes& want) {
  const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (g == got.end() && w == want.end()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << got.size() << " bytes, not " << want.size();
  if (g != got.end() && w != want.end()) {
    failure << "; first differing at offset " << (g - got.begin()) << ": " << int{*g} << ", not "
            << int{*w};
  }
  return failure;
}

TEST(ReaderTables, FastCrcRowsAreZlibs) {
  // zlib's table, then the step of a byte followed by one zero byte: zlib's
  // CRC-32 of those bytes from a state of 0, before its final inversion.
  constexpr std::array<std::uint32_t, 2 * 256> kRows = {KRMR_FAST_CRC_ROWS};
  const auto* zlib = get_crc_table();
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(kRows[i], zlib[i]) << i;
    for (std::size_t zeros = 1; zeros < 2; ++zeros) {
      const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(i), 0};
      // crc32 inverts before and after: starting from ~0 cancels the first.
      const auto step =
          ~static_cast<std::uint32_t>(crc32(0xFFFFFFFFul, bytes, static_cast<uInt>(1 + zeros)));
      EXPECT_EQ(kRows[256 * zeros + i], step) << zeros << " " << i;
    }
  }
}

// How a caller hands the pieces over: the next bite of input and the next
// room, each at least 0.
struct Pace {
  std::string name;
  std::function<std::size_t()> bite;
  std::function<std::size_t()> room;
};

Pace Fixed(std::size_t bite, std::size_t room) {
  return {"bites of " + std::to_string(bite) + ", room " + std::to_string(room),
          [bite] { return bite; }, [room] { return room; }};
}

Pace Random(std::uint32_t seed, std::size_t most) {
  auto rng = std::make_shared<std::mt19937>(seed);
  auto draw = [rng, most] { return static_cast<std::size_t>((*rng)() % (most + 1)); };
  return {"random up to " + std::to_string(most) + ", seed " + std::to_string(seed), draw, draw};
}

// What the reader made of a container.
struct Outcome {
  krmr_status verdict = KRMR_NEED_INPUT;
  krmr_fault fault{};
  Bytes image;  // empty when the room was NULL
  std::size_t delivered = 0;
  std::uint32_t crcImage = 0, crcBank0 = 0, crcBank1 = 0;
  std::uint32_t taken = 0;
};

// Where the image bytes go: into a room that is passed on and then scribbled
// over after every call (the reader may keep nothing in it), or nowhere: a
// NULL room of the pace's sizes, for a check before anything is erased.
enum class Room { kReused, kNull };

// Feeds container through a fresh reader at pace, as a flasher's loop does:
// each piece until the reader needs input, passing the room on whenever it is
// full, then krmr_finish, giving room for as long as that asks for it.
Outcome Read(const Bytes& container, const Pace& pace, Room mode = Room::kReused) {
  krmr_reader r;
  krmr_init(&r);
  Outcome o;
  Bytes room;
  std::size_t at = 0;
  krmr_status s = KRMR_NEED_INPUT;
  std::size_t calls = 0;
  // Bounded: every round takes a byte or gives one, or the bites are 0.
  for (int idle = 0; idle < 1000 && s != KRMR_FAULT;) {
    std::size_t bite = std::min(pace.bite(), container.size() - at);
    if (at == container.size()) {
      s = krmr_finish(&r);
      if (s != KRMR_NEED_ROOM) break;
      bite = 0;
    }
    const std::size_t roomSize = pace.room();
    if (room.size() < roomSize) room.resize(roomSize);
    std::size_t used = 0, made = 0;
    std::uint8_t* const out = mode == Room::kNull ? nullptr : room.data();
    s = krmr_feed(&r, container.data() + at, bite, &used, out, roomSize, &made);
    // Past the input or the room: nothing more to read from either.
    if (used > bite || made > roomSize) {
      ADD_FAILURE() << "took " << used << " of " << bite << " bytes, made " << made << " of "
                    << roomSize;
      break;
    }
    // A state a call leaves is one that resumes: every 61st, and a fault's.
    if (++calls % 61 == 0 || s == KRMR_FAULT) {
      EXPECT_EQ(krmr_resumable(&r), 1) << "after " << at << " container bytes";
    }
    if (!FewFailures()) break;
    at += used;
    o.delivered += made;
    o.image.insert(o.image.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(made));
    std::fill_n(room.begin(), made, static_cast<std::uint8_t>(0xA5 ^ o.delivered));
    idle = used == 0 && made == 0 ? idle + 1 : 0;
    if (s == KRMR_NEED_INPUT) {
      EXPECT_EQ(used, bite);
    }
    if (s == KRMR_NEED_ROOM) {
      EXPECT_EQ(made, roomSize);
    }
  }
  o.verdict = s == KRMR_FAULT ? KRMR_FAULT : krmr_finish(&r);
  o.fault = krmr_fault_of(&r);
  o.crcImage = krmr_crc32(&r, KRMR_CRC_IMAGE);
  o.crcBank0 = krmr_crc32(&r, KRMR_CRC_BANK0);
  o.crcBank1 = krmr_crc32(&r, KRMR_CRC_BANK1);
  o.taken = krmr_container_bytes(&r);
  EXPECT_EQ(krmr_image_bytes(&r), o.delivered);
  if (mode == Room::kNull) o.image.clear();
  return o;
}

// The CRC-32s as far as the image was delivered: bank 0's once it is whole,
// all three once the image is.
void ExpectCrcs(const Outcome& got, const Reading& want) {
  if (got.delivered >= kBankSize) {
    EXPECT_EQ(got.crcBank0, Crc(want.image.data(), kBankSize));
  }
  if (got.delivered == kImageSize) {
    EXPECT_EQ(got.crcImage, want.crcImage);
    EXPECT_EQ(got.crcBank0, want.crcBank0);
    EXPECT_EQ(got.crcBank1, want.crcBank1);
  }
}

// The reader at each pace gives what the oracle gives for container: the
// verdict and its place; the bytes delivered before it; the CRC-32s once the
// image is whole (for a valid container, fill bits or bytes after the last
// code), bank 0's once bank 0 is. With a NULL room, at the first and the
// last pace, everything but the bytes is the same.
void ExpectAsTheOracle(const Bytes& container, const std::vector<Pace>& paces) {
  const Reading want = Oracle(container);
  const std::string wantFault = Describe(want.fault);
  const bool valid = want.fault.kind == KRMR_FAULT_NONE;
  for (const Pace& pace : paces) {
    SCOPED_TRACE(pace.name);
    const Outcome got = Read(container, pace);
    ASSERT_EQ(Describe(got.fault), wantFault);
    ASSERT_EQ(got.verdict, valid ? KRMR_VALID : KRMR_FAULT);
    ASSERT_TRUE(SameBytes(got.image, want.image));
    if (valid) {
      EXPECT_EQ(got.taken, container.size());
    }
    ExpectCrcs(got, want);
  }
  for (const Pace& pace : {paces.front(), paces.back()}) {
    SCOPED_TRACE(pace.name + ", NULL room");
    const Outcome got = Read(container, pace, Room::kNull);
    ASSERT_EQ(Describe(got.fault), wantFault);
    ASSERT_EQ(got.verdict, valid ? KRMR_VALID : KRMR_FAULT);
    ASSERT_EQ(got.delivered, want.image.size());
    ExpectCrcs(got, want);
  }
}

// The paces every container of the tables below is read at.
std::vector<Pace> Paces() {
  return {Fixed(1u << 20, 1u << 20),
          Fixed(1, 1),
          Fixed(1, 1u << 20),
          Fixed(1u << 20, 1),
          Fixed(1024, 256),
          Fixed(7, 3),
          Fixed(9, 4096),
          Random(1, 40),
          Random(2, 3000)};
}

// The bundled example (examples/example.h00 and .h01) as Krmpack packs it,
// kept beside the tests (test/example.krm), and its image as the reference
// decoder reads it.
const Bytes& ExampleContainer() {
  static const Bytes c = ReadFile(KRMR_EXAMPLE_CONTAINER);
  return c;
}

Bytes ExampleImage() {
  const Bytes& c = ExampleContainer();
  ReferenceResult r =
      ReferenceDecode(Bytes(c.begin() + kHeaderSize, c.end()), kImageSize, {kHeaderSize, 0});
  return r.fault.kind == KRMR_FAULT_NONE ? std::move(r.bytes) : Bytes{};
}

struct ImageCase {
  std::string name;
  Bytes image;
};

// Images of the kinds a flasher meets, each stamped as a packer stamps it.
std::vector<ImageCase> Images() {
  std::vector<ImageCase> images = {{"example", ExampleImage()}};
  for (const ImageKind kind : {ImageKind::kErased, ImageKind::kZeros, ImageKind::kLongest,
                               ImageKind::kRandom, ImageKind::kFirmware}) {
    images.push_back({std::string(KindName(kind)), MakeImage(kind, 7)});
  }
  return images;
}

TEST(Reader, ValidContainersAtEveryPace) {
  for (const ImageCase& c : Images()) {
    if (!FewFailures()) break;
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.image.size(), kImageSize);
    const Bytes container = ReferenceContainer(c.image);
    ExpectAsTheOracle(container, Paces());
  }
}

TEST(Reader, DamagedContainers) {
  // Header faults, cuts, bytes after the last code, and single-bit flips
  // across the stream: a dead pattern, a stream that ends early or late,
  // fill bits, a changed image whose signature block no longer matches, or a
  // changed image that is still valid. Every edit at two paces, one of them
  // byte by byte; every tenth at all of them.
  const std::vector<Pace> paces = Paces();
  for (const ImageCase& c : Images()) {
    SCOPED_TRACE(c.name);
    const Bytes container = ReferenceContainer(c.image);
    std::size_t n = 0;
    for (const Damage& d : DamagesOf(container.size(), container.size() * 8 / 60)) {
      if (!FewFailures()) return;
      SCOPED_TRACE(d.name);
      const Bytes damaged = Apply(container, d);
      if (n++ % 10 == 0) {
        ExpectAsTheOracle(damaged, paces);
      } else {
        ExpectAsTheOracle(damaged, {paces[n % 2], paces[2 + n % (paces.size() - 2)]});
      }
    }
  }
}

TEST(Reader, ASignatureBlockThatDiffersIsTheVerdictWhenBankZeroEnds) {
  // Each byte of the block wrong in turn, with the rest of the image valid:
  // the krmr_feed that delivers image byte 0xFFFF returns the fault, which
  // names that byte, found and expected; no byte of bank 1 comes, and bank
  // 0's CRC-32 is already right. A fault later in the stream (the container
  // cut short, a byte after the last, its last bit flipped) changes nothing:
  // the block comes first.
  const Bytes image = ExampleImage();
  for (std::size_t k = 0; k < kSignatureSize && FewFailures(); ++k) {
    SCOPED_TRACE("block byte " + std::to_string(k));
    Bytes bad = image;
    bad[kSignatureOffset + k] ^= 0x5A;
    const Bytes c = ReferenceContainer(bad);
    krmr_reader r;
    krmr_init(&r);
    Bytes out(kImageSize);
    std::size_t used = 0, made = 0;
    EXPECT_EQ(krmr_feed(&r, c.data(), c.size(), &used, out.data(), out.size(), &made), KRMR_FAULT);
    EXPECT_EQ(made, kBankSize);
    EXPECT_LT(used, c.size());
    const krmr_fault f = krmr_fault_of(&r);
    EXPECT_EQ(f.kind, KRMR_FAULT_SIGNATURE);
    EXPECT_EQ(f.block, k);
    EXPECT_EQ(f.image_offset, kSignatureOffset + k);
    EXPECT_EQ(f.found, bad[kSignatureOffset + k]);
    EXPECT_EQ(f.expected, image[kSignatureOffset + k]);
    EXPECT_EQ(krmr_crc32(&r, KRMR_CRC_BANK0), Crc(bad.data(), kBankSize));
    EXPECT_EQ(krmr_finish(&r), KRMR_FAULT);
    EXPECT_EQ(Describe(krmr_fault_of(&r)), Describe(f));
    for (const Damage& later : {Damage{"as packed", Damage::Op::kNone, 0, 0},
                                Damage{"cut", Damage::Op::kCut, c.size() - 1, 0},
                                Damage{"byte after", Damage::Op::kAppend, 0, 0x00},
                                Damage{"last bit", Damage::Op::kFlipBit, c.size() * 8 - 1, 0}}) {
      SCOPED_TRACE(later.name);
      const Bytes both = Apply(c, later);
      EXPECT_EQ(Describe(Read(both, Fixed(333, 100)).fault), Describe(f));
      ExpectAsTheOracle(both, {Fixed(1, 1)});
    }
  }
}

TEST(Reader, ValidIsNotIntact) {
  // One bit flipped in the example's first stream byte (0xE8 ^ 0x04) turns
  // the code of image byte 1's low nibble 1 into that of 0xF: the stream is
  // still well formed, to the last fill bit, and the byte is no sample. The
  // reader calls the container valid; only the image's CRC-32, compared with
  // one carried beside the container, tells that it is not the image packed.
  const Bytes image = ExampleImage();
  ASSERT_EQ(image[1], 0x01);
  const Bytes flipped =
      Apply(ReferenceContainer(image), {"", Damage::Op::kFlipBit, kHeaderSize * 8 + 5, 0});
  ASSERT_EQ(flipped[kHeaderSize], 0xE8 ^ 0x04);
  const Outcome o = Read(flipped, Fixed(1024, 256));
  EXPECT_EQ(o.verdict, KRMR_VALID);
  ASSERT_EQ(o.image.size(), kImageSize);
  EXPECT_EQ(o.image[1], 0x0F);
  EXPECT_TRUE(std::equal(o.image.begin() + 2, o.image.end(), image.begin() + 2));
  EXPECT_EQ(o.crcImage, Crc(o.image.data(), kImageSize));
  EXPECT_NE(o.crcImage, Crc(image.data(), kImageSize));
}

TEST(Reader, EveryBiteSizeGivesTheSameResult) {
  // Bites of 1 to 64 bytes with rooms of 64 down to 1, on the example and on
  // a copy with a dead pattern late in its stream.
  Bytes container = ReferenceContainer(ExampleImage());
  Bytes dead = container;
  std::fill(dead.end() - 300, dead.end() - 296, 0x00);
  std::vector<Pace> paces;
  for (std::size_t n = 1; n <= 64; ++n) paces.push_back(Fixed(n, 65 - n));
  for (std::uint32_t seed = 10; seed < 20; ++seed) paces.push_back(Random(seed, 100));
  ExpectAsTheOracle(container, paces);
  ExpectAsTheOracle(dead, paces);
}

TEST(Reader, StreamTablesAtTheEndOfAContainer) {
  for (const StreamCase& row : StreamCases()) {
    if (!FewFailures()) return;
    SCOPED_TRACE(row.name);
    const Bytes c = WithStreamAtEnd(row.stream, row.in.size());
    ASSERT_FALSE(c.empty());
    const Outcome o = Read(c, Fixed(1, 1));
    EXPECT_EQ(o.verdict, KRMR_VALID);
    ASSERT_EQ(o.image.size(), kImageSize);
    EXPECT_TRUE(std::equal(row.in.begin(), row.in.end(),
                           o.image.end() - static_cast<std::ptrdiff_t>(row.in.size())));
    ExpectAsTheOracle(c, Paces());
  }
  for (const FaultCase& row : FaultCases()) {
    if (!FewFailures()) return;
    SCOPED_TRACE(row.name);
    if (row.count > kImageSize) continue;
    // The bytes the row decodes before its fault; the stream's own bytes
    // after them stand for the rest.
    const Bytes c = WithStreamAtEnd(row.stream, row.count);
    ASSERT_FALSE(c.empty());
    const std::size_t streamAt = c.size() - row.stream.size();
    const Outcome o = Read(c, Fixed(1, 1));
    EXPECT_EQ(o.fault.kind, row.kind);
    EXPECT_EQ(o.fault.offset, streamAt + row.byteOffset);
    EXPECT_EQ(o.fault.bit, row.bit);
    EXPECT_EQ(o.fault.image_offset, kImageSize - row.count + row.decoded);
    EXPECT_EQ(o.fault.found, row.found);
    EXPECT_EQ(o.image.size(), kImageSize - row.count + row.decoded);
    ExpectAsTheOracle(c, Paces());
  }
}

// The code stream on its own: a stream that stands for the image's last
// count bytes, at the end of a container (ReadTail), against the reference
// decoder reading the same bits one at a time: the same fault, field by
// field, and the same bytes before it. Read whole, a byte at a time into a
// room of one byte, and in bites of 7 into a room of 3.
std::string Shown(const Bytes& stream) {
  std::string text = std::to_string(stream.size()) + " bytes:";
  for (std::size_t i = 0; i < stream.size() && i < 16; ++i) text += " " + std::to_string(stream[i]);
  return text;
}

::testing::AssertionResult TailAsReference(const Bytes& stream, std::size_t count) {
  const ReferenceResult want = ReferenceDecode(stream, count, TailPlace(count));
  const std::string wantFault = Describe(want.fault);
  for (const auto& [bite, room] :
       {std::pair<std::size_t, std::size_t>{SIZE_MAX, SIZE_MAX}, {1, 1}, {7, 3}}) {
    const TailReading got = ReadTail(stream, count, bite, room);
    const std::string gotFault = Describe(got.fault);
    if (gotFault != wantFault || got.bytes != want.bytes) {
      return ::testing::AssertionFailure()
             << Shown(stream) << ", count " << count << ", bites of " << bite << ": reader "
             << gotFault << " after " << got.bytes.size() << " bytes, reference " << wantFault
             << " after " << want.bytes.size();
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ReaderStream, ReadsBackTheEncodersStreams) {
  std::vector<Bytes> inputs;
  // All 256 values, up and down, after 0 to 7 leading zeros (two bits each):
  // every value in every position of a byte of the stream.
  for (std::size_t lead = 0; lead < 8; ++lead) {
    Bytes in(lead, 0x00);
    for (int v = 0; v < 256; ++v) in.push_back(static_cast<std::uint8_t>(v));
    for (int v = 255; v >= 0; --v) in.push_back(static_cast<std::uint8_t>(v));
    inputs.push_back(in);
  }
  // 0x01 is the codes 1 and 010: the stream is 1010 1010 ..., which from its
  // third bit on also reads as codes, a nibble out of step.
  for (std::size_t n = 4000; n < 4004; ++n) inputs.emplace_back(n, 0x01);
  // A bank of random bytes: the longest stream that ends a container here.
  inputs.push_back(RandomBytes(kBankSize, 5));
  for (const Bytes& in : inputs) {
    if (!FewFailures()) return;
    SCOPED_TRACE(in.size());
    const Bytes stream = ReferenceEncode(in);
    const TailReading got = ReadTail(stream, in.size());
    EXPECT_EQ(got.fault.kind, KRMR_FAULT_NONE);
    EXPECT_TRUE(SameBytes(got.bytes, in));
    EXPECT_TRUE(TailAsReference(stream, in.size()));
  }
}

TEST(ReaderStream, AgreesWithTheReferenceOnEveryShortStream) {
  // Every stream of 0, 1 and 2 bytes, read for every count that can matter:
  // every 8-bit pattern at a code boundary, and in the fast build every entry
  // of its tables at a byte's first code.
  for (std::size_t count = 0; count <= 8; ++count) {
    ASSERT_TRUE(TailAsReference({}, count));
    for (int a = 0; a < 256; ++a) {
      ASSERT_TRUE(TailAsReference({static_cast<std::uint8_t>(a)}, count));
      for (int b = 0; b < 256; ++b) {
        ASSERT_TRUE(
            TailAsReference({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)}, count));
      }
    }
  }
}

TEST(ReaderStream, AgreesWithTheReferenceOnDamagedStreams) {
  // Valid streams with one byte changed, cut or extended, read for the count
  // encoded, one more and one fewer.
  std::mt19937 rng(4242);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = rng() % 120;
    Bytes in = RandomBytes(n, static_cast<std::uint32_t>(round));
    // Mostly small values and 0xFF, so some streams are dense in short codes.
    if (round % 2 == 0) {
      for (auto& b : in) b = (b & 1) != 0 ? 0xFF : static_cast<std::uint8_t>(b & 0x11);
    }
    Bytes stream = ReferenceEncode(in);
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
    ASSERT_TRUE(TailAsReference(stream, n));
    ASSERT_TRUE(TailAsReference(stream, n + 1));
    if (n > 0) {
      ASSERT_TRUE(TailAsReference(stream, n - 1));
    }
  }
}

TEST(ReaderStream, AgreesWithTheReferenceOnLongStreams) {
  // Lengths of 900 to 9,900 bytes, three kinds of content, and the same
  // streams damaged: a byte changed or two bytes zeroed (a dead pattern)
  // anywhere in the last two thirds; cut short; one byte too many.
  std::mt19937 rng(777);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    const std::size_t n = 900 + rng() % 9000;
    Bytes in = RandomBytes(n, static_cast<std::uint32_t>(1000 + round));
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
    const Bytes stream = ReferenceEncode(in);
    ASSERT_TRUE(TailAsReference(stream, n));
    ASSERT_TRUE(TailAsReference(stream, n - 1));

    Bytes damaged = stream;
    const std::size_t at = stream.size() / 3 + rng() % (stream.size() * 2 / 3 - 1);
    if (round % 2 == 0) {
      damaged[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    } else {
      damaged[at] = 0x00;
      damaged[at + 1] = 0x00;
    }
    ASSERT_TRUE(TailAsReference(damaged, n));
    ASSERT_TRUE(TailAsReference(
        Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at)), n));
    Bytes longer = stream;
    longer.push_back(0x80);
    ASSERT_TRUE(TailAsReference(longer, n));
  }
}

TEST(ReaderStream, DeadPatternAtEveryByteStart) {
  // 00000100 put in at the first code of each of the first and the last 40
  // bytes of a stream: every place of a byte in the fast build's 8-byte
  // loads, and the end where it loads a byte at a time. Put in, not written
  // over: the codes after it stay whole, so the pattern is the only fault.
  for (std::uint32_t seed = 1; seed <= 10 && FewFailures(); ++seed) {
    SCOPED_TRACE(seed);
    const Bytes in = RandomBytes(600, seed);
    std::string bits;
    for (const std::uint8_t byte : ReferenceEncode(in)) {
      for (int b = 7; b >= 0; --b) bits += ((byte >> b) & 1) != 0 ? '1' : '0';
    }
    std::size_t at = 0;  // where the code of byte k starts
    for (std::size_t k = 0; k < in.size(); ++k) {
      if ((k < 40 || k >= in.size() - 40) && FewFailures()) {
        const Bytes damaged = FromBits(bits.substr(0, at) + "00000100" + bits.substr(at));
        const TailReading got = ReadTail(damaged, in.size());
        EXPECT_EQ(got.fault.kind, KRMR_FAULT_DEAD_PATTERN) << k;
        EXPECT_EQ(got.bytes.size(), k);
        ASSERT_TRUE(TailAsReference(damaged, in.size())) << k;
      }
      at += CodeBits({in[k]});
    }
  }
}

TEST(ReaderStream, FewerBytesThanEncodedNeverPassesForTheWhole) {
  // Every code holds a 1 bit, so the codes of a dropped last byte show up as
  // fill bits or left-over bytes.
  for (std::uint32_t seed = 0; seed < 200 && FewFailures(); ++seed) {
    const Bytes in = RandomBytes(1 + seed % 50, seed);
    const Bytes stream = ReferenceEncode(in);
    const TailReading got = ReadTail(stream, in.size() - 1);
    EXPECT_TRUE(got.fault.kind == KRMR_FAULT_FILL_BIT || got.fault.kind == KRMR_FAULT_LEFT_OVER)
        << seed;
    EXPECT_TRUE(TailAsReference(stream, in.size() - 1));
  }
}

// Resuming after a power cut. A flasher programs 1 KiB pages, taking the
// container in pieces of 700 bytes, and saves the state's bytes after each
// page; Flash is what it leaves.
struct Flash {
  Bytes image;               // the pages programmed, then the bytes delivered after the last
  std::vector<Bytes> saved;  // the state's bytes after each page
  krmr_status verdict = KRMR_NEED_INPUT;  // KRMR_NEED_INPUT: the power went
  krmr_fault fault{};
  std::uint32_t crcImage = 0, crcBank0 = 0, crcBank1 = 0;
};

constexpr std::size_t kPage = 1024;

// Programs from the state r on: the container from krmr_container_bytes, the
// next page at krmr_image_bytes, into flash.image; the power goes after
// `pages` pages.
void Program(krmr_reader& r, const Bytes& container, Flash& flash, std::size_t pages) {
  std::array<std::uint8_t, kPage> page;
  std::size_t fill = 0, programmed = 0;
  std::size_t at = krmr_container_bytes(&r);
  std::size_t pageAt = krmr_image_bytes(&r);
  ASSERT_EQ(pageAt % kPage, 0u);
  flash.image.resize(kImageSize);
  for (krmr_status s = KRMR_NEED_INPUT; s != KRMR_FAULT;) {
    std::size_t bite = std::min<std::size_t>(700, container.size() - at);
    if (at == container.size()) {
      s = krmr_finish(&r);
      if (s != KRMR_NEED_ROOM) break;
      bite = 0;
    }
    std::size_t used = 0, made = 0;
    s = krmr_feed(&r, container.data() + at, bite, &used, page.data() + fill, kPage - fill, &made);
    at += used;
    fill += made;
    if (fill == kPage) {
      std::copy(page.begin(), page.end(),
                flash.image.begin() + static_cast<std::ptrdiff_t>(pageAt));
      pageAt += kPage;
      fill = 0;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
      flash.saved.emplace_back(bytes, bytes + sizeof r);
      if (++programmed == pages) return;
    }
  }
  std::copy_n(page.begin(), fill, flash.image.begin() + static_cast<std::ptrdiff_t>(pageAt));
  flash.image.resize(pageAt + fill);
  flash.verdict = krmr_finish(&r);
  flash.fault = krmr_fault_of(&r);
  flash.crcImage = krmr_crc32(&r, KRMR_CRC_IMAGE);
  flash.crcBank0 = krmr_crc32(&r, KRMR_CRC_BANK0);
  flash.crcBank1 = krmr_crc32(&r, KRMR_CRC_BANK1);
}

TEST(ReaderResume, AfterAPowerCutAtEveryPage) {
  // For a valid container, one whose signature block differs and one with a
  // dead pattern in bank 1: the power goes after each page in turn; a fresh
  // state loaded from the bytes saved after that page (the reader's memory
  // scribbled on first) goes on to the same image, verdict, fault and
  // CRC-32s as one pass.
  const Bytes image = ExampleImage();
  Bytes badBlock = image;
  badBlock[kSignatureOffset + 15] ^= 0x01;
  Bytes dead = ReferenceContainer(image);
  std::fill(dead.end() - 300, dead.end() - 296, 0x00);
  for (const auto& [name, container] :
       {std::pair{"valid", ReferenceContainer(image)},
        std::pair{"signature block differs", ReferenceContainer(badBlock)},
        std::pair{"dead pattern in bank 1", dead}}) {
    SCOPED_TRACE(name);
    Flash once;
    krmr_reader r;
    krmr_init(&r);
    Program(r, container, once, 0);
    ASSERT_NE(once.verdict, KRMR_NEED_INPUT);
    ASSERT_EQ(Describe(once.fault), Describe(Oracle(container).fault));
    ASSERT_FALSE(once.saved.empty());
    for (std::size_t cut = 1; cut <= once.saved.size() && FewFailures(); ++cut) {
      SCOPED_TRACE("power cut after page " + std::to_string(cut));
      Flash resumed;
      krmr_init(&r);
      Program(r, container, resumed, cut);
      ASSERT_EQ(resumed.verdict, KRMR_NEED_INPUT);
      ASSERT_EQ(resumed.saved.back(), once.saved[cut - 1]);
      // The pages after the cut are lost; the reader's memory too.
      std::fill(resumed.image.begin() + static_cast<std::ptrdiff_t>(cut * kPage),
                resumed.image.end(), 0xA5);
      std::memset(static_cast<void*>(&r), 0xA5, sizeof r);
      ASSERT_EQ(krmr_resumable(&r), 0);
      std::memcpy(static_cast<void*>(&r), resumed.saved.back().data(), sizeof r);
      ASSERT_EQ(krmr_resumable(&r), 1);
      EXPECT_EQ(krmr_image_bytes(&r), cut * kPage);
      Program(r, container, resumed, 0);
      ASSERT_TRUE(SameBytes(resumed.image, once.image));
      ASSERT_EQ(resumed.verdict, once.verdict);
      ASSERT_EQ(Describe(resumed.fault), Describe(once.fault));
      EXPECT_EQ(resumed.crcBank0, once.crcBank0);
      EXPECT_EQ(resumed.crcBank1, once.crcBank1);
      EXPECT_EQ(resumed.crcImage, once.crcImage);
    }
  }
}

// A state as bytes, as a record in flash holds it, and back.
Bytes BytesOf(const krmr_reader& r) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
  return Bytes(bytes, bytes + sizeof r);
}

krmr_reader StateOf(const Bytes& bytes) {
  krmr_reader r;
  std::memcpy(static_cast<void*>(&r), bytes.data(), sizeof r);
  return r;
}

// The check every call leaves in the state's last 4 bytes, made right for
// bytes changed on purpose: zlib's CRC-32 of the bytes before it.
Bytes Resealed(Bytes state) {
  constexpr std::size_t kCheckAt = offsetof(krmr_reader, check_);
  static_assert(kCheckAt + 4 == sizeof(krmr_reader));
  const std::uint32_t check = Crc(state.data(), kCheckAt);
  std::memcpy(state.data() + kCheckAt, &check, sizeof check);
  return state;
}

// Containers whose states are saved at every page, ending in each kind of
// verdict that a programming pass meets: valid, a signature block that
// differs, a dead pattern in bank 1, cut inside a code, a fill bit set, a
// byte left over.
struct SavedCase {
  std::string name;
  Bytes container;
  krmr_fault_kind kind;
};

std::vector<SavedCase> SavedCases() {
  const Bytes image = ExampleImage();
  Bytes badBlock = image;
  badBlock[kSignatureOffset + 2] ^= 0x01;
  const Bytes valid = ReferenceContainer(image);
  Bytes dead = valid;
  std::fill(dead.end() - 300, dead.end() - 296, 0x00);
  const Bytes erased = ReferenceContainer(MakeImage(ImageKind::kErased));
  return {
      {"valid", valid, KRMR_FAULT_NONE},
      {"signature block differs", ReferenceContainer(badBlock), KRMR_FAULT_SIGNATURE},
      {"dead pattern in bank 1", dead, KRMR_FAULT_DEAD_PATTERN},
      {"cut short", Bytes(valid.begin(), valid.end() - 2000), KRMR_FAULT_END_INSIDE_CODE},
      {"fill bit", Apply(erased, {"", Damage::Op::kFlipBit, erased.size() * 8 - 1, 0}),
       KRMR_FAULT_FILL_BIT},
      {"byte left over", Apply(valid, {"", Damage::Op::kAppend, 0, 0x00}), KRMR_FAULT_LEFT_OVER}};
}

// The states a programming pass of c saves, after each page, then the one it
// ends in.
std::vector<Bytes> SavedStates(const SavedCase& c) {
  Flash flash;
  krmr_reader r;
  krmr_init(&r);
  Program(r, c.container, flash, 0);
  EXPECT_EQ(flash.fault.kind, c.kind) << c.name;
  flash.saved.push_back(BytesOf(r));
  return flash.saved;
}

TEST(ReaderResume, BlankFlashAndTornRecordsDoNotResume) {
  for (const int blank : {0x00, 0xFF}) {
    const krmr_reader r = StateOf(Bytes(sizeof(krmr_reader), static_cast<std::uint8_t>(blank)));
    EXPECT_EQ(krmr_resumable(&r), 0) << blank;
  }
  // A record torn by the cut: its first n bytes written, the rest still
  // erased (0xFF) or as this flash reads erased (0x00).
  for (const SavedCase& c : SavedCases()) {
    SCOPED_TRACE(c.name);
    for (const Bytes& state : SavedStates(c)) {
      if (!FewFailures()) return;
      // The version tag is never what blank flash reads: a state torn before
      // it, or never written, is told by it alone.
      const std::uint8_t tag = state[offsetof(krmr_reader, version_)];
      EXPECT_TRUE(tag != 0x00 && tag != 0xFF) << int{tag};
      for (std::size_t n = 0; n < state.size(); ++n) {
        for (const std::uint8_t blank : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
          Bytes torn = state;
          std::fill(torn.begin() + static_cast<std::ptrdiff_t>(n), torn.end(), blank);
          const krmr_reader r = StateOf(torn);
          if (torn != state) {
            EXPECT_EQ(krmr_resumable(&r), 0) << n << " bytes written, then " << int{blank};
          }
        }
      }
    }
  }
}

TEST(ReaderResume, EveryFlippedBitIsRefused) {
  // Every bit of every state saved (after each page, and at the end) flipped
  // in turn: none resumes, so none can go on to a verdict of valid for a
  // partial image or a block that differs.
  for (const SavedCase& c : SavedCases()) {
    SCOPED_TRACE(c.name);
    for (const Bytes& state : SavedStates(c)) {
      const krmr_reader saved = StateOf(state);
      ASSERT_EQ(krmr_resumable(&saved), 1);
      for (std::size_t bit = 0; bit < 8 * state.size() && FewFailures(); ++bit) {
        Bytes flipped = state;
        flipped[bit / 8] = static_cast<std::uint8_t>(flipped[bit / 8] ^ (1u << bit % 8));
        const krmr_reader r = StateOf(flipped);
        EXPECT_EQ(krmr_resumable(&r), 0)
            << "bit " << bit << " of the state after " << krmr_image_bytes(&r) << " image bytes";
      }
    }
  }
}

TEST(ReaderResume, AChangedStateWithItsCheckMadeRight) {
  // What no flash fault makes: a state changed and its check made right, as
  // other code could write it. Where the fields still agree it resumes; then
  // every call returns, within the container and the image, and a verdict of
  // valid comes only with the whole image delivered: the bytes before the
  // state (its true image offset) and those after it make 131,072. Other
  // versions, or too many stream bits held, do not resume.
  const auto finish = [](krmr_reader& r, const Bytes& container, std::size_t trueImage) {
    std::size_t delivered = 0;
    krmr_status s = KRMR_NEED_INPUT;
    for (int round = 0; round < 4 && s != KRMR_FAULT; ++round) {
      // A state past the container's end is not one of this container's:
      // the caller cannot go on from it.
      const std::size_t at = krmr_container_bytes(&r);
      if (at > container.size()) return;
      std::size_t used = 0, made = 0;
      s = krmr_feed(&r, container.data() + at, container.size() - at, &used, nullptr, SIZE_MAX,
                    &made);
      delivered += made;
      if (s == KRMR_NEED_INPUT) s = krmr_finish(&r);
      if (s == KRMR_VALID) break;
    }
    krmr_fault_of(&r);
    krmr_crc32(&r, KRMR_CRC_IMAGE);
    EXPECT_LE(krmr_image_bytes(&r), kImageSize);
    if (s == KRMR_VALID) {
      EXPECT_EQ(trueImage + delivered, kImageSize);
      EXPECT_EQ(krmr_image_bytes(&r), kImageSize);
    }
  };
  for (const SavedCase& c : SavedCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Bytes> states = SavedStates(c);
    // The first pages, about a third, the last ones, the end.
    for (const std::size_t k : {std::size_t{0}, std::size_t{1}, states.size() / 3,
                                states.size() - 2, states.size() - 1}) {
      const Bytes& state = states[std::min(k, states.size() - 1)];
      const krmr_reader saved = StateOf(state);
      const std::size_t trueImage = krmr_image_bytes(&saved);
      for (std::size_t bit = 0; bit < 8 * offsetof(krmr_reader, check_) && FewFailures(); ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit) + " of the state after " +
                     std::to_string(trueImage) + " image bytes");
        Bytes changed = state;
        changed[bit / 8] = static_cast<std::uint8_t>(changed[bit / 8] ^ (1u << bit % 8));
        krmr_reader r = StateOf(Resealed(changed));
        if (bit / 8 == offsetof(krmr_reader, version_) ||
            (bit / 8 == offsetof(krmr_reader, nbits_) && bit % 8 >= 4)) {
          EXPECT_EQ(krmr_resumable(&r), 0);
        }
        if (krmr_resumable(&r)) finish(r, c.container, trueImage);
      }
    }
  }
}

TEST(ReaderApi, RoomOfNothingAndInputOfNothing) {
  const Bytes c = ReferenceContainer(MakeImage(ImageKind::kErased));
  krmr_reader r;
  krmr_init(&r);
  std::size_t used = 0, made = 0;
  // Nothing offered: nothing taken, the reader wants input.
  EXPECT_EQ(krmr_feed(&r, nullptr, 0, &used, nullptr, 0, &made), KRMR_NEED_INPUT);
  EXPECT_EQ(used, 0u);
  // The header needs no room; the first image byte does, and no stream byte
  // is taken before there is room for it.
  EXPECT_EQ(krmr_feed(&r, c.data(), c.size(), &used, nullptr, 0, &made), KRMR_NEED_ROOM);
  EXPECT_EQ(used, kHeaderSize);
  EXPECT_EQ(made, 0u);
}

TEST(ReaderApi, NullRoomChecksBeforeAnythingIsErased) {
  // A first pass with no room at all: the whole container in one call, its
  // image discarded, the verdict and the CRC-32s as a pass into the image
  // gives. A NULL room keeps its size: 1,000 bytes, then KRMR_NEED_ROOM.
  const Bytes image = ExampleImage();
  const Bytes c = ReferenceContainer(image);
  krmr_reader r;
  krmr_init(&r);
  std::size_t used = 0, made = 0;
  EXPECT_EQ(krmr_feed(&r, c.data(), c.size(), &used, nullptr, SIZE_MAX, &made), KRMR_NEED_INPUT);
  EXPECT_EQ(used, c.size());
  EXPECT_EQ(made, kImageSize);
  EXPECT_EQ(krmr_finish(&r), KRMR_VALID);
  EXPECT_EQ(krmr_crc32(&r, KRMR_CRC_IMAGE), Crc(image.data(), kImageSize));
  EXPECT_EQ(krmr_crc32(&r, KRMR_CRC_BANK0), Crc(image.data(), kBankSize));
  EXPECT_EQ(krmr_crc32(&r, KRMR_CRC_BANK1), Crc(image.data() + kBankSize, kBankSize));
  krmr_init(&r);
  EXPECT_EQ(krmr_feed(&r, c.data(), c.size(), &used, nullptr, 1000, &made), KRMR_NEED_ROOM);
  EXPECT_EQ(made, 1000u);
  EXPECT_EQ(krmr_image_bytes(&r), 1000u);
}

TEST(ReaderApi, FinishWhileBytesWaitForRoom) {
  // Zeros: each stream byte 0xFF holds four image bytes. One stream byte with
  // room for one image byte leaves three in the reader.
  const Bytes c = ReferenceContainer(MakeImage(ImageKind::kZeros));
  krmr_reader r;
  krmr_init(&r);
  std::size_t used = 0, made = 0;
  std::uint8_t out[4] = {0xA5, 0xA5, 0xA5, 0xA5};
  EXPECT_EQ(krmr_feed(&r, c.data(), kHeaderSize + 1, &used, out, 1, &made), KRMR_NEED_ROOM);
  EXPECT_EQ(used, kHeaderSize + 1);
  EXPECT_EQ(made, 1u);
  // The end of the input is not the verdict while they wait.
  EXPECT_EQ(krmr_finish(&r), KRMR_NEED_ROOM);
  EXPECT_EQ(krmr_fault_of(&r).kind, KRMR_FAULT_NONE);
  EXPECT_EQ(krmr_feed(&r, nullptr, 0, &used, out, 4, &made), KRMR_NEED_INPUT);
  EXPECT_EQ(made, 3u);
  EXPECT_EQ(krmr_image_bytes(&r), 4u);
  // Then the container ends early, as the independent reading says of the
  // same bytes.
  EXPECT_EQ(krmr_finish(&r), KRMR_FAULT);
  const krmr_fault f = krmr_fault_of(&r);
  EXPECT_EQ(f.kind, KRMR_FAULT_END_BEFORE_IMAGE);
  EXPECT_EQ(Describe(f), Describe(Oracle(Bytes(c.begin(), c.begin() + kHeaderSize + 1)).fault));
  // The verdict stands: no more input is taken, no more bytes come.
  EXPECT_EQ(krmr_feed(&r, c.data() + used, 100, &used, out, 4, &made), KRMR_FAULT);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(made, 0u);
  EXPECT_EQ(krmr_finish(&r), KRMR_FAULT);
}

TEST(ReaderApi, AfterAValidEndAndAgainFromTheStart) {
  const Bytes c = ReferenceContainer(MakeImage(ImageKind::kZeros));
  Bytes image(kImageSize);
  krmr_reader r;
  for (int round = 0; round < 2; ++round) {
    krmr_init(&r);
    std::size_t used = 0, made = 0;
    EXPECT_EQ(krmr_feed(&r, c.data(), c.size(), &used, image.data(), image.size(), &made),
              KRMR_NEED_INPUT);
    EXPECT_EQ(used, c.size());
    EXPECT_EQ(made, kImageSize);
    EXPECT_EQ(krmr_finish(&r), KRMR_VALID);
    EXPECT_EQ(krmr_finish(&r), KRMR_VALID);
    // Bytes after the verdict are not taken.
    EXPECT_EQ(krmr_feed(&r, c.data(), 1, &used, image.data(), 1, &made), KRMR_VALID);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(krmr_fault_of(&r).kind, KRMR_FAULT_NONE);
    EXPECT_EQ(krmr_crc32(&r, KRMR_CRC_IMAGE), Crc(image.data(), image.size()));
  }
}

TEST(ReaderApi, ReadingPastABlockThatDiffers) {
  // A tool that shows a container whose block differs reads past it
  // (krmr_read_past_signature right after that fault): bank 1 comes, the
  // stream after the block is checked as usual, and krmr_finish gives the
  // stream's fault, or the block's again where the stream is whole: never
  // valid. After krmr_finish, krmr_read_past_signature changes nothing.
  Bytes bad = ExampleImage();
  bad[kSignatureOffset + 5] ^= 0x10;
  const Bytes c = ReferenceContainer(bad);
  Bytes dead = c;
  std::fill(dead.end() - 300, dead.end() - 296, 0x00);
  for (const auto& [name, container] :
       {std::pair{"the rest whole", c}, std::pair{"a dead pattern in bank 1", dead},
        std::pair{"a byte after the last", Apply(c, {"", Damage::Op::kAppend, 0, 0x00})}}) {
    SCOPED_TRACE(name);
    const Reading want = Oracle(container);
    ASSERT_EQ(want.fault.kind, KRMR_FAULT_SIGNATURE);
    const krmr_fault past = ReferenceDecode(Bytes(container.begin() + kHeaderSize, container.end()),
                                            kImageSize, {kHeaderSize, 0})
                                .fault;
    krmr_reader r;
    krmr_init(&r);
    Bytes image(kImageSize);
    std::size_t used = 0, made = 0;
    ASSERT_EQ(
        krmr_feed(&r, container.data(), container.size(), &used, image.data(), image.size(), &made),
        KRMR_FAULT);
    ASSERT_EQ(Describe(krmr_fault_of(&r)), Describe(want.fault));
    krmr_read_past_signature(&r);
    EXPECT_EQ(krmr_fault_of(&r).kind, KRMR_FAULT_NONE);
    std::size_t more = 0;
    krmr_feed(&r, container.data() + used, container.size() - used, &used, image.data() + made,
              image.size() - made, &more);
    image.resize(made + more);
    EXPECT_TRUE(SameBytes(image, want.stream));
    EXPECT_EQ(krmr_finish(&r), KRMR_FAULT);
    const std::string verdict = Describe(past.kind == KRMR_FAULT_NONE ? want.fault : past);
    EXPECT_EQ(Describe(krmr_fault_of(&r)), verdict);
    if (want.streamWhole) {
      EXPECT_EQ(krmr_crc32(&r, KRMR_CRC_BANK1), want.crcBank1);
      EXPECT_EQ(krmr_crc32(&r, KRMR_CRC_IMAGE), want.crcImage);
    }
    krmr_read_past_signature(&r);
    EXPECT_EQ(krmr_finish(&r), KRMR_FAULT);
    EXPECT_EQ(Describe(krmr_fault_of(&r)), verdict);
    EXPECT_EQ(krmr_feed(&r, container.data(), 1, &used, image.data(), 1, &more), KRMR_FAULT);
    EXPECT_EQ(used, 0u);
  }
}

TEST(ReaderApi, TwoReadersAtOnceDoNotMeet) {
  // No global state: two containers read in alternating bites of different
  // sizes give what each gives alone.
  const std::array<Bytes, 2> containers = {ReferenceContainer(ExampleImage()),
                                           Apply(ReferenceContainer(MakeImage(ImageKind::kLongest)),
                                                 {"", Damage::Op::kFlipBit, 8 * 40000 + 3, 0})};
  const std::array<std::size_t, 2> bites = {333, 555};
  std::array<krmr_reader, 2> r;
  std::array<Bytes, 2> out = {Bytes(kImageSize), Bytes(kImageSize)};
  std::array<std::size_t, 2> at = {0, 0}, made = {0, 0};
  for (krmr_reader& one : r) krmr_init(&one);
  for (bool more = true; more;) {
    more = false;
    for (std::size_t k = 0; k < 2; ++k) {
      if (at[k] == containers[k].size()) continue;
      std::size_t used = 0, n = 0;
      const krmr_status s = krmr_feed(&r[k], containers[k].data() + at[k],
                                      std::min(bites[k], containers[k].size() - at[k]), &used,
                                      out[k].data() + made[k], kImageSize - made[k], &n);
      at[k] = s == KRMR_FAULT ? containers[k].size() : at[k] + used;
      made[k] += n;
      more = true;
    }
  }
  for (std::size_t k = 0; k < 2; ++k) {
    const Outcome alone = Read(containers[k], Fixed(1u << 20, 1u << 20));
    krmr_finish(&r[k]);
    EXPECT_EQ(Describe(krmr_fault_of(&r[k])), Describe(alone.fault));
    out[k].resize(made[k]);
    EXPECT_TRUE(SameBytes(out[k], alone.image));
  }
}

TEST(ReaderApi, Crc32OfPiecesIsZlibs) {
  // A bootloader's check of a flashed slot, in pieces of every size that
  // matters (none, one byte, odd, a page, the rest): zlib's CRC-32 of the
  // whole, and the reader's of the image it delivered.
  const Bytes data = RandomBytes(5000, 3);
  EXPECT_EQ(krmr_crc32_update(0, nullptr, 0), 0u);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{1024}, data.size()}) {
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < data.size(); at += piece) {
      crc = krmr_crc32_update(crc, data.data() + at, 0);
      crc = krmr_crc32_update(crc, data.data() + at, std::min(piece, data.size() - at));
    }
    EXPECT_EQ(crc, Crc(data.data(), data.size())) << piece;
  }
  const Bytes image = ExampleImage();
  const Outcome o = Read(ExampleContainer(), Fixed(1024, 1024));
  ASSERT_EQ(o.verdict, KRMR_VALID);
  EXPECT_EQ(krmr_crc32_update(0, image.data(), image.size()), o.crcImage);
  EXPECT_EQ(krmr_crc32_update(krmr_crc32_update(0, image.data(), kBankSize),
                              image.data() + kBankSize, kBankSize),
            Crc(image.data(), kImageSize));
}

// The names are part of Krmunpack's JSON: scripts match on them.
TEST(ReaderApi, FaultNames) {
  const std::pair<krmr_fault_kind, std::string_view> names[] = {
      {KRMR_FAULT_NONE, "none"},
      {KRMR_FAULT_SHORT_HEADER, "short_header"},
      {KRMR_FAULT_HEADER_BYTE, "header_byte"},
      {KRMR_FAULT_DEAD_PATTERN, "dead_pattern"},
      {KRMR_FAULT_END_INSIDE_CODE, "end_inside_code"},
      {KRMR_FAULT_END_BEFORE_IMAGE, "end_before_image"},
      {KRMR_FAULT_FILL_BIT, "fill_bit"},
      {KRMR_FAULT_LEFT_OVER, "left_over"},
      {KRMR_FAULT_SIGNATURE, "signature"},
      {static_cast<krmr_fault_kind>(9), "unknown"},
  };
  for (const auto& [kind, name] : names) EXPECT_EQ(krmr_fault_name(kind), name) << kind;
}

}  // namespace
}  // namespace krm::test
