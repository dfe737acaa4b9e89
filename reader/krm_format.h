/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The Krmpack developers */
/* The container format's facts, the one copy: the header, the image and its
 * banks, the signature block, and the nibble code table. The reader library
 * is built from it, and so is every other part of Krmpack, C++ included.
 *
 * Plain C99 (C++ too), and macros only. */
#ifndef KRM_FORMAT_H
#define KRM_FORMAT_H

/* The container: a 256-byte header, then the code stream of the image. The
 * header is the magic and its terminating zero, zeros up to offset 31, then
 * from offset 32 on each byte holds its own offset (0x20 ... 0xFF). */
#define KRMR_HEADER_SIZE 256u
#define KRMR_MAGIC "ORN KRM V1.0"
#define KRMR_MAGIC_SIZE 12u
#define KRMR_HEADER_COUNT_FROM 32u

/* The image: two banks of 64 KiB, bank 0 at offset 0, bank 1 after it; 0xFF
 * wherever no source is loaded. No source ever reaches a bank's last byte, so
 * a source loads at most KRMR_MAX_LOAD bytes. */
#define KRMR_BANK_SIZE 65536u
#define KRMR_BANK1_OFFSET KRMR_BANK_SIZE
#define KRMR_IMAGE_SIZE 131072u
#define KRMR_ERASED 0xFFu
#define KRMR_MAX_LOAD (KRMR_BANK_SIZE - 1u)

/* The signature block sits in the last 16 bytes of bank 0: the 14 bank 0
 * bytes at KRMR_SAMPLE_FIRST + KRMR_SAMPLE_STEP * k (k = 0 to 13), then their
 * sum plus 0x80, then 0xAA XOR-ed with each of them. The samples all lie
 * below the block, so the block's own bytes never feed into it. */
#define KRMR_SIGNATURE_OFFSET 0xFFF0u
#define KRMR_SIGNATURE_SIZE 16u
#define KRMR_SIGNATURE_SAMPLES 14u
#define KRMR_SAMPLE_FIRST 0xC0u
#define KRMR_SAMPLE_STEP 0x100u
#define KRMR_SUM_OFFSET (KRMR_SIGNATURE_OFFSET + KRMR_SIGNATURE_SAMPLES) /* 0xFFFE */
#define KRMR_XOR_OFFSET (KRMR_SUM_OFFSET + 1u)                           /* 0xFFFF */
#define KRMR_SUM_SEED 0x80u
#define KRMR_XOR_SEED 0xAAu

/* The code stream: each image byte becomes the code of its high nibble, then
 * of its low nibble, packed most significant bit first; a last partial byte
 * is filled with zero bits.
 *
 * The fixed nibble code table: KRMR_NIBBLE_CODE(X) expands to
 * X(nibble, code, length) once per entry, in the order in which a nibble is
 * searched for; the code's bits are the length low bits of code, written most
 * significant first. KRMR_NIBBLE_CODE_WITH(X, d) expands to
 * X(d, nibble, code, length) for each: d carries what X needs besides the
 * entry (the index of a table that the compiler works out, say). */
/* clang-format off */
#define KRMR_NIBBLE_CODE_WITH(X, d)                                            \
  X(d, 0x0, 0x01, 1) X(d, 0x1, 0x02, 3) X(d, 0xF, 0x03, 3) X(d, 0x2, 0x02, 4) \
  X(d, 0x8, 0x03, 4) X(d, 0xC, 0x02, 5) X(d, 0x7, 0x03, 5) X(d, 0x4, 0x06, 7) \
  X(d, 0x9, 0x07, 7) X(d, 0x3, 0x08, 8) X(d, 0xB, 0x09, 8) X(d, 0xA, 0x0A, 8) \
  X(d, 0x5, 0x0B, 8) X(d, 0xE, 0x06, 8) X(d, 0xD, 0x07, 8) X(d, 0x6, 0x05, 8)
/* clang-format on */
#define KRMR_NIBBLE_CODE(X) KRMR_NIBBLE_CODE_WITH(KRMR_NIBBLE_ROW_, X)
#define KRMR_NIBBLE_ROW_(X, nibble, code, length) X(nibble, code, length)

/* Row pickers: KRMR_NIBBLE_CODE(KRMR_NIBBLE_OF) is the list of nibbles,
 * ready for an array's initialiser; likewise the codes and the lengths. */
#define KRMR_NIBBLE_OF(nibble, code, length) nibble,
#define KRMR_CODE_OF(nibble, code, length) code,
#define KRMR_LENGTH_OF(nibble, code, length) length,

/* No code is longer than this, so one code completes at most one byte. */
#define KRMR_MAX_CODE_LENGTH 8

#endif
