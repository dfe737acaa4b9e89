/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The Krmpack developers */
/* Writes krm_reader_fast.h, the tables of the reader's fast build, to standard
 * output: every one is worked out here from the code table
 * (krm_format.h) and from the CRC-32 polynomial. The build checks that the
 * file in the tree is what this program writes. The table of the code that
 * 8 bits begin with, which both builds use, the compiler works out from
 * krm_format.h (krm_reader.c). */
#include <stdint.h>
#include <stdio.h>

#include "krm_format.h"

static const unsigned kNibbles[16] = {KRMR_NIBBLE_CODE(KRMR_NIBBLE_OF)};
static const unsigned kCodes[16] = {KRMR_NIBBLE_CODE(KRMR_CODE_OF)};
static const unsigned kLengths[16] = {KRMR_NIBBLE_CODE(KRMR_LENGTH_OF)};

static unsigned nibble_at[256];
static unsigned byte_length[16384];

/* digits: 0 for decimal, else the hexadecimal digits of each value. */
static void Row(const char* name, const char* what, const unsigned* values, unsigned n, int digits,
                unsigned per_line) {
  unsigned i;
  printf("\n/* %s */\n#define %s \\\n", what, name);
  for (i = 0; i < n; ++i) {
    printf(i % per_line == 0 ? "  " : " ");
    if (digits == 0) {
      printf("%u", values[i]);
    } else {
      printf("0x%0*X%s", digits, values[i], digits == 8 ? "u" : "");
    }
    printf(i + 1 == n ? "\n" : (i % per_line == per_line - 1 ? ", \\\n" : ","));
  }
}

int main(void) {
  unsigned t, k, b;
  static unsigned crc_values[2 * 256];
  /* Each 8-bit pattern: the code it starts with, nibble | length << 4. */
  for (t = 0; t < 256; ++t) {
    for (k = 0; k < 16; ++k) {
      if ((t >> (8 - kLengths[k])) == kCodes[k]) nibble_at[t] = kNibbles[k] | kLengths[k] << 4;
    }
  }
  /* A byte's two codes fit in 16 bits, and the first 14 tell their lengths.
   * Where no byte starts, 1. */
  for (t = 0; t < 16384; ++t) byte_length[t] = 1;
  for (b = 0; b < 65536; ++b) {
    const unsigned high = nibble_at[b >> 8];
    unsigned low;
    if (high == 0) continue;
    low = nibble_at[((b << (high >> 4)) & 0xFFFF) >> 8];
    if (low == 0) continue;
    byte_length[b >> 2] = (high >> 4) + (low >> 4);
  }
  /* The CRC-32 step of byte t, then of t followed by one zero byte: two
   * bytes at a time in one step. */
  for (t = 0; t < 256; ++t) {
    uint32_t c = t;
    for (k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crc_values[t] = (unsigned)c;
  }
  for (k = 1; k < 2; ++k) {
    for (t = 0; t < 256; ++t) {
      const unsigned before = crc_values[256 * (k - 1) + t];
      crc_values[256 * k + t] = (before >> 8) ^ crc_values[before & 0xFF];
    }
  }
  printf(
      "/* SPDX-License-Identifier: MIT */\n"
      "/* SPDX-FileCopyrightText: 2026 The Krmpack developers */\n"
      "/* The tables of the reader's fast build (KRMR_FAST), worked out from the\n"
      " * code table and the CRC-32 polynomial by make_fast_tables.c, which wrote\n"
      " * this file. Do not edit: run it again. */\n"
      "#ifndef KRM_READER_FAST_H\n#define KRM_READER_FAST_H\n");
  Row("KRMR_FAST_LENGTH_ROWS", "By the next 14 bits at a byte's first code: its two codes' length",
      byte_length, 16384, 0, 32);
  Row("KRMR_FAST_CRC_ROWS",
      "The CRC-32 step of each byte value; then of it followed by one zero byte", crc_values,
      2 * 256, 8, 6);
  printf("\n#endif\n");
  return 0;
}
