// Krmunpack's checks as its own process: --verify against the sources,
// --compare of two containers, the CRC-32s of --info, and --json for each.
#include <gtest/gtest.h>

#include <zlib.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>

#include "common/Container.h"
#include "tests/TestSupport.h"
#include "tests/ToolRun.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::EmptyContainer;
using test::PackedContainer;
using test::PackedImage;
using test::ReferenceContainer;
using Json = nlohmann::json;

// Two small Intel HEX sources and the bytes they load: bank 0 01 02 03 04,
// bank 1 00 00 AA 55 (a gap below the record loads as 0x00).
const std::string kHex0 = ":0400000001020304F2\r\n:00000001FF\r\n";
const std::string kHex1 = ":02000200AA55FD\n";
const Bytes kHexBank0 = {1, 2, 3, 4};
const Bytes kHexBank1 = {0, 0, 0xAA, 0x55};
// An S-record source for bank 0 and an ELF one for bank 1, each with a gap
// that stays erased; the ELF segment's .bss is not packed.
const Bytes kSrecBank0 = {0x11, 0xFF, 0xFF, 0x22};
const Bytes kElfBank1 = {0x5A, 0xFF, 0xFF, 0xFF, 0x66};

class KrmunpackChecks : public test::ToolRun {
 protected:
  void SetUp() override {
    ToolRun::SetUp();
    test::WriteFile(*this / "a.bin", a_);
    test::WriteFile(*this / "b.bin", b_);
    test::WriteText(*this / "fw.h00", kHex0);
    test::WriteText(*this / "fw.h01", kHex1);
    test::WriteText(*this / "fw.srec", test::SRecord('3', 0x08000000, {0x11}) + "\n" +
                                           test::SRecord('3', 0x08000003, {0x22}) + "\n");
    test::WriteFile(
        *this / "fw.elf",
        test::ElfFile({.bigEndian = true,
                       .segments = {{.address = 0x20000000, .data = {0x5A}},
                                    {.address = 0x20000004, .data = {0x66}, .memorySize = 256}}}));
  }
  // Raw sources: 3,000 random bytes, and 700 bytes of 0x42 (none erased).
  const Bytes a_ = test::RandomBytes(3000, 61);
  const Bytes b_ = Bytes(700, 0x42);
};

Json Parsed(const std::string& text) {
  // One object, and nothing else on standard output.
  return Json::parse(text);
}

// A copy of bytes with one byte changed.
Bytes Changed(Bytes bytes, std::size_t at) {
  bytes[at] ^= 0x01;
  return bytes;
}

TEST_F(KrmunpackChecks, VerifyBuildsTheImageFromTheSourcesAndCompares) {
  struct Case {
    const char* name;
    Bytes container;
    std::vector<std::string> sources;
    std::string out;
    std::string err;
    int status;
  };
  // Intel HEX with 16 bytes from 0xFFF0: Krmpack warns that 0xFFFF's was not
  // packed; the image it gives matches, and --verify has nothing to add.
  const std::string upToEnd = ":10FFF0000102030405060708090A0B0C0D0E0F1079\r\n";
  Bytes endBank(0xFFFF, 0x00);
  for (std::uint8_t i = 0; i < 15; ++i) endBank[0xFFF0u + i] = static_cast<std::uint8_t>(i + 1);
  Bytes manyRanges = a_;
  // None of them a sample of the signature block (0x0C0 + 0x100 k).
  for (std::size_t at = 0x101; at < 0x101 + 10 * 0x20; at += 0x20) manyRanges[at] ^= 0xFF;
  const std::vector<Case> cases = {
      {"raw sources, equal",
       PackedContainer(a_, b_),
       {"a.bin", "b.bin"},
       "fw.krm matches a.bin b.bin\n",
       "",
       0},
      {"Intel HEX sources, equal",
       PackedContainer(kHexBank0, kHexBank1),
       {"fw.h00", "fw.h01"},
       "fw.krm matches fw.h00 fw.h01\n",
       "",
       0},
      {"Intel HEX data for 0xFFFF, not packed",
       PackedContainer(endBank),
       {"end.h00"},
       "fw.krm matches end.h00\n",
       "",
       0},
      {"S-record and ELF sources, equal: gaps erased, .bss not packed",
       PackedContainer(kSrecBank0, kElfBank1),
       {"fw.srec", "fw.elf"},
       "fw.krm matches fw.srec fw.elf\n",
       "",
       0},
      {"an ELF source whose gap the container holds as 0x00",
       PackedContainer(kSrecBank0, Bytes{0x5A, 0x00, 0x00, 0x00, 0x66}),
       {"fw.srec", "fw.elf"},
       "fw.krm does not match fw.srec fw.elf: 3 bytes differ in 1 range\n"
       "Bank 0     the same\n"
       "Bank 1     3 bytes differ, 1 range\n"
       "           0x0001-0x0003  3 bytes\n",
       "",
       1},
      {"a bad S-record: the file, the line and what",
       PackedContainer(a_),
       {"bad.s19"},
       "",
       "Krmunpack: bad.s19: line 2: S5 record counts 2 data records, expected 1, the data "
       "records before it\n",
       2},
      {"an ELF file cut short: its segment and what",
       PackedContainer(a_),
       {"cut.elf"},
       "",
       "Krmunpack: cut.elf: segment 0 (load address 0x08000000, 3,000 bytes) has its bytes at file "
       "offset 0x00000054 to 0x00000C0C, past the file's end at 0x00000C0B: the file is cut "
       "short, build it again\n",
       2},
      {"S-records named .hex: what they look like",
       PackedContainer(a_),
       {"srec.hex"},
       "",
       "Krmunpack: srec.hex: line 1: record is 10 characters long, expected at least 11; the file "
       "looks like Motorola S-record text, not Intel HEX: name it .srec, .s19, .s28, .s37 or .mot "
       "to have it read as S-records\n",
       2},
      {"one source, bank 1 erased",
       PackedContainer(a_),
       {"a.bin"},
       "fw.krm matches a.bin\n",
       "",
       0},
      {"one byte changed in bank 0",
       PackedContainer(Changed(a_, 0x123), b_),
       {"a.bin", "b.bin"},
       "fw.krm does not match a.bin b.bin: 1 byte differs in 1 range\n"
       "Bank 0     1 byte differs, 1 range\n"
       "           0x0123-0x0123  1 byte\n"
       "Bank 1     the same\n",
       "",
       1},
      {"one byte changed in bank 1",
       PackedContainer(kHexBank0, Changed(kHexBank1, 2)),
       {"fw.h00", "fw.h01"},
       "fw.krm does not match fw.h00 fw.h01: 1 byte differs in 1 range\n"
       "Bank 0     the same\n"
       "Bank 1     1 byte differs, 1 range\n"
       "           0x0002-0x0002  1 byte\n",
       "",
       1},
      {"the second source left out",
       PackedContainer(a_, b_),
       {"a.bin"},
       "fw.krm does not match a.bin: 700 bytes differ in 1 range\n"
       "Bank 0     the same\n"
       "Bank 1     700 bytes differ, 1 range\n"
       "           0x0000-0x02BB  700 bytes\n",
       "",
       1},
      {"ten ranges: eight listed",
       PackedContainer(manyRanges),
       {"a.bin"},
       "fw.krm does not match a.bin: 10 bytes differ in 10 ranges\n"
       "Bank 0     10 bytes differ, 10 ranges\n"
       "           0x0101-0x0101  1 byte\n"
       "           0x0121-0x0121  1 byte\n"
       "           0x0141-0x0141  1 byte\n"
       "           0x0161-0x0161  1 byte\n"
       "           0x0181-0x0181  1 byte\n"
       "           0x01A1-0x01A1  1 byte\n"
       "           0x01C1-0x01C1  1 byte\n"
       "           0x01E1-0x01E1  1 byte\n"
       "           ... and 2 more\n"
       "Bank 1     the same\n",
       "",
       1},
      {"a missing source",
       PackedContainer(a_),
       {"nope.bin"},
       "",
       "Krmunpack: nope.bin: cannot read: No such file or directory\n",
       2},
      {"a missing second source",
       PackedContainer(a_),
       {"a.bin", "nope.bin"},
       "",
       "Krmunpack: nope.bin: cannot read: No such file or directory\n",
       2},
      {"a folder as a source",
       PackedContainer(a_),
       {"a.bin", "dir"},
       "",
       "Krmunpack: dir: cannot read: not a regular file\n",
       2},
      {"a bad Intel HEX record: the file, the line and what",
       PackedContainer(a_),
       {"bad.h00"},
       "",
       "Krmunpack: bad.h00: line 2: checksum DB does not match, expected DE\n",
       2},
      {"an invalid container is found first",
       Bytes(EmptyContainer().begin(), EmptyContainer().end() - 11),
       {"nope.bin"},
       "",
       "Krmunpack: fw.krm: code stream ends inside a code at offset 0x180F6 bit 6 (after 131,057 "
       "of 131,072 bytes)\n",
       1},
  };
  fs::create_directory(*this / "dir");
  test::WriteText(*this / "bad.h00", ":0400000001020304F2\r\n:0400040005060708DB\r\n");
  test::WriteText(*this / "end.h00", upToEnd);
  test::WriteText(*this / "bad.s19", test::SRecord('1', 0, {1}) + "\n" + test::SRecord('5', 2, {}));
  const Bytes elf = test::ElfFile({.segments = {{.address = 0x08000000, .data = a_}}});
  test::WriteFile(*this / "cut.elf", Bytes(elf.begin(), elf.end() - 1));
  test::WriteText(*this / "srec.hex", "S9030000FC\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(*this / "fw.krm", c.container);
    std::vector<std::string> args = {"--verify", "fw.krm"};
    args.insert(args.end(), c.sources.begin(), c.sources.end());
    const auto r = Unpack(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
  // Nothing is written by a check.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.bin", "b.bin", "bad.h00", "bad.s19", "cut.elf",
                                               "dir", "end.h00", "fw.elf", "fw.h00", "fw.h01",
                                               "fw.krm", "fw.srec", "srec.hex"}));
}

TEST_F(KrmunpackChecks, CompareShowsWhereTwoImagesDiffer) {
  // Bank 0: 3 KiB of zeros, then one byte changed at 0x0010 and a whole KiB
  // cell at 0x0400 set to 0x5A. Four samples of the signature block lie in
  // that cell (0x04C0 to 0x07C0): block bytes 0xFFF4 to 0xFFF7 change with
  // them, and the sum byte (0x7E becomes 0xE6); the XOR byte does not, as 0x5A
  // goes in four times. Bank 1: 0x2000 bytes of 0x00 added after 700 of 0x42.
  const Bytes oldBank0(0xC00, 0x00);
  Bytes newBank0 = oldBank0;
  newBank0[0x10] = 0x01;
  std::fill(newBank0.begin() + 0x400, newBank0.begin() + 0x800, 0x5A);
  Bytes newBank1 = b_;
  newBank1.resize(b_.size() + 0x2000, 0x00);
  test::WriteFile(*this / "old.krm", PackedContainer(oldBank0, b_));
  test::WriteFile(*this / "same.krm", PackedContainer(oldBank0, b_));
  test::WriteFile(*this / "new.krm", PackedContainer(newBank0, newBank1));
  Bytes cut = EmptyContainer();
  cut.resize(cut.size() - 11);
  test::WriteFile(*this / "cut.krm", cut);

  auto r = Unpack({"--compare", "old.krm", "same.krm"});
  EXPECT_EQ(r.out, "old.krm and same.krm hold the same image\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  r = Unpack({"--compare", "old.krm", "new.krm"});
  EXPECT_EQ(r.out,
            "old.krm and new.krm differ: 9,222 bytes in 5 ranges\n"
            "Bank 0     1,030 bytes differ, 4 ranges\n"
            "           0x0010-0x0010  1 byte\n"
            "             old  00  .\n"
            "             new  01  .\n"
            "           0x0400-0x07FF  1,024 bytes\n"
            "             old  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................\n"
            "             new  5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A  ZZZZZZZZZZZZZZZZ\n"
            "           0xFFF4-0xFFF7  4 bytes\n"
            "             old  00 00 00 00  ....\n"
            "             new  5A 5A 5A 5A  ZZZZ\n"
            "           0xFFFE-0xFFFE  1 byte\n"
            "             old  7E  ~\n"
            "             new  E6  .\n"
            "           0x0000  +#..............\n"
            "           0x4000  ................\n"
            "           0x8000  ................\n"
            "           0xC000  ...............+\n"
            "Bank 1     8,192 bytes differ, 1 range\n"
            "           0x02BC-0x22BB  8,192 bytes\n"
            "             old  FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF  ................\n"
            "             new  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................\n"
            "           0x0000  +#######+.......\n"
            "           0x4000  ................\n"
            "           0x8000  ................\n"
            "           0xC000  ................\n"
            "Map        one cell per KiB: '.' the same, '+' some bytes differ, '#' every byte "
            "differs\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);

  // Either one invalid: its fault, status 1, no comparison.
  for (const auto& args : {std::vector<std::string>{"--compare", "cut.krm", "old.krm"},
                           std::vector<std::string>{"--compare", "old.krm", "cut.krm"}}) {
    r = Unpack(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Krmunpack: cut.krm: code stream ends inside a code at offset 0x180F6 bit 6 (after "
              "131,057 of 131,072 bytes)\n");
    EXPECT_EQ(r.status, 1);
  }
  r = Unpack({"--compare", "old.krm", "nope.krm"});
  EXPECT_EQ(r.err, "Krmunpack: nope.krm: cannot read: No such file or directory\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(KrmunpackChecks, CommandLinesOfTheChecks) {
  test::WriteFile(*this / "c.krm", EmptyContainer());
  struct Case {
    std::vector<std::string> args;
    std::string what;
  };
  for (const Case& c : {
           Case{{"--compare", "c.krm"}, "--compare takes two containers, the old and the new"},
           Case{{"--compare", "c.krm", "c.krm", "d.krm"},
                "--compare takes two containers; 'd.krm' is one too many"},
           Case{{"--verify", "c.krm", "a", "b", "x"},
                "--verify takes a container and at most two sources; 'x' is one too many"},
           Case{{"--info", "c.krm", "a"}, "one container at a time; 'a' is one too many"},
           Case{{"--verify", "--compare", "c.krm", "c.krm"},
                "--verify and --compare exclude each other"},
           Case{{"--json", "c.krm"}, "'--json' applies only to --info, --verify and --compare"},
           Case{{"--compare", "--force", "c.krm", "c.krm"}, "'--force' applies only to extraction"},
           Case{{"--info", "--crc32", "C2E4527C", "c.krm"}, "'--crc32' applies only to --verify"},
           Case{{"--verify", "--crc32=C2E4527G", "c.krm"},
                "--crc32 takes the image's CRC-32, up to 8 hexadecimal digits as --info shows "
                "it, not 'C2E4527G'"},
           Case{{"--verify", "--crc32", "0x1C2E4527C", "c.krm"},
                "--crc32 takes the image's CRC-32, up to 8 hexadecimal digits as --info shows "
                "it, not '0x1C2E4527C'"},
           Case{{"--verify", "c.krm", "--crc32"},
                "--crc32 takes the image's CRC-32, up to 8 hexadecimal digits as --info shows "
                "it, not ''"},
       }) {
    const auto r = Unpack(c.args);
    EXPECT_EQ(r.err, "Krmunpack: " + c.what + "\nTry 'Krmunpack --help'.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 2);
  }
}

// A valid container can hold another image than the one released: flipping
// bit 0x04 of its first stream byte turns image byte 1 from 0x01 into 0x0F
// (the codes 1 1 1 010 of 00 01 become 1 1 1 011, of 00 0F) and the rest
// decodes as before. The CRC-32 that --info gives, carried beside the
// container, catches it with --verify --crc32.
TEST_F(KrmunpackChecks, VerifyChecksTheImagesCrc32) {
  const Bytes source = {0x00, 0x01, 0x02, 0x03};
  const Bytes good = PackedContainer(source);
  Bytes flipped = good;
  flipped[0x100] ^= 0x04;
  test::WriteFile(*this / "fw.krm", good);
  test::WriteFile(*this / "flipped.krm", flipped);
  test::WriteFile(*this / "fw.bin", source);
  Bytes otherImage = PackedImage(source);
  otherImage[1] = 0x0F;
  const std::string crc = Parsed(Unpack({"--info", "--json", "fw.krm"}).out)["image_crc32"];
  char otherCrc[9];
  std::snprintf(otherCrc, sizeof otherCrc, "%08lX",
                crc32(0, otherImage.data(), static_cast<uInt>(otherImage.size())));
  // The damage goes unseen without the CRC-32.
  auto r = Unpack({"--verify", "flipped.krm"});
  EXPECT_EQ(r.out, "flipped.krm" + test::kWellFormed);
  EXPECT_EQ(r.status, 0);

  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  // Copied as Python prints it: "0x" and lower case.
  std::string crcLower = "0x" + crc;
  for (char& ch : crcLower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const Case& c : {
           Case{{"--crc32", crc, "fw.krm"}, "fw.krm matches image CRC-32 " + crc + "\n", 0},
           Case{{"--crc32=" + crcLower, "fw.krm"}, "fw.krm matches image CRC-32 " + crc + "\n", 0},
           Case{{"--crc32", crc, "flipped.krm"},
                "flipped.krm does not match image CRC-32 " + crc + ": its image's CRC-32 is " +
                    otherCrc + "\n",
                1},
           Case{{"--crc32", crc, "fw.krm", "fw.bin"},
                "fw.krm matches fw.bin\nfw.krm matches image CRC-32 " + crc + "\n",
                0},
           Case{{"--crc32", otherCrc, "fw.krm", "fw.bin"},
                "fw.krm matches fw.bin\nfw.krm does not match image CRC-32 " +
                    std::string(otherCrc) + ": its image's CRC-32 is " + crc + "\n",
                1},
       }) {
    std::vector<std::string> args = {"--verify"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[1]);
    r = Unpack(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }

  // JSON: what was expected, what the image has, and whether they match;
  // nothing compared for an invalid container.
  r = Unpack({"--verify", "--json", "--crc32", crc, "flipped.krm"});
  EXPECT_EQ(r.status, 1);
  Json j = Parsed(r.out);
  EXPECT_EQ(j["valid"], true);
  EXPECT_EQ(j["expected_crc32"], crc);
  EXPECT_EQ(j["image_crc32"], otherCrc);
  EXPECT_EQ(j["crc32_matches"], false);
  test::WriteFile(*this / "cut.krm", Bytes(good.begin(), good.end() - 1));
  r = Unpack({"--verify", "--json", "--crc32", crc, "cut.krm"});
  EXPECT_EQ(r.status, 1);
  j = Parsed(r.out);
  EXPECT_EQ(j["expected_crc32"], crc);
  EXPECT_TRUE(j["image_crc32"].is_null());
  EXPECT_TRUE(j["crc32_matches"].is_null());
  r = Unpack({"--verify", "--crc32", crc, "cut.krm"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
}

// The CRC-32s of --info are zlib's, which Python's zlib.crc32 also gives: for
// the empty image (all 0xFF but the sum byte 0x72 and the XOR byte 0xAA at
// 0xFFFE and 0xFFFF) Python says C2E4527C, 4B873D33 and DEAB7E4E.
TEST_F(KrmunpackChecks, InfoShowsZlibsCrc32s) {
  test::WriteFile(*this / "c.krm", EmptyContainer());
  const auto r = Unpack({"--info", "c.krm"});
  EXPECT_NE(r.out.find("\nCRC-32     image C2E4527C, bank 0 4B873D33, bank 1 DEAB7E4E\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 0);
}

TEST_F(KrmunpackChecks, JsonForInfo) {
  Bytes bank0(0x30, 0x11);
  bank0.resize(0x100, 0xFF);
  bank0.push_back(0x22);  // a second range, past an erased gap of 16 or more
  Bytes image = PackedImage(bank0, kHexBank1);
  image[kImageSize - 1] = 0x07;
  test::WriteFile(*this / "c.krm", ReferenceContainer(image));
  auto r = Unpack({"--info", "--json", "c.krm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, test::LastByteWarning("c.krm", "07"));
  Json j = Parsed(r.out);
  EXPECT_EQ(j["container"], "c.krm");
  EXPECT_EQ(j["valid"], true);
  EXPECT_TRUE(j["fault"].is_null());
  const std::string warning = test::LastByteWarning("c.krm", "07");  // "Krmunpack: ...\n"
  EXPECT_EQ(j["warnings"], Json::array({warning.substr(11, warning.size() - 12)}));
  EXPECT_EQ(j["container_bytes"], test::ReadFile(*this / "c.krm").size());
  EXPECT_EQ(j["stream_bytes"], test::ReadFile(*this / "c.krm").size() - 256);
  const Json& sig = j["signature"];
  // Every sample 0xFF (bank 0 ends at 0x100): sum 0x80 + 14 x 0xFF = 0x72, XOR
  // 0xAA with an even count of 0xFF = 0xAA.
  EXPECT_EQ(sig["stored"], "FFFFFFFFFFFFFFFFFFFFFFFFFFFF72AA");
  EXPECT_EQ(sig["recomputed"], "FFFFFFFFFFFFFFFFFFFFFFFFFFFF72AA");
  EXPECT_EQ(sig["matches"], true);
  ASSERT_EQ(j["banks"].size(), 2u);
  EXPECT_EQ(j["banks"][0]["bank"], 0);
  EXPECT_EQ(j["banks"][0]["used_bytes"], 0x31);
  EXPECT_EQ(j["banks"][0]["ranges"], Json::parse(R"([{"first": 0, "last": 47, "bytes": 48},
                            {"first": 256, "last": 256, "bytes": 1}])"));
  EXPECT_EQ(j["banks"][1]["bank"], 1);
  EXPECT_EQ(j["banks"][1]["used_bytes"], 5);  // 00 00 AA 55 and the last byte 07
  for (const Json& bank : j["banks"]) {
    EXPECT_EQ(bank["crc32"].get<std::string>().size(), 8u);
  }
  // The text view shows the same CRC-32s.
  r = Unpack({"--info", "c.krm"});
  EXPECT_NE(r.out.find("CRC-32     image " + j["image_crc32"].get<std::string>() + ", bank 0 " +
                       j["banks"][0]["crc32"].get<std::string>() + ", bank 1 " +
                       j["banks"][1]["crc32"].get<std::string>() + "\n"),
            std::string::npos);

  // Invalid, and unreadable: still one object, with the same status.
  Bytes cut = EmptyContainer();
  cut.resize(cut.size() - 11);
  test::WriteFile(*this / "cut.krm", cut);
  r = Unpack({"--json", "--info", "cut.krm"});
  EXPECT_EQ(r.status, 1);
  j = Parsed(r.out);
  EXPECT_EQ(j["valid"], false);
  EXPECT_EQ(j["fault"],
            "cut.krm: code stream ends inside a code at offset 0x180F6 bit 6 (after 131,057 of "
            "131,072 bytes)");
  EXPECT_EQ(j["container_bytes"], cut.size());
  EXPECT_TRUE(j["image_crc32"].is_null());
  EXPECT_TRUE(j["banks"].is_null());
  r = Unpack({"--json", "--info", "nope.krm"});
  EXPECT_EQ(r.status, 2);
  j = Parsed(r.out);
  EXPECT_EQ(j["valid"], false);
  EXPECT_EQ(j["fault"], "nope.krm: cannot read: No such file or directory");
  EXPECT_TRUE(j["container_bytes"].is_null());
}

// Beside the sentence, "container_fault" holds the fault's values, each
// place the kind has and null for the others, so that a script reads them
// without parsing the sentence.
TEST_F(KrmunpackChecks, JsonHoldsTheFaultsValues) {
  const Bytes& good = EmptyContainer();  // 98,562 bytes
  const auto changed = [&good](std::size_t at, std::uint8_t value) {
    Bytes c = good;
    c[at] = value;
    return c;
  };
  Bytes longer = good;
  longer.push_back(0x00);
  Bytes sum = PackedImage({});
  sum[kSumOffset] = 0x73;
  struct Case {
    const char* name;
    Bytes container;
    const char* values;  // container_fault without "container"
  };
  const std::vector<Case> cases = {
      {"short header", Bytes(good.begin(), good.begin() + 100),
       R"({"kind": "short_header", "offset": 100, "bit": null, "image_offset": null,
           "found": null, "expected": null, "block": null})"},
      {"header byte", changed(4, 'X'),
       R"({"kind": "header_byte", "offset": 4, "bit": null, "image_offset": null,
           "found": 88, "expected": 75, "block": null})"},
      {"dead pattern", changed(256 + 300, 0x02),
       R"({"kind": "dead_pattern", "offset": 556, "bit": 0, "image_offset": 400,
           "found": 2, "expected": null, "block": null})"},
      {"end inside a code", Bytes(good.begin(), good.end() - 11),
       R"({"kind": "end_inside_code", "offset": 98550, "bit": 6, "image_offset": 131057,
           "found": null, "expected": null, "block": null})"},
      {"end before the image", Bytes(good.begin(), good.end() - 10),
       R"({"kind": "end_before_image", "offset": 98551, "bit": 7, "image_offset": 131059,
           "found": null, "expected": null, "block": null})"},
      {"fill bit", changed(good.size() - 1, static_cast<std::uint8_t>(good.back() | 1)),
       R"({"kind": "fill_bit", "offset": 98561, "bit": 7, "image_offset": 131072,
           "found": null, "expected": null, "block": null})"},
      {"left over", longer,
       R"({"kind": "left_over", "offset": 98562, "bit": null, "image_offset": 131072,
           "found": null, "expected": null, "block": null})"},
      {"signature", ReferenceContainer(sum),
       R"({"kind": "signature", "offset": null, "bit": null, "image_offset": 65534,
           "found": 115, "expected": 114, "block": 14})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(*this / "c.krm", c.container);
    Json want = Json::parse(c.values);
    want["container"] = "c.krm";
    for (const char* mode : {"--info", "--verify"}) {
      const auto r = Unpack({mode, "--json", "c.krm"});
      EXPECT_EQ(r.status, 1);
      const Json j = Parsed(r.out);
      EXPECT_EQ(j["fault"], r.err.substr(11, r.err.size() - 12));  // the sentence stays
      EXPECT_EQ(j["container_fault"], want) << mode;
    }
  }

  // Only a container's fault has values: none for a valid container, one
  // that cannot be read, or a source; for --compare, those of the container
  // that "fault" names.
  test::WriteFile(*this / "good.krm", good);
  const auto faultValues = [this](const std::vector<std::string>& args) {
    return Parsed(Unpack(args).out)["container_fault"];
  };
  EXPECT_TRUE(faultValues({"--info", "--json", "good.krm"}).is_null());
  EXPECT_TRUE(faultValues({"--info", "--json", "nope.krm"}).is_null());
  EXPECT_TRUE(faultValues({"--verify", "--json", "good.krm", "nope.h00"}).is_null());
  EXPECT_TRUE(faultValues({"--compare", "--json", "nope.krm", "c.krm"}).is_null());
  for (const auto& [old, new_] :
       {std::pair<const char*, const char*>{"good.krm", "c.krm"}, {"c.krm", "good.krm"}}) {
    const Json values = faultValues({"--compare", "--json", old, new_});
    EXPECT_EQ(values["container"], "c.krm");
    EXPECT_EQ(values["kind"], "signature");
  }
}

TEST_F(KrmunpackChecks, JsonForVerifyAndCompare) {
  test::WriteFile(*this / "fw.krm", PackedContainer(Changed(kHexBank0, 1), kHexBank1));
  test::WriteFile(*this / "good.krm", PackedContainer(kHexBank0, kHexBank1));
  auto r = Unpack({"--verify", "--json", "fw.krm", "fw.h00", "fw.h01"});
  EXPECT_EQ(r.status, 1);
  Json j = Parsed(r.out);
  EXPECT_EQ(j["container"], "fw.krm");
  EXPECT_EQ(j["valid"], true);
  EXPECT_TRUE(j["fault"].is_null());
  EXPECT_EQ(j["warnings"], Json::array());
  EXPECT_EQ(j["sources"], Json::array({"fw.h00", "fw.h01"}));
  EXPECT_EQ(j["matches"], false);
  EXPECT_EQ(j["differences"], Json::parse(R"([{"bank": 0, "first": 1, "last": 1, "bytes": 1}])"));
  EXPECT_EQ(j["differences_total"], 1);

  r = Unpack({"--verify", "--json", "good.krm", "fw.h00", "fw.h01"});
  EXPECT_EQ(r.status, 0);
  j = Parsed(r.out);
  EXPECT_EQ(j["matches"], true);
  EXPECT_EQ(j["differences"], Json::array());
  EXPECT_EQ(j["differences_total"], 0);

  // Without sources nothing is compared; a source that cannot be read.
  r = Unpack({"--verify", "--json", "good.krm"});
  EXPECT_EQ(r.status, 0);
  j = Parsed(r.out);
  EXPECT_EQ(j["valid"], true);
  EXPECT_TRUE(j["matches"].is_null());
  r = Unpack({"--verify", "--json", "good.krm", "nope.h00"});
  EXPECT_EQ(r.status, 2);
  j = Parsed(r.out);
  EXPECT_EQ(j["fault"], "nope.h00: cannot read: No such file or directory");
  EXPECT_TRUE(j["matches"].is_null());

  // --compare: two runs of differing bytes in two banks.
  test::WriteFile(*this / "other.krm", PackedContainer(kHexBank0, {0, 0, 0xAB, 0x55, 0x01, 0x02}));
  r = Unpack({"--compare", "--json", "good.krm", "other.krm"});
  EXPECT_EQ(r.status, 1);
  j = Parsed(r.out);
  EXPECT_EQ(j["old"], "good.krm");
  EXPECT_EQ(j["new"], "other.krm");
  EXPECT_EQ(j["valid"], true);
  EXPECT_EQ(j["same"], false);
  // Each with its first bytes, old and new.
  EXPECT_EQ(
      j["differences"],
      Json::parse(R"([{"bank": 1, "first": 2, "last": 2, "bytes": 1, "old": "AA", "new": "AB"},
                            {"bank": 1, "first": 4, "last": 5, "bytes": 2,
                             "old": "FFFF", "new": "0102"}])"));
  EXPECT_EQ(j["differences_total"], 3);
  r = Unpack({"--compare", "--json", "good.krm", "good.krm"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Parsed(r.out)["same"], true);

  test::WriteFile(*this / "bad.krm", Bytes(100, 0));
  r = Unpack({"--compare", "--json", "good.krm", "bad.krm"});
  EXPECT_EQ(r.status, 1);
  j = Parsed(r.out);
  EXPECT_EQ(j["valid"], false);
  EXPECT_EQ(j["fault"],
            "bad.krm: header byte at offset 0x00 is 0x00, expected 0x4F (the magic \"ORN KRM "
            "V1.0\")");
  EXPECT_TRUE(j["same"].is_null());
}

}  // namespace
}  // namespace krm
