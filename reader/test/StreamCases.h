// SPDX-License-Identifier: MIT
// The tables of code streams that the encoder's and the reader's tests
// check, one copy: known streams for known bytes, and faulty streams with the
// fault each must be reported as. vlc/Vlcunit_test.cpp and
// reader/krm_reader_test.cpp run them; krm_seeds (fuzz/seeds.cpp) writes each
// row as a seed of the fuzz_decode target. On the oracle (oracle.h) alone.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "krm_reader.h"
#include "oracle.h"

namespace krm::test {

// Bytes fed and the code stream they make, worked out by hand from the code
// table.
struct StreamCase {
  const char* name;
  Bytes in;
  Bytes stream;
};

inline void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

inline const std::vector<StreamCase>& StreamCases() {
  static const std::vector<StreamCase> cases = {
      {"nothing", {}, {}},
      {"00", {0x00}, {0xC0}},
      {"FF", {0xFF}, {0x6C}},
      {"00 00", {0x00, 0x00}, {0xF0}},
      {"00 00 00 00, 8 bits: no fill byte", {0x00, 0x00, 0x00, 0x00}, {0xFF}},
      {"FF FF", {0xFF, 0xFF}, {0x6D, 0xB0}},
      {"0F", {0x0F}, {0xB0}},
      {"F0", {0xF0}, {0x70}},
      {"80", {0x80}, {0x38}},
      {"12", {0x12}, {0x44}},
      {"12 34", {0x12, 0x34}, {0x44, 0x10, 0x18}},
      {"A5, 16 bits: no fill byte", {0xA5}, {0x0A, 0x0B}},
      {"13 60, a 00 inside the stream", {0x13, 0x60}, {0x41, 0x00, 0xB0}},
      {"01 to EF",
       {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
       {0xA2, 0x08, 0x0C, 0x16, 0x0A, 0x33, 0x0E, 0x14, 0x12, 0x20, 0x70, 0x66}},
  };
  return cases;
}

// A stream read for count bytes, and the fault it must be reported as: its
// kind, the stream byte and bit where it starts, the whole bytes decoded
// before it and, for a dead pattern, the 8 bits found there.
struct FaultCase {
  const char* name;
  Bytes stream;
  std::size_t count;
  krmr_fault_kind kind;
  std::size_t byteOffset;
  unsigned bit;
  std::size_t decoded;
  std::uint8_t found = 0;
};

inline const std::vector<FaultCase>& FaultCases() {
  // 300 bytes of 0xFF: 1800 bits, 225 whole stream bytes, so faults after
  // them are found past the 8-byte loads.
  static const Bytes longFf = ReferenceEncode(Bytes(300, 0xFF));
  static const Bytes longFfExtra = [] {
    Bytes s = longFf;
    s.push_back(0x00);
    return s;
  }();
  static const Bytes longFfDead = [] {
    Bytes s = longFf;
    s[99] = 0x00;  // bit 792: a code boundary, after 132 bytes of 6 bits
    return s;
  }();
  static const std::vector<FaultCase> cases = {
      // "11" is 0x00; then a dead pattern at bit 2.
      {"dead 00", FromBits("11 00000000"), 2, KRMR_FAULT_DEAD_PATTERN, 0, 2, 1, 0x00},
      {"dead 01", FromBits("11 00000001"), 2, KRMR_FAULT_DEAD_PATTERN, 0, 2, 1, 0x01},
      {"dead 02", FromBits("11 00000010"), 2, KRMR_FAULT_DEAD_PATTERN, 0, 2, 1, 0x02},
      {"dead 03", FromBits("11 00000011"), 2, KRMR_FAULT_DEAD_PATTERN, 0, 2, 1, 0x03},
      {"dead 04", FromBits("11 00000100"), 2, KRMR_FAULT_DEAD_PATTERN, 0, 2, 1, 0x04},
      {"dead in low half", FromBits("011 00000100"), 1, KRMR_FAULT_DEAD_PATTERN, 0, 3, 0, 0x04},
      {"dead in main loop", longFfDead, 300, KRMR_FAULT_DEAD_PATTERN, 99, 0, 132, 0x00},
      {"ends inside a code", FromBits("11 000010"), 2, KRMR_FAULT_END_INSIDE_CODE, 0, 2, 1},
      {"cut inside the last code", FromBits("010 00001"), 1, KRMR_FAULT_END_INSIDE_CODE, 0, 3, 0},
      {"ends before the count", {0xC0}, 2, KRMR_FAULT_END_BEFORE_IMAGE, 0, 2, 1},
      {"empty stream", {}, 1, KRMR_FAULT_END_BEFORE_IMAGE, 0, 0, 0},
      {"ends between halves", {0x60}, 1, KRMR_FAULT_END_BEFORE_IMAGE, 0, 3, 0},
      {"fill bit 7", {0xC1}, 1, KRMR_FAULT_FILL_BIT, 0, 7, 1},
      {"fill bit 2", {0xE0}, 1, KRMR_FAULT_FILL_BIT, 0, 2, 1},
      {"one extra byte", {0xFF, 0x00}, 4, KRMR_FAULT_LEFT_OVER, 1, 0, 4},
      {"nothing expected", {0x00}, 0, KRMR_FAULT_LEFT_OVER, 0, 0, 0},
      {"extra after main loop", longFfExtra, 300, KRMR_FAULT_LEFT_OVER, 225, 0, 300},
      {"one byte too few", longFf, 301, KRMR_FAULT_END_BEFORE_IMAGE, 225, 0, 300},
  };
  return cases;
}

}  // namespace krm::test
