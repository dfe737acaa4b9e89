// The table of small ELF files, each with what loading it must give.
// hex/ElfSource_test.cpp loads every row, driver/Messages_test.cpp words
// every failing one; krm_seeds (fuzz/seeds.cpp) writes every row as a seed
// of the fuzz_elf target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/TestSupport.h"

namespace krm::test {

struct ElfCase {
  std::string name;  // unique in the table
  Bytes bytes;       // the whole file
  // A good load: the loaded count, and the bytes placed (every other byte
  // keeps the bank's value). -1: the load fails, and leaves the bank
  // untouched; reason: what Krmpack's error line says after the file's name,
  // without the full stop.
  std::int32_t count;
  std::vector<std::pair<std::ptrdiff_t, Bytes>> placed = {};
  std::string reason = "";
  // A good load with data for 0xFFFF: the first segment that reached it and
  // the byte the last one put there.
  long lastSegment = -1;
  std::uint8_t lastByte = 0;
};

inline const std::vector<ElfCase>& ElfCases() {
  static const std::vector<ElfCase> cases = [] {
    const Bytes code = RandomBytes(300, 31);
    const Bytes data = RandomBytes(40, 32);
    // A firmware as a cross linker lays it out: code at the flash's start,
    // .data's load image after it (run from RAM, its virtual address), .bss
    // beyond its bytes in the file.
    const auto firmware = [&](bool wide, bool bigEndian) {
      return ElfFile({.wide = wide,
                      .bigEndian = bigEndian,
                      .segments = {{.address = 0x08000000, .data = code},
                                   {.address = 0x08000000 + 300,
                                    .data = data,
                                    .memorySize = 40 + 512,
                                    .virtualAddress = 0x20000000}}});
    };
    const std::vector<std::pair<std::ptrdiff_t, Bytes>> firmwarePlaced = {{0, code}, {300, data}};
    const Bytes good32 = firmware(false, false);
    // The same file with a field changed or its end cut off.
    const auto changed = [](Bytes b, std::size_t at, std::uint8_t value) {
      b[at] = value;
      return b;
    };
    const auto cut = [](const Bytes& b, std::size_t n) {
      return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    };
    const std::string segment1 = "segment 1 (load address 0x0800012C, 40 bytes)";
    return std::vector<ElfCase>{
        // What is placed: each PT_LOAD segment's file bytes at its load address.
        {"32-bit little-endian firmware", good32, 340, firmwarePlaced},
        {"32-bit big-endian firmware", firmware(false, true), 340, firmwarePlaced},
        {"64-bit little-endian firmware", firmware(true, false), 340, firmwarePlaced},
        {"64-bit big-endian firmware", firmware(true, true), 340, firmwarePlaced},
        {"segments out of address order",
         ElfFile(
             {.segments = {{.address = 0x100, .data = {3, 4}}, {.address = 0x10, .data = {1, 2}}}}),
         0x102,
         {{0x10, {1, 2}}, {0x100, {3, 4}}}},
        {"segments other than PT_LOAD, and one of .bss alone, give nothing",
         ElfFile({.segments = {{.type = 4, .address = 0x30000000, .data = {9, 9}},
                               {.address = 0x1000, .data = {5}},
                               {.address = 0x20000000, .data = {}, .memorySize = 4096},
                               {.type = 0x6474E551, .address = 0x40000000, .data = {8}}}}),
         0x1001,
         {{0x1000, {5}}}},
        {"segments that share their bytes in the file",
         ElfFile({.segments = {{.address = 0x08000000, .data = {1, 2, 3, 4}, .fileOffset = 0x100},
                               {.address = 0x08000010, .data = {3, 4}, .fileOffset = 0x102}}}),
         0x12,
         {{0, {1, 2, 3, 4}}, {0x10, {3, 4}}}},
        {"a segment whose bytes lie in the ELF header",
         ElfFile(
             {.segments = {{.address = 0x08000000, .data = Bytes(8, 0x77), .fileOffset = 0x20}}}),
         8,
         {{0, Bytes(8, 0x77)}}},
        {"no program headers", ElfFile({}), 0},
        {"a segment that reaches 0xFFFF: its byte not taken",
         ElfFile({.segments = {{.address = 0x0800FFF0, .data = Bytes(16, 0x44)}}}),
         0xFFFF,
         {{0xFFF0, Bytes(15, 0x44)}},
         "",
         0,
         0x44},

        // What cannot be read, each with the words of Krmpack's error 005.
        {"not an ELF file",
         changed(good32, 3, 'G'),
         -1,
         {},
         ": the file does not begin as an ELF file does (7F 45 4C 46, 0x7F \"ELF\")"},
        {"a header cut short",
         cut(good32, 30),
         -1,
         {},
         ": the file is 30 bytes long, expected at least 52 bytes for its ELF header: it is cut "
         "short, build it again"},
        {"a 64-bit header cut short",
         cut(firmware(true, false), 60),
         -1,
         {},
         ": the file is 60 bytes long, expected at least 64 bytes for its ELF header: it is cut "
         "short, build it again"},
        {"the first bytes of an ELF file alone",
         cut(good32, 10),
         -1,
         {},
         ": the file is 10 bytes long, expected at least 52 bytes for its ELF header: it is cut "
         "short, build it again"},
        {"class 3",
         changed(good32, 4, 3),
         -1,
         {},
         ": ELF class at offset 4 is 03, expected 01 (32-bit) or 02 (64-bit)"},
        {"byte order 0",
         changed(good32, 5, 0),
         -1,
         {},
         ": ELF byte order at offset 5 is 00, expected 01 (little-endian) or 02 (big-endian)"},
        {"version 2",
         changed(good32, 6, 2),
         -1,
         {},
         ": ELF version at offset 6 is 02, expected 01"},
        {"program headers of another size",
         changed(good32, 42, 40),
         -1,
         {},
         ": program headers of 40 bytes each, expected 32 bytes for the file's class"},
        {"program headers cut off",
         cut(good32, 52 + 40),
         -1,
         {},
         ": the program headers end at offset 0x00000074, past the file's end at 0x0000005C: the "
         "file is cut short, build it again"},
        {"a count of program headers kept elsewhere",
         changed(changed(good32, 44, 0xFF), 45, 0xFF),
         -1,
         {},
         ": the count of program headers is 0xFFFF, which keeps the true count elsewhere: more "
         "segments than a firmware has"},
        {"a segment cut off by the file's end",
         cut(good32, good32.size() - 1),
         -1,
         {},
         ": " + segment1 +
             " has its bytes at file offset 0x000001A0 to 0x000001C8, past the file's end at "
             "0x000001C7: the file is cut short, build it again"},
        {"more bytes in the file than in memory",
         ElfFile({.segments = {{.address = 0x1000, .data = Bytes(64, 1), .memorySize = 32}}}),
         -1,
         {},
         ": segment 0 (load address 0x00001000, 64 bytes) has more bytes in the file than the 32 "
         "bytes it takes in memory"},
        {"a segment past 32 bits",
         ElfFile({.wide = true, .segments = {{.address = 0xFFFFFFF0, .data = Bytes(32, 1)}}}),
         -1,
         {},
         ": segment 0 (load address 0xFFFFFFF0, 32 bytes) reaches past address 0xFFFFFFFF"},
        {"a segment above 32 bits",
         ElfFile({.wide = true, .segments = {{.address = 0x100000000ull, .data = {1}}}}),
         -1,
         {},
         ": segment 0 (load address 0x0000000100000000, 1 byte) reaches past address 0xFFFFFFFF"},
        {"overlapping segments",
         ElfFile({.segments = {{.address = 0x08000000, .data = Bytes(512, 1)},
                               {.address = 0x08000400, .data = {2}},
                               {.address = 0x08000100, .data = Bytes(16, 3)}}}),
         -1,
         {},
         ": segment 2 (load address 0x08000100, 16 bytes) overlaps segment 0 (load address "
         "0x08000000, 512 bytes): their bytes would land on the same addresses; link them apart"},
        {"a segment in another window",
         ElfFile({.segments = {{.address = 0x08000000, .data = code},
                               {.address = 0x08010000, .data = data}}}),
         -1,
         {},
         " segment 1 (load address 0x08010000, 40 bytes): data under upper address 08010000, "
         "expected 08000000 as for the first segment (segment 0); the file's data spans 2 windows "
         "of 64 KiB, 0x08000000-0x08010027, and a bank holds one: give each window its own "
         "source, e.g. objcopy -O srec app.elf app.srec, then srec_cat app.srec -crop 0x08000000 "
         "0x08010000 -offset -0x08000000 -o app.bank0.srec for bank 0 and srec_cat app.srec -crop "
         "0x08010000 0x08020000 -offset -0x08010000 -o app.bank1.srec for bank 1 (S-records keep "
         "the gaps erased), and pack the two"},
        {"one segment across three windows",
         ElfFile({.segments = {{.address = 0x0800F000, .data = RandomBytes(0x12000, 33)}}}),
         -1,
         {},
         " segment 0 (load address 0x0800F000, 73,728 bytes): data under upper address 08010000, "
         "expected 08000000 as for the "
         "first segment (segment 0); the file's data spans 3 windows of 64 KiB, "
         "0x0800F000-0x08020FFF, and a container holds two, one in each bank: the firmware "
         "does not fit in one container"},
    };
  }();
  return cases;
}

}  // namespace krm::test
