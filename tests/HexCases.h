// The table of small Intel HEX files, each with what loading it must give.
// hex/Hextobin_test.cpp loads every row; krm_seeds (fuzz/seeds.cpp) writes
// every row as a seed of the fuzz_hex target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/TestSupport.h"

namespace krm::test {

struct HexCase {
  std::string name;  // unique in the table
  std::string text;  // the whole file
  // A good load: the loaded count, and the bytes placed below it (all other
  // bytes below it are 00). -1: the load fails on a record, with badLine and
  // reason, and leaves the bank untouched.
  std::int32_t count;
  std::vector<std::pair<std::ptrdiff_t, Bytes>> placed = {};
  long badLine = 0;
  std::string reason = "";
  // A good load with data for 0xFFFF, which the bank does not take: the line
  // of the first record that reached it and the byte the last one put there.
  long lastLine = 0;
  std::uint8_t lastByte = 0;
  // A good load whose records write addresses below 0xFFFF that earlier
  // records wrote: the first such record's line, its first and last address
  // (the upper address added), the line of the record that wrote its first
  // such address first, and how many bytes were written again in all.
  long againLine = 0;
  std::uint32_t againFirst = 0;
  std::uint32_t againLast = 0;
  long againFirstLine = 0;
  std::int64_t againBytes = 0;
};

inline const std::vector<HexCase>& HexCases() {
  static const std::vector<HexCase> cases = [] {
    const auto Record = HexRecord;
    const auto Lines = [](const std::vector<std::string>& lines) { return HexLines(lines); };
    const Bytes r123 = RandomBytes(123, 5);
    const std::string good = Record(0, 0, {1, 2, 3, 4});
    // Two records that load the same bank whatever the line ends.
    const std::vector<std::string> pair = {Record(0x10, 0, {1, 2, 3}), Record(0x40, 0, {9})};
    const std::vector<std::pair<std::ptrdiff_t, Bytes>> pairPlaced = {{0x10, {1, 2, 3}},
                                                                      {0x40, {9}}};
    const std::string pairLf = HexLines(pair, "\n");
    return std::vector<HexCase>{
        // Records and what they place.
        {"two records",
         Lines({":0400000001020304F2", ":0400040005060708DE", ":00000001FF"}),
         8,
         {{0, {1, 2, 3, 4, 5, 6, 7, 8}}}},
        {"gaps arrive as 00",
         Lines({":02000200AA55FD", ":0100080011E6", ":00000001FF"}),
         9,
         {{2, {0xAA, 0x55}}, {8, {0x11}}}},
        {"04 record at the top",
         Lines({":020000040000FA", ":0400000001020304F2", ":00000001FF"}),
         4,
         {{0, {1, 2, 3, 4}}}},
        {"04 record after the data stores nothing",
         Lines({":0400000001020304F2", ":020000040001F9", ":00000001FF"}),
         4,
         {{0, {1, 2, 3, 4}}}},
        {"empty data record raises the count",
         Lines({":0400000001020304F2", ":00100000F0", ":00000001FF"}),
         4096,
         {{0, {1, 2, 3, 4}}}},
        {"record ending at FFFE",
         Lines({":02FFFD00DEAD77", ":00000001FF"}),
         65535,
         {{0xFFFD, {0xDE, 0xAD}}}},
        {"123 data bytes", Lines({Record(0, 0, r123), ":00000001FF"}), 123, {{0, r123}}},
        {"lower-case end-of-file ends reading",
         Lines({":0400000001020304f2", ":00000001ff", "not a record"}),
         4,
         {{0, {1, 2, 3, 4}}}},
        {"two characters plus CR LF are skipped",
         Lines({"ab", ":0400000001020304F2", ":00000001FF"}),
         4,
         {{0, {1, 2, 3, 4}}}},
        {"record mark not examined", Lines({"X0400040005060708DE"}), 8, {{4, {5, 6, 7, 8}}}},
        {"characters after the checksum ignored",
         Lines({":0400000001020304F2  some text :FF"}),
         4,
         {{0, {1, 2, 3, 4}}}},
        {"only the end-of-file line", Lines({":00000001FF"}), 0},
        {"end-of-file record with an address", Lines({":00000001FF", ":00123401B8", "x"}), 0},
        {"03 and 05 records store nothing",
         Lines({":0400000300001234B3", ":0400000508001234A9", ":010002007786"}),
         3,
         {{2, {0x77}}}},
        {"last byte of the bank dropped",
         Lines({Record(0xFFFE, 0, {0x12, 0x34})}),
         65535,
         {{0xFFFE, {0x12}}},
         0,
         "",
         1,
         0x34},
        {"records reaching FFFF: the first one's line, the last one's byte",
         Lines({Record(0, 0, {1}), "ab", Record(0xFFF0, 0, Bytes(16, 0x10)),
                Record(0xFFFF, 0, {0x77}), Record(0xFFFE, 0, {0x55, 0x66})}),
         65535,
         {{0, {1}}, {0xFFF0, Bytes(14, 0x10)}, {0xFFFE, {0x55}}},
         0,
         "",
         3,
         0x66,
         // 0xFFFE written again; 0xFFFF, which the bank does not take, is not counted
         5,
         0xFFFE,
         0xFFFF,
         3,
         1},
        {"records written over: the first one named, every byte counted",
         Lines({Record(0, 4, {0x08, 0x00}), Record(0, 0, {1, 2, 3, 4}),
                Record(0x10, 0, Bytes(16, 0x10)), Record(2, 0, {9, 9, 9}), "ab",
                Record(0x1E, 0, {7, 7, 7}), Record(0x40, 0, {5}), Record(0x3F, 0, {6, 6})}),
         0x41,
         {{0, {1, 2, 9, 9, 9}}, {0x10, Bytes(14, 0x10)}, {0x1E, {7, 7, 7}}, {0x3F, {6, 6}}},
         0,
         "",
         0,
         0,
         4,
         0x08000002,
         0x08000004,
         2,
         2 + 2 + 1},
        {"upper address records that agree, or change before any data",
         Lines({Record(0, 4, {0x12, 0x34}), Record(0, 4, {0, 1}), Record(0x10, 0, {7}),
                Record(0, 2, {0x10, 0x00}), Record(0x20, 0, {8}), Record(0, 4, {0, 2}),
                Record(0, 3, {0, 0, 0, 0}), ":00000001FF"}),
         0x21,
         {{0x10, {7}}, {0x20, {8}}}},

        // Line ends and the end of the file: the same bank every time.
        {"CR LF line ends", Lines(pair), 0x41, pairPlaced},
        {"LF line ends", pairLf, 0x41, pairPlaced},
        {"LF line ends and the end-of-file line", pairLf + ":00000001FF\n", 0x41, pairPlaced},
        {"no line end on the last line", pairLf.substr(0, pairLf.size() - 1), 0x41, pairPlaced},
        {"end-of-file line without a line end", Lines(pair) + ":00000001FF", 0x41, pairPlaced},
        {"empty lines at the end", Lines(pair) + "\r\n\r\n", 0x41, pairPlaced},
        {"CR line ends", HexLines({pair[0], pair[1], ":00000001FF"}, "\r"), 0x41, pairPlaced},
        {"CR, then LF CR LF", pair[0] + "\r" + pair[1] + "\n\r\n", 0x41, pairPlaced},
        {"empty file", "", 0},
        {"one empty line", "\r\n", 0},
        {"three empty LF lines", "\n\n\n", 0},
        // "abc" and its CR are 4 characters: skipped; "abcd" and its CR are a record.
        {"three characters plus CR are skipped",
         HexLines({Record(0, 0, {1}), "abc", Record(1, 0, {2})}, "\r"),
         2,
         {{0, {1, 2}}}},
        {"four characters plus CR are a record",
         HexLines({Record(0, 0, {1}), "abcd", Record(1, 0, {2})}, "\r"),
         -1,
         {},
         2,
         "record is 4 characters long, expected at least 11"},

        // Failing records: each stops the load, naming its line and what was
        // found and expected.
        {"bad checksum in the middle",
         Lines(
             {":0400000001020304F2", ":0400040005060708DB", ":0400080009101112B8", ":00000001FF"}),
         -1,
         {},
         2,
         "checksum DB does not match, expected DE"},
        {"failed record below the loaded count",
         Lines({":080000000102030405060708D4", ":02000200AABB98", ":00000001FF"}),
         -1,
         {},
         2,
         "checksum 98 does not match, expected 97"},
        {"three characters plus CR LF",
         Lines({":0400000001020304F2", "abc"}),
         -1,
         {},
         2,
         "record is 3 characters long, expected at least 11"},
        {"a record reaching 10000 fails",
         Lines({Record(0xFFFE, 0, {1, 2, 3})}),
         -1,
         {},
         1,
         "data at FFFE of 3 bytes reaches 10000, expected at most FFFF"},
        {"G among the data",
         Lines({":04000000010G0304F2"}),
         -1,
         {},
         1,
         "data at column 13 holds 'G', expected a hexadecimal digit"},
        {"blank in the address",
         Lines({good, ":0400 00001020304F2"}),
         -1,
         {},
         2,
         "address at column 6 holds a blank, expected a hexadecimal digit"},
        {"minus in the byte count",
         Lines({":0-00000001FF"}),
         -1,
         {},
         1,
         "byte count at column 3 holds '-', expected a hexadecimal digit"},
        {"control byte in the record type",
         Lines({":000000\x01"
                "1FF"}),
         -1,
         {},
         1,
         "record type at column 8 holds byte 01, expected a hexadecimal digit"},
        {"a CR inside a record ends its line",
         Lines({":040000000102030\r4F2"}),
         -1,
         {},
         1,
         "record is 16 characters long, expected 19 for 4 data bytes"},
        {"Z in the checksum",
         Lines({":0400000001020304FZ"}),
         -1,
         {},
         1,
         "checksum at column 19 holds 'Z', expected a hexadecimal digit"},
        {"record shorter than its byte count",
         Lines({":0400000001020304"}),
         -1,
         {},
         1,
         "record is 17 characters long, expected 19 for 4 data bytes"},
        // One character short: the line end must not stand in for the
        // checksum's last digit.
        {"record one character short, CR LF",
         Lines({":0400000001020304F"}),
         -1,
         {},
         1,
         "record is 18 characters long, expected 19 for 4 data bytes"},
        {"record one character short, LF",
         ":0400000001020304F\n",
         -1,
         {},
         1,
         "record is 18 characters long, expected 19 for 4 data bytes"},
        {"record one character short, CR",
         ":0400000001020304F\r",
         -1,
         {},
         1,
         "record is 18 characters long, expected 19 for 4 data bytes"},
        // Whether the line begins with a record mark is not examined, so an
        // empty line before a record must not be taken as its mark.
        {"an empty line, then a record without its mark",
         "\n0400000001020304F2\r\n",
         -1,
         {},
         2,
         "record is 18 characters long, expected 139 for 64 data bytes"},
        // After a good record, an empty LF line is a line of its own, not the
        // mark of the record that follows.
        {"a record, an empty line, then a record without its mark",
         ":0400000001020304F2\n\n0400040005060708DE\n:00000001FF\n",
         -1,
         {},
         3,
         "record is 18 characters long, expected 139 for 64 data bytes"},
        {"a typo in a data byte's high digit: the whole checksum byte tells",
         Lines({":0400000001021304F2"}),
         -1,
         {},
         1,
         "checksum F2 does not match, expected E2"},
        {"record shorter than 11 characters",
         Lines({":01000000"}),
         -1,
         {},
         1,
         "record is 9 characters long, expected at least 11"},
        {"an empty line counts as a line",
         Lines({"", good, "abc"}),
         -1,
         {},
         3,
         "record is 3 characters long, expected at least 11"},
        {"record type 06",
         Lines({":00000006FA"}),
         -1,
         {},
         1,
         "record type 06 is unknown, expected 00 to 05"},
        {"checksum one off",
         Lines({":00000001FE"}),
         -1,
         {},
         1,
         "checksum FE does not match, expected FF"},
        {"end-of-file record with a data byte",
         Lines({":01000001AA54"}),
         -1,
         {},
         1,
         "end-of-file record has 1 data byte, expected 0"},
        {"02 record with 1 data byte",
         Lines({Record(0, 2, {0x10})}),
         -1,
         {},
         1,
         "extended segment address record has 1 data byte, expected 2"},
        {"04 record with 4 data bytes",
         Lines({Record(0, 4, {0, 0, 0, 0})}),
         -1,
         {},
         1,
         "extended linear address record has 4 data bytes, expected 2"},
        {"03 record with 2 data bytes",
         Lines({Record(0, 3, {0, 0})}),
         -1,
         {},
         1,
         "start segment address record has 2 data bytes, expected 4"},
        {"05 record without data",
         Lines({Record(0, 5, {})}),
         -1,
         {},
         1,
         "start linear address record has 0 data bytes, expected 4"},
        {"data under a new 04 upper address",
         Lines({good, Record(0, 4, {0, 1}), good}),
         -1,
         {},
         3,
         "data under upper address 00010000, expected 00000000 as for the first data "
         "record (line 1)"},
        {"data under a 04 upper address other than the 02 one",
         Lines({Record(0, 2, {0x10, 0x00}), good, Record(0, 4, {0, 0}), Record(0x10, 0, {})}),
         -1,
         {},
         4,
         "data under upper address 00000000, expected 00010000 as for the first data "
         "record (line 2)"},
        {"255 bytes at FF02 reach 10000",
         Lines({Record(0xFF02, 0, RandomBytes(255, 1))}),
         -1,
         {},
         1,
         "data at FF02 of 255 bytes reaches 10000, expected at most FFFF"},
        {"2 bytes at FFFF reach 10000",
         Lines({Record(0xFFFF, 0, {1, 2})}),
         -1,
         {},
         1,
         "data at FFFF of 2 bytes reaches 10000, expected at most FFFF"},
    };
  }();
  return cases;
}

}  // namespace krm::test
