// The table of small Motorola S-record files, each with what loading it must
// give. hex/SRecordSource_test.cpp loads every row; krm_seeds (fuzz/seeds.cpp)
// writes every row as a seed of the fuzz_srec target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/TestSupport.h"

namespace krm::test {

struct SRecordCase {
  std::string name;  // unique in the table
  std::string text;  // the whole file
  // A good load: the loaded count, and the bytes placed (every other byte
  // keeps the bank's value). -1: the load fails on a record, with badLine
  // and reason, and leaves the bank untouched.
  std::int32_t count;
  std::vector<std::pair<std::ptrdiff_t, Bytes>> placed = {};
  long badLine = 0;
  std::string reason = "";
  // A good load with data for 0xFFFF: the line of the first record that
  // reached it and the byte the last one put there.
  long lastLine = 0;
  std::uint8_t lastByte = 0;
  // A good load whose records write addresses again: the first such record's
  // line, its addresses, the line that wrote its first such address first,
  // and how many bytes were written again in all.
  long againLine = 0;
  std::uint32_t againFirst = 0;
  std::uint32_t againLast = 0;
  long againFirstLine = 0;
  std::int64_t againBytes = 0;
};

inline const std::vector<SRecordCase>& SRecordCases() {
  static const std::vector<SRecordCase> cases = [] {
    const auto S = SRecord;
    const auto Lines = [](const std::vector<std::string>& lines) { return HexLines(lines, "\n"); };
    const std::string header = S('0', 0, AsBytes("fw.srec"));
    const Bytes r252 = RandomBytes(252, 9);   // the most an S1 record holds
    const Bytes r250 = RandomBytes(250, 10);  // the most an S3 record holds
    const std::vector<std::string> pair = {S('1', 0x10, {1, 2, 3}), S('1', 0x40, {9})};
    const std::vector<std::pair<std::ptrdiff_t, Bytes>> pairPlaced = {{0x10, {1, 2, 3}},
                                                                      {0x40, {9}}};
    return std::vector<SRecordCase>{
        // Records and what they place; gaps keep the bank's value.
        {"S0, S1 records, S5, S9",
         Lines(
             {header, S('1', 0, {1, 2, 3, 4}), S('1', 0x10, {5, 6}), S('5', 2, {}), S('9', 0, {})}),
         0x12,
         {{0, {1, 2, 3, 4}}, {0x10, {5, 6}}}},
        {"S2 records: the upper 8 address bits choose the window",
         Lines({S('2', 0x012340, {7, 8}), S('2', 0x01FFF0, {9}), S('8', 0x012340, {})}),
         0xFFF1,
         {{0x2340, {7, 8}}, {0xFFF0, {9}}}},
        {"S3 records under 0x08000000, S7 end",
         Lines({header, S('3', 0x08000000, {0xAA, 0xBB}), S('3', 0x08000100, r250), S('5', 2, {}),
                S('7', 0x08000000, {})}),
         0x100 + 250,
         {{0, {0xAA, 0xBB}}, {0x100, r250}}},
        {"S6 counts the data records",
         Lines({S('1', 0, {1}), S('1', 1, {2}), S('1', 2, {3}), S('6', 3, {})}),
         3,
         {{0, {1, 2, 3}}}},
        {"lines after the end are not read",
         Lines({S('1', 0, {1}), S('9', 0, {}), "not a record", S('1', 4, {2})}),
         1,
         {{0, {1}}}},
        {"no end record", Lines({S('1', 0x20, {5})}), 0x21, {{0x20, {5}}}},
        {"lower-case digits", "S1050000abcd82\n", 2, {{0, {0xAB, 0xCD}}}},
        {"blank lines and blanks after the checksum",
         "\n   \n" + S('1', 0, {1}) + "  \t\n\n" + S('9', 0, {}) + "\n",
         1,
         {{0, {1}}}},
        {"a record of no data bytes raises the count", Lines({S('1', 0x1000, {})}), 0x1000},
        {"a header alone", Lines({header, S('9', 0, {})}), 0},
        {"empty file", "", 0},
        {"CR LF line ends", HexLines(pair), 0x41, pairPlaced},
        {"CR line ends", HexLines(pair, "\r"), 0x41, pairPlaced},
        {"no line end on the last line", pair[0] + "\n" + pair[1], 0x41, pairPlaced},
        {"the byte at FFFF is not taken: the first line, the last byte",
         Lines({S('1', 0xFFF8, Bytes(8, 0x11)), S('1', 0xFFFF, {0x22})}),
         0xFFFF,
         {{0xFFF8, Bytes(7, 0x11)}},
         0,
         "",
         1,
         0x22},
        {"a record over the window's end: its piece up to FFFF only",
         Lines({S('3', 0x0800FFF0, Bytes(16, 0x33))}),
         0xFFFF,
         {{0xFFF0, Bytes(15, 0x33)}},
         0,
         "",
         1,
         0x33},
        {"records written over: the first one named, every byte counted",
         Lines({S('3', 0x08000000, {1, 2, 3, 4}), S('3', 0x08000002, {5, 6, 7}),
                S('3', 0x08000000, {8})}),
         5,
         {{0, {8, 2, 5, 6, 7}}},
         0,
         "",
         0,
         0,
         2,
         0x08000002,
         0x08000004,
         1,
         3},

        // Failing records: each stops the load, naming its line and what was
        // found and expected.
        {"checksum one off",
         Lines({S('1', 0, {1}), "S9030000FD"}),
         -1,
         {},
         2,
         "checksum FD does not match, expected FC"},
        {"a typo in a data digit",
         Lines({"S1050000ABCE82"}),
         -1,
         {},
         1,
         "checksum 82 does not match, expected 81"},
        {"S4, which is no record type",
         Lines({S('1', 0, {1}), "S4030000FC"}),
         -1,
         {},
         2,
         "record type S4 is unknown, expected S0 to S3 or S5 to S9"},
        {"a letter for the type",
         Lines({"SA030000FC"}),
         -1,
         {},
         1,
         "record type SA is unknown, expected S0 to S3 or S5 to S9"},
        {"Intel HEX's record mark",
         Lines({":0400000001020304F2"}),
         -1,
         {},
         1,
         "record mark at column 1 holds ':', expected 'S'"},
        {"lower-case record mark",
         Lines({"s9030000FC"}),
         -1,
         {},
         1,
         "record mark at column 1 holds 's', expected 'S'"},
        {"a byte-order mark first",
         "\xEF\xBB\xBF" + S('1', 0, {1}) + "\n",
         -1,
         {},
         1,
         "record mark at column 1 holds byte EF, expected 'S'"},
        {"the mark and type alone",
         Lines({"S1"}),
         -1,
         {},
         1,
         "record is 2 characters long, expected at least 10"},
        {"shorter than an S3 record can be",
         Lines({"S3040000FB"}),
         -1,
         {},
         1,
         "record is 10 characters long, expected at least 14"},
        {"G in the byte count",
         Lines({"S1G50000ABCD82"}),
         -1,
         {},
         1,
         "byte count at column 3 holds 'G', expected a hexadecimal digit"},
        {"a blank in the address",
         Lines({"S1050 00ABCD82"}),
         -1,
         {},
         1,
         "address at column 6 holds a blank, expected a hexadecimal digit"},
        {"Z in the data",
         Lines({"S1050000ABZD82"}),
         -1,
         {},
         1,
         "data at column 11 holds 'Z', expected a hexadecimal digit"},
        {"a control byte in the checksum",
         Lines({"S1050000ABCD8\x01"}),
         -1,
         {},
         1,
         "checksum at column 14 holds byte 01, expected a hexadecimal digit"},
        {"a count too small for the address",
         Lines({"S203000000FC"}),
         -1,
         {},
         1,
         "byte count 03 is too small for an S2 record, expected at least 04"},
        {"shorter than its count",
         Lines({"S1050000AB"}),
         -1,
         {},
         1,
         "record is 10 characters long, expected 14 for 2 data bytes"},
        {"longer than its count",
         Lines({"S1050000ABCD8200"}),
         -1,
         {},
         1,
         "record is 16 characters long, expected 14 for 2 data bytes"},
        {"text after the checksum",
         Lines({S('1', 0, {1}) + " ; reset vector"}),
         -1,
         {},
         1,
         "record is 27 characters long, expected 12 for 1 data byte"},
        {"S5 counting records that are not there",
         Lines({S('1', 0, {1}), S('1', 1, {2}), S('5', 3, {})}),
         -1,
         {},
         3,
         "S5 record counts 3 data records, expected 2, the data records before it"},
        {"S5 before any data",
         Lines({header, S('5', 1, {}), S('1', 0, {1})}),
         -1,
         {},
         2,
         "S5 record counts 1 data record, expected 0, the data records before it"},
        {"S9 with a data byte",
         Lines({S('1', 0, {1}), S('9', 0, {0x42})}),
         -1,
         {},
         2,
         "S9 record has 1 data byte, expected 0"},
        {"data under another window",
         Lines({header, S('3', 0x08000000, {1}), S('3', 0x08010000, {2})}),
         -1,
         {},
         3,
         "data under upper address 08010000, expected 08000000 as for the first data record "
         "(line 2)"},
        {"a record across the window's end, then more",
         Lines({S('3', 0x0800FFF8, Bytes(16, 1)), S('3', 0x08010008, {2})}),
         -1,
         {},
         1,
         "data under upper address 08010000, expected 08000000 as for the first data record "
         "(line 1)"},
        {"a record past the last address there is",
         Lines({S('3', 0xFFFFFFF8, Bytes(16, 1))}),
         -1,
         {},
         1,
         "data at FFF8 of 16 bytes reaches 10007, expected at most FFFF"},
        {"an S1 record of 252 bytes at the top",
         Lines({S('1', 0xFF10, r252)}),
         -1,
         {},
         1,
         "data under upper address 00010000, expected 00000000 as for the first data record "
         "(line 1)"},
    };
  }();
  return cases;
}

}  // namespace krm::test
