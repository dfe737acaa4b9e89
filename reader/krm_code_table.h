/* The fixed nibble code table: the one copy that every encoder and decoder of
 * the code stream is built from, the C library here and the C++ units alike.
 *
 * KRMR_NIBBLE_CODE(X) expands to X(nibble, code, length) once per entry, in
 * the order in which a nibble is searched for; the code's bits are the length
 * low bits of code, written most significant first.
 *
 * Plain C (C99 and C++), no includes: it only defines macros. */
#ifndef KRM_CODE_TABLE_H
#define KRM_CODE_TABLE_H

/* clang-format off */
#define KRMR_NIBBLE_CODE(X)                                                  \
  X(0x0, 0x01, 1) X(0x1, 0x02, 3) X(0xF, 0x03, 3) X(0x2, 0x02, 4)             \
  X(0x8, 0x03, 4) X(0xC, 0x02, 5) X(0x7, 0x03, 5) X(0x4, 0x06, 7)             \
  X(0x9, 0x07, 7) X(0x3, 0x08, 8) X(0xB, 0x09, 8) X(0xA, 0x0A, 8)             \
  X(0x5, 0x0B, 8) X(0xE, 0x06, 8) X(0xD, 0x07, 8) X(0x6, 0x05, 8)
/* clang-format on */

/* Row pickers: KRMR_NIBBLE_CODE(KRMR_NIBBLE_OF) is the list of nibbles,
 * ready for an array's initialiser; likewise the codes and the lengths. */
#define KRMR_NIBBLE_OF(nibble, code, length) nibble,
#define KRMR_CODE_OF(nibble, code, length) code,
#define KRMR_LENGTH_OF(nibble, code, length) length,

/* No code is longer than this. */
#define KRMR_MAX_CODE_LENGTH 8

#endif
