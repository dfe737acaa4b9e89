/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The Krmpack developers */
/* krm_reader: the container read as its bytes pass. See krm_reader.h.
 *
 * Two builds of the same rules. By default (the small build) whole bytes are
 * decoded in rounds, each byte's two codes looked up in a 128-entry table of
 * the codes that begin with 0 (the bits that begin with 1 begin nibble 0's),
 * the CRC-32 a nibble at a time on a 16-entry table beside the decoding: 192
 * bytes of tables, for microcontrollers. Where the compiler targets Thumb-1
 * (the Cortex-M0 and M0+), the loop of a round is in assembly, which holds
 * every value it runs on in a register of its own (KRMR_ASM); elsewhere it is
 * C. With KRMR_FAST defined to 1, whole bytes are decoded from 64-bit loads
 * with the tables of krm_reader_fast.h (18 KiB) while a CRC-32 of two bytes
 * a step runs beside them, for PCs. Both give the same bytes, verdicts and
 * places.
 *
 * krmr_feed runs the stages in the container's order, each as far as the
 * call's input and room allow: Header, Stream (rounds of whole bytes, each up
 * to the next byte that the signature block's check must see, which
 * SignatureBlock then sees), End. Each stage starts where the state says the
 * last call stopped. */
#include "krm_reader.h"

#ifndef KRMR_FAST
#define KRMR_FAST 0
#endif
/* The small build's loop of whole bytes in Thumb-1 assembly: on by default
 * where GCC or Clang targets Thumb-1 on ARMv6 or later (the Cortex-M0, M0+,
 * M1, M23); KRMR_ASM=0 keeps the C loop there too, KRMR_ASM=1 takes the
 * assembly on any 32-bit ARM (the cross tests run it on ARMv7). */
#ifndef KRMR_ASM
#if !KRMR_FAST && defined(__GNUC__) && defined(__thumb__) && !defined(__thumb2__) && \
    defined(__ARM_ARCH) && __ARM_ARCH >= 6
#define KRMR_ASM 1
#else
#define KRMR_ASM 0
#endif
#endif
/* The small build's tables under names the assembly can take, in C and C++
 * alike. */
#if KRMR_ASM
#define KRMR_ASM_NAME(name) __asm__(name) __attribute__((used))
#else
#define KRMR_ASM_NAME(name)
#endif
#if KRMR_FAST
#include "krm_reader_fast.h"
#endif

/* zlib's CRC-32: reflected, polynomial 0xEDB88320. */
#define CRC_POLY 0xEDB88320u

/* For the next 8 stream bits at a code boundary: nibble | length << 4 of the
 * code they begin with, or 0 where no code starts. Worked out by the compiler
 * from the code table of krm_format.h, so the table has no other writer: the
 * entry for the bits i is the first code that the top length bits of i are. */
#define KRMR_TRY_CODE(i, nibble, code, length) \
  ((i) >> (8u - (length))) == (code) ? ((nibble) | ((length) << 4)):
#define KRMR_AT1(i) (KRMR_NIBBLE_CODE_WITH(KRMR_TRY_CODE, i) 0u)
#define KRMR_AT4(i) KRMR_AT1(i), KRMR_AT1((i) + 1u), KRMR_AT1((i) + 2u), KRMR_AT1((i) + 3u)
#define KRMR_AT16(i) KRMR_AT4(i), KRMR_AT4((i) + 4u), KRMR_AT4((i) + 8u), KRMR_AT4((i) + 12u)
#define KRMR_AT64(i) KRMR_AT16(i), KRMR_AT16((i) + 16u), KRMR_AT16((i) + 32u), KRMR_AT16((i) + 48u)
#if KRMR_FAST
static const uint8_t kNibbleAt[256] = {KRMR_AT64(0u), KRMR_AT64(64u), KRMR_AT64(128u),
                                       KRMR_AT64(192u)};
#else
/* The small build keeps the half for the bits that begin with 0: those
 * that begin with 1 begin the code of nibble 0, which is 1 (CODE_AT). */
static const uint8_t kNibbleAt[128] KRMR_ASM_NAME("krmr_nibble_at_") = {KRMR_AT64(0u),
                                                                        KRMR_AT64(64u)};
#endif

#if KRMR_FAST
/* For the next 14 bits at a byte's first code: the length of the byte's two
 * codes. */
static const uint8_t kByteLength[16384] = {KRMR_FAST_LENGTH_ROWS};
/* The CRC-32 step of each byte value (the first 256), then of it followed by
 * one zero byte: two bytes in one step. */
static const uint32_t kCrcByte[2 * 256] = {KRMR_FAST_CRC_ROWS};
#else
/* The CRC-32 step of each 4-bit value, worked out by the compiler from the
 * polynomial: four steps of one bit. */
#define KRMR_CRC_BIT(c) (((c) >> 1) ^ (((c)&1u) != 0u ? CRC_POLY : 0u))
#define KRMR_CRC_NIBBLE(v) KRMR_CRC_BIT(KRMR_CRC_BIT(KRMR_CRC_BIT(KRMR_CRC_BIT((uint32_t)(v)))))
#define KRMR_CRC4(v)                                                        \
  KRMR_CRC_NIBBLE(v), KRMR_CRC_NIBBLE((v) + 1u), KRMR_CRC_NIBBLE((v) + 2u), \
      KRMR_CRC_NIBBLE((v) + 3u)
static const uint32_t kCrcNibble[16] KRMR_ASM_NAME("krmr_crc_nibble_") = {
    KRMR_CRC4(0u), KRMR_CRC4(4u), KRMR_CRC4(8u), KRMR_CRC4(12u)};
#endif

/* Keeps a function out of line where the compiler would inline it: the
 * small build's loops get the registers of a function of their own, and the
 * larger stages of krmr_feed, each called from one place, take fewer bytes
 * on their own than inlined at -Os. */
#if defined(__GNUC__)
#define KRMR_OUT_OF_LINE __attribute__((noinline))
#else
#define KRMR_OUT_OF_LINE
#endif

static uint8_t HeaderByte(uint32_t offset) {
  if (offset >= KRMR_HEADER_COUNT_FROM) return (uint8_t)offset;
  return offset < KRMR_MAGIC_SIZE ? (uint8_t)KRMR_MAGIC[offset] : 0u;
}

#if KRMR_FAST
/* One byte into the CRC-32 register c (kept inverted, as zlib's is between
 * its bytes). */
static uint32_t CrcStep(uint32_t c, unsigned byte) {
  return (c >> 8) ^ kCrcByte[(c ^ byte) & 0xFFu];
}
#endif

/* The n bytes at p into the CRC-32 register c (kept inverted, as zlib's is
 * between its bytes); in the small build a nibble a step. For the state's
 * check and krmr_crc32_update; the image's bytes go through the CRC-32 in
 * the loops that decode them. */
static KRMR_OUT_OF_LINE uint32_t CrcRun(uint32_t c, const uint8_t* p, size_t n) {
  for (; n > 0u; --n) {
#if KRMR_FAST
    c = CrcStep(c, *p++);
#else
    c ^= *p++;
    c = (c >> 4) ^ kCrcNibble[c & 0xFu];
    c = (c >> 4) ^ kCrcNibble[c & 0xFu];
#endif
  }
  return c;
}

/* a times b modulo the CRC polynomial, both as reflected polynomials. */
static uint32_t MultiplyModPoly(uint32_t a, uint32_t b) {
  uint32_t product = 0u;
  for (; a != 0u; a <<= 1) {
    if (a & 0x80000000u) product ^= b;
    b = (b >> 1) ^ ((0u - (b & 1u)) & CRC_POLY);
  }
  return product;
}

/* x^(2^19) modulo the polynomial, reflected: x squared 19 times. A CRC-32
 * moved on by one bank, 8 * 65,536 = 2^19 zero bits, is its product with
 * this. */
#define CRC_PAST_A_BANK 0x31FEC169u

static krmr_status Fail(krmr_reader* r, krmr_fault_kind kind) {
  r->fault_ = (uint8_t)kind;
  return KRMR_FAULT;
}

/* How many stream bits marked bits hold: those above the mark, the lowest 1
 * (see Call). */
static KRMR_OUT_OF_LINE unsigned Held(uint32_t bits) {
  unsigned held = 31u;
#if KRMR_FAST && defined(__GNUC__)
  /* The host counts the zeros below the mark in one instruction. */
  if (bits != 0u) return 31u - (unsigned)__builtin_ctz(bits);
#endif
  for (; held > 0u && (bits & 1u) == 0u; bits >>= 1) --held;
  return held;
}

/* One krmr_feed call: its input and room, how far it got in each, and the
 * stream bits it holds while it runs; the state takes them back at the end.
 * The bits are held from bit 31 down, then a 1 (the mark), then zeros, so
 * that no count of them is kept: a code longer than the bits held shifts
 * the mark out, fewer than 8 are held when the low 24 bits are 0, and new
 * bits go in where the mark stands. Bytes are decoded whole: between calls
 * the state holds the bits of a byte whose codes are not all there yet. */
typedef struct Call {
  const uint8_t* in;
  size_t in_size;
  size_t p;      /* input bytes taken */
  uint32_t bits; /* stream bits taken, not yet decoded, then the mark */
  unsigned last; /* the last byte of a round that DecodeBytes made whole */
  size_t stream; /* input bytes taken before the first one of the stream */
  uint8_t* out;  /* NULL: the image bytes are discarded */
  size_t out_size;
  size_t d; /* image bytes delivered (the state counts them too) */
} Call;

/* A stage's bytes are all there and right: on to the next. The stages
 * otherwise end the call: KRMR_NEED_INPUT, KRMR_NEED_ROOM or KRMR_FAULT. */
#define STAGE_DONE KRMR_VALID

/* Stage 1, the header: byte for byte as it passes. */
static KRMR_OUT_OF_LINE krmr_status Header(krmr_reader* r, Call* c) {
  while (r->pos_ + c->p < KRMR_HEADER_SIZE) {
    if (c->p == c->in_size) return KRMR_NEED_INPUT;
    r->expected_ = HeaderByte(r->pos_ + (uint32_t)c->p);
    if (c->in[c->p] != r->expected_) {
      r->found_ = c->in[c->p];
      return Fail(r, KRMR_FAULT_HEADER_BYTE);
    }
    ++c->p;
  }
  return STAGE_DONE;
}

/* Stage 3, the signature block, as the bytes of bank 0 that it must see
 * pass (image offset `at`, where a round stops: Stop): the 14 samples are
 * kept in the block the state expects, with their sum and XOR; each byte of
 * the block is compared with it, and with the block's last byte, which ends
 * bank 0, the block is judged: a byte that differs is the fault, before any
 * byte of bank 1. Bank 0's CRC-32 is then whole. */
typedef char
    samples_in_the_first_half_of_bank_0[KRMR_SAMPLE_FIRST < KRMR_SAMPLE_STEP &&
                                                KRMR_SAMPLE_FIRST + (KRMR_SIGNATURE_SAMPLES - 1u) *
                                                                        KRMR_SAMPLE_STEP <
                                                    KRMR_BANK_SIZE / 2u &&
                                                KRMR_SIGNATURE_OFFSET >= KRMR_BANK_SIZE / 2u &&
                                                KRMR_SIGNATURE_OFFSET % KRMR_SIGNATURE_SIZE == 0u
                                            ? 1
                                            : -1];
static void SignatureBlock(krmr_reader* r, uint32_t at, unsigned byte) {
  /* The samples lie in the first half of bank 0, sample k in its 256 bytes
   * from k * 256; the block's 16 bytes at its end, on a boundary of 16. */
  const unsigned j = at % KRMR_SIGNATURE_SIZE;
  if ((at & KRMR_BANK_SIZE / 2u) == 0u) {
    r->block_[at / KRMR_SAMPLE_STEP] = (uint8_t)byte;
    r->block_[KRMR_SIGNATURE_SAMPLES] = (uint8_t)(r->block_[KRMR_SIGNATURE_SAMPLES] + byte);
    r->block_[KRMR_SIGNATURE_SAMPLES + 1u] ^= (uint8_t)byte;
    return;
  }
  if (r->sig_ == 0u && byte != r->block_[j]) {
    r->sig_ = (uint8_t)(1u + j);
    r->found_ = (uint8_t)byte;
    r->expected_ = r->block_[j];
  }
  if (j == KRMR_SIGNATURE_SIZE - 1u) {
    if (r->sig_ != 0u) r->fault_ = KRMR_FAULT_SIGNATURE;
    r->crc0_ = ~r->crc_;
  }
}

/* The image offset of the next byte from `at` on that the signature block's
 * check must see (a sample, a byte of the block, the last of which ends bank
 * 0), where a round stops; past bank 0, the image's last. The step of the
 * samples is a power of two. */
static uint32_t Stop(uint32_t at) {
  if (at >= KRMR_BANK_SIZE) return KRMR_IMAGE_SIZE - 1u;
  if (at <= KRMR_SAMPLE_FIRST + (KRMR_SIGNATURE_SAMPLES - 1u) * KRMR_SAMPLE_STEP) {
    return at + ((KRMR_SAMPLE_FIRST - at) & (KRMR_SAMPLE_STEP - 1u));
  }
  return at < KRMR_SIGNATURE_OFFSET ? KRMR_SIGNATURE_OFFSET : at;
}

/* The code that the 8 bits at the top of bits begin with: nibble | length
 * << 4, or 0 where they begin none. */
#if KRMR_FAST
#define CODE_AT(bits) kNibbleAt[(bits) >> 24]
#else
#define CODE_AT(bits) ((bits) >= 0x80000000u ? 0x10u : kNibbleAt[(bits) >> 24])
#endif
static KRMR_OUT_OF_LINE unsigned CodeAt(uint32_t bits) {
  return CODE_AT(bits);
}

/* Whether 8 or more bits are held and the 8 at the top start no code. */
static int Dead(uint32_t bits) {
  return CodeAt(bits) == 0u && (bits << 8) != 0u;
}

/* A round's loop of whole bytes: up to n of them (at least 1) into o, each
 * through the CRC-32 register *crc; how many it made. Each byte's two codes
 * are looked up in kNibbleAt; whenever fewer than 16 bits are held, two input
 * bytes go in where the mark stands, or the one left. It stops after n bytes
 * (c->last the last of them); where the bits held make no byte and the input
 * has none left, the bits at the byte's start; or at a dead pattern, its 8
 * bits at the top (Dead). The C loop is the reference; where the compiler
 * targets Thumb-1, the same loop in assembly takes its place (KRMR_ASM), and
 * the cross tests hold the two to the same cases. */
#if KRMR_ASM
/* The loop in Thumb-1 assembly, for the Cortex-M0 and the like: what the C
 * loop below does, each value it runs on in a register of its own (the
 * stream bits in r0, the next input byte's place in r1, o in r2, the CRC-32
 * register in r3, the two tables in r4 and r5, where o ends in r12, where the
 * input ends in lr), the bits at a byte's start on the stack. A function of
 * its own, naked: it keeps what it uses and returns by itself. */
typedef char call_layout_for_the_loop[offsetof(Call, in) == 0u && offsetof(Call, in_size) == 4u &&
                                              offsetof(Call, p) == 8u &&
                                              offsetof(Call, bits) == 12u &&
                                              offsetof(Call, last) == 16u
                                          ? 1
                                          : -1];
#define KRMR_UNUSED __attribute__((unused))
static KRMR_OUT_OF_LINE __attribute__((naked)) size_t DecodeBytes(Call* c KRMR_UNUSED,
                                                                  uint8_t* o KRMR_UNUSED,
                                                                  size_t n KRMR_UNUSED,
                                                                  uint32_t* crc KRMR_UNUSED) {
  __asm__(
      ".syntax unified\n"
      /* c, o, n (its place then keeps the bits at a byte's start) and the
       * CRC-32's place on the stack, then the registers to keep. */
      "  push {r0, r1, r2, r3, r4, r5, r6, r7, lr}\n"
      "  ldr r4, =krmr_nibble_at_\n"
      "  ldr r5, =krmr_crc_nibble_\n"
      "  adds r2, r1, r2\n"
      "  mov r12, r2\n"
      "  movs r2, r1\n"
      "  ldr r6, [r0, #0]\n"
      "  ldr r7, [r0, #4]\n"
      "  adds r7, r6, r7\n"
      "  mov lr, r7\n"
      "  ldr r7, [r0, #8]\n"
      "  adds r1, r6, r7\n"
      "  ldr r3, [r3]\n"
      "  ldr r0, [r0, #12]\n"
      /* A byte: with fewer than 16 bits held, more input first (50). */
      "10:\n"
      "  lsls r6, r0, #16\n"
      "  beq 50f\n"
      "20:\n"
      "  str r0, [sp, #8]\n"
      /* The first code: where the top bit is 1, the code 1 of nibble 0
       * (30); else none (a dead pattern, or too few bits), or a code that
       * shifts the mark out, not whole. */
      "  lsls r6, r0, #1\n"
      "  bcs 30f\n"
      "  lsrs r6, r0, #24\n"
      "  ldrb r6, [r4, r6]\n"
      "  lsrs r7, r6, #4\n"
      "  beq 90f\n"
      "  lsls r0, r0, r7\n"
      /* The second: first << 4 + second, then its length taken off; the
       * code 1 (40). Where the first shifted the mark out, none starts at
       * the bits of 0. */
      "21:\n"
      "  lsls r6, r6, #4\n"
      "  lsls r7, r0, #1\n"
      "  bcs 40f\n"
      "  lsrs r7, r0, #24\n"
      "  ldrb r7, [r4, r7]\n"
      "  adds r6, r6, r7\n"
      "  lsrs r7, r7, #4\n"
      "  beq 70f\n"
      "  lsls r0, r0, r7\n"
      "  beq 80f\n"
      "  lsls r7, r7, #4\n"
      "  subs r6, r6, r7\n"
      "22:\n"
      "  uxtb r7, r6\n"
      "  strb r7, [r2]\n"
      "  adds r2, #1\n"
      /* The CRC-32, a nibble a step; the byte stays in r7. */
      "  eors r3, r7\n"
      "  lsls r6, r3, #28\n"
      "  lsrs r6, r6, #26\n"
      "  ldr r6, [r5, r6]\n"
      "  lsrs r3, r3, #4\n"
      "  eors r3, r6\n"
      "  lsls r6, r3, #28\n"
      "  lsrs r6, r6, #26\n"
      "  ldr r6, [r5, r6]\n"
      "  lsrs r3, r3, #4\n"
      "  eors r3, r6\n"
      "  cmp r2, r12\n"
      "  bne 10b\n"
      "  b 90f\n"
      /* The code 1 first, or second: the bits after it, none if only the
       * mark was there. */
      "30:\n"
      "  beq 90f\n"
      "  movs r0, r6\n"
      "  movs r6, #0x10\n"
      "  b 21b\n"
      "40:\n"
      "  beq 80f\n"
      "  movs r0, r7\n"
      "  b 22b\n"
      /* Two input bytes where the mark stands, or the one left, or none. */
      "50:\n"
      "  adds r7, r1, #1\n"
      "  cmp r7, lr\n"
      "  bcs 60f\n"
      "  ldrb r6, [r1, #0]\n"
      "  ldrb r7, [r1, #1]\n"
      "  lsls r6, r6, #8\n"
      "  orrs r6, r7\n"
      "  lsls r6, r6, #1\n"
      "  adds r6, #1\n"
      "51:\n"
      "  negs r7, r0\n"
      "  ands r7, r0\n"
      "  eors r0, r7\n"
      "  lsrs r7, r7, #16\n"
      "  muls r6, r7, r6\n"
      "  orrs r0, r6\n"
      "  adds r1, #2\n"
      "  b 20b\n"
      /* The one left: its bits and the new mark 8 places lower, the same
       * as two bytes' 16 places lower. */
      "60:\n"
      "  cmp r1, lr\n"
      "  beq 20b\n"
      "  ldrb r6, [r1, #0]\n"
      "  lsls r6, r6, #1\n"
      "  adds r6, #1\n"
      "  lsls r6, r6, #8\n"
      "  subs r1, #1\n"
      "  b 51b\n"
      /* No second code: a dead pattern where 8 bits follow the first, the
       * bits left there; too few bits, the byte's start again. */
      "70:\n"
      "  lsls r6, r0, #8\n"
      "  bne 90f\n"
      "80:\n"
      "  ldr r0, [sp, #8]\n"
      /* The bits, the last byte (once all n are made), the input taken and
       * the CRC-32 back; how many bytes. */
      "90:\n"
      "  ldr r6, [sp, #0]\n"
      "  str r0, [r6, #12]\n"
      "  str r7, [r6, #16]\n"
      "  ldr r0, [r6, #0]\n"
      "  subs r1, r1, r0\n"
      "  str r1, [r6, #8]\n"
      "  ldr r7, [sp, #12]\n"
      "  str r3, [r7]\n"
      "  ldr r6, [sp, #4]\n"
      "  subs r0, r2, r6\n"
      "  add sp, #16\n"
      "  pop {r4, r5, r6, r7, pc}\n"
      "  .ltorg\n");
}
#else
/* One byte into the CRC-32 register x: two nibble steps in the small build. */
#if KRMR_FAST
#define CRC_BYTE(x, byte) ((x) = CrcStep((x), (byte)))
#else
#define CRC_BYTE(x, byte) \
  ((x) ^= (byte), (x) = ((x) >> 4) ^ kCrcNibble[(x)&0xFu], (x) = ((x) >> 4) ^ kCrcNibble[(x)&0xFu])
#endif

static KRMR_OUT_OF_LINE size_t DecodeBytes(Call* c, uint8_t* o, size_t n, uint32_t* crc) {
  const uint8_t* const in = c->in;
  size_t p = c->p;
  uint32_t bits = c->bits;
  uint32_t x = *crc;
  size_t made = 0;
  /* While the input holds two bytes for each byte to come, 16 or more bits
   * are held at each byte: both its codes are whole unless one of them is
   * none, a dead pattern, and the input's end needs no check. */
  const size_t easy = n < (c->in_size - p) / 2u ? n : (c->in_size - p) / 2u;
  unsigned first, second, length, byte = c->last;
  for (; made < easy; ++made) {
    if ((bits << 16) == 0u) {
      const uint32_t mark = bits & (0u - bits);
      bits = (bits ^ mark) | ((uint32_t)in[p] << 9 | (uint32_t)in[p + 1] << 1 | 1u) * (mark >> 16);
      p += 2u;
    }
    first = CODE_AT(bits);
    length = first >> 4;
    if (length == 0u) goto stop;
    bits <<= length;
    second = CODE_AT(bits);
    length = second >> 4;
    if (length == 0u) goto stop;
    bits <<= length;
    byte = (first << 4 | (second & 0xFu)) & 0xFFu;
    o[made] = (uint8_t)byte;
    CRC_BYTE(x, byte);
  }
  /* The rest, with every check: two input bytes where fewer than 16 bits are
   * held, or the one left; a code that shifts the mark out is not whole. */
  for (; made < n; ++made) {
    uint32_t rest, after;
    if ((bits << 16) == 0u && p < c->in_size) {
      const uint32_t mark = bits & (0u - bits);
      if (c->in_size - p >= 2u) {
        bits =
            (bits ^ mark) | ((uint32_t)in[p] << 9 | (uint32_t)in[p + 1] << 1 | 1u) * (mark >> 16);
        p += 2u;
      } else {
        bits = (bits ^ mark) | ((uint32_t)in[p] << 1 | 1u) * (mark >> 8);
        p += 1u;
      }
    }
    first = CODE_AT(bits);
    rest = bits << (first >> 4);
    if (first == 0u || rest == 0u) break;
    second = CODE_AT(rest);
    after = rest << (second >> 4);
    if (second == 0u || after == 0u) {
      if (Dead(rest)) bits = rest;
      break;
    }
    bits = after;
    byte = (first << 4 | (second & 0xFu)) & 0xFFu;
    o[made] = (uint8_t)byte;
    CRC_BYTE(x, byte);
  }
stop:
  c->last = byte;
  *crc = x;
  c->p = p;
  c->bits = bits;
  return made;
}
#endif

#if KRMR_FAST
/* The byte whose two codes start at the top of the window w, which holds
 * at least 16 stream bits, with the two codes' length; -1 where no code
 * starts there or after the first. Inline: a call per byte would cost a
 * quarter of the speed. */
static inline int FastPeek(uint64_t w, unsigned* length) {
  const unsigned first = kNibbleAt[w >> 56];
  const unsigned second = kNibbleAt[(w << (first >> 4)) >> 56];
  *length = kByteLength[w >> 50];
  if (first == 0u || second == 0u) return -1;
  return (int)(((first << 4) | (second & 0xFu)) & 0xFFu);
}

/* FastPeek, moving w past the byte's codes; w unmoved at -1. */
static inline int FastByte(uint64_t* w, unsigned* avail) {
  unsigned length;
  const int byte = FastPeek(*w, &length);
  if (byte >= 0) {
    *w <<= length;
    *avail -= length;
  }
  return byte;
}

static inline uint64_t LoadBigEndian(const uint8_t* p) {
  return (uint64_t)p[0] << 56 | (uint64_t)p[1] << 48 | (uint64_t)p[2] << 40 | (uint64_t)p[3] << 32 |
         (uint64_t)p[4] << 24 | (uint64_t)p[5] << 16 | (uint64_t)p[6] << 8 | (uint64_t)p[7];
}

/* Part of stage 2 in the fast build: up to `until` whole bytes, two per
 * 64-bit load, while 8 input bytes and room for two are there, then one at a
 * time while 16 bits are; the CRC-32 runs beside the decoding, and discarded
 * bytes go to sink. It stops before a byte whose codes are not both there,
 * which DecodeBytes then decodes, finding a fault and its place. It holds the
 * bits in a 64-bit window, with their count, not marked. How many bytes it
 * delivered. */
static size_t FastBytes(krmr_reader* r, Call* c, size_t until) {
  const uint8_t* const in = c->in;
  const size_t in_size = c->in_size;
  uint8_t* const out = c->out;
  const size_t d0 = c->d;
  size_t d = d0;
  const size_t limit = d + (c->out_size - d < until ? c->out_size - d : until);
  unsigned avail = Held(c->bits);
  uint64_t w = (uint64_t)(avail == 0u ? 0u : c->bits & ~(0xFFFFFFFFu >> avail)) << 32;
  size_t q = c->p;
  size_t back;
  uint32_t crc = r->crc_;
  uint8_t sink[2];
  /* Two bytes a load: they take at most 32 of the 56 or more bits a load
   * leaves, so the first byte of the next round is decoded from the bits
   * already held while the next load is on its way. */
  if (in_size - q >= 8u && limit - d >= 2u) {
    w |= LoadBigEndian(in + q) >> avail;
    q += (63u - avail) >> 3;
    avail |= 56u;
  }
  while (in_size - q >= 8u && limit - d >= 2u) {
    uint8_t* const o = out != NULL ? out + d : sink;
    const uint64_t fresh = LoadBigEndian(in + q) >> avail;
    unsigned length;
    const int b0 = FastPeek(w, &length);
    int b1;
    if (b0 < 0) goto stop;
    o[0] = (uint8_t)b0;
    w = (w | fresh) << length;
    q += (63u - avail) >> 3;
    avail = (avail | 56u) - length;
    b1 = FastByte(&w, &avail);
    if (b1 < 0) {
      crc = CrcStep(crc, (unsigned)b0);
      d += 1u;
      goto stop;
    }
    o[1] = (uint8_t)b1;
    d += 2u;
    /* The two bytes in one step of the CRC-32. */
    crc ^= (uint32_t)b0 | (uint32_t)b1 << 8;
    crc = (crc >> 16) ^ kCrcByte[256u + (crc & 0xFFu)] ^ kCrcByte[(crc >> 8) & 0xFFu];
  }
  /* The last bytes of the piece or of the room: loaded a byte at a time. */
  for (;;) {
    int b;
    while (avail <= 56u && q < in_size) {
      w |= (uint64_t)in[q++] << (56u - avail);
      avail += 8u;
    }
    if (avail < 16u || d == limit) break;
    b = FastByte(&w, &avail);
    if (b < 0) break;
    if (out != NULL) out[d] = (uint8_t)b;
    ++d;
    crc = CrcStep(crc, (unsigned)b);
  }
stop:
  r->crc_ = crc;
  c->d = d;
  r->image_ += (uint32_t)(d - d0);
  /* Whole bytes loaded but not reached go back to the input, as far as they
   * came from it in this call: the state keeps fewer than 16 bits. */
  back = avail >> 3;
  if (back > q - c->p) back = q - c->p;
  c->p = q - back;
  avail -= 8u * (unsigned)back;
  c->bits =
      (avail == 0u ? 0u : (uint32_t)(w >> 32) & ~(0xFFFFFFFFu >> avail)) | 0x80000000u >> avail;
  return d - d0;
}
#endif

/* Stage 4, the end, once the image is whole: after the last code, the rest
 * of its byte is fill bits of 0, and that byte is the container's last. At a
 * fault the bits move to its place: the first fill bit that is 1, or the
 * byte after the last code's. */
static krmr_status End(krmr_reader* r, Call* c) {
  const unsigned fill = Held(c->bits) % 8u;
  const uint32_t rest = c->bits << fill;
  if (rest >> fill != c->bits) {
    while ((c->bits & 0x80000000u) == 0u) c->bits <<= 1;
    return Fail(r, KRMR_FAULT_FILL_BIT);
  }
  c->bits = rest;
  if (rest != 0x80000000u || c->p < c->in_size) return Fail(r, KRMR_FAULT_LEFT_OVER);
  return KRMR_NEED_INPUT;
}

/* Stage 2, the code stream, up to the image's last byte: codes become image
 * bytes, each delivered as it is made; the signature block (stage 3) is
 * checked as bank 0's bytes pass. Each round decodes the bytes up to the next
 * one that the block's check must see (Stop), and that one, as far as the
 * room and the input allow: straight into the room, or where the room is
 * NULL into a buffer of 64 that is dropped. The fast build decodes what it
 * can first in 64-bit windows (FastBytes). Nothing is read back from the
 * room, so it is the caller's again as soon as a call returns: the block's
 * check takes the round's last byte from DecodeBytes. */
static KRMR_OUT_OF_LINE krmr_status Stream(krmr_reader* r, Call* c) {
  for (;;) {
    const uint32_t at = r->image_;
    uint32_t stop;
    size_t n, made;
    uint8_t round[64];
    uint8_t* o = round;
    if (r->fault_ != KRMR_FAULT_NONE) return KRMR_FAULT;
    if (at == KRMR_IMAGE_SIZE) return End(r, c);
    if (c->d == c->out_size) return KRMR_NEED_ROOM;
    stop = Stop(at);
#if KRMR_FAST
    if (FastBytes(r, c, stop - at) != 0u) continue;
#endif
    n = stop + 1u - at;
    if (c->out != NULL) {
      o = c->out + c->d;
    } else if (n > sizeof round) {
      n = sizeof round;
    }
    if (n > c->out_size - c->d) n = c->out_size - c->d;
    made = DecodeBytes(c, o, n, &r->crc_);
    c->d += made;
    r->image_ += (uint32_t)made;
    if (r->image_ == stop + 1u && stop != KRMR_IMAGE_SIZE - 1u) SignatureBlock(r, stop, c->last);
    if (made != n) {
      if (!Dead(c->bits)) return KRMR_NEED_INPUT;
      r->found_ = (uint8_t)(c->bits >> 24);
      Fail(r, KRMR_FAULT_DEAD_PATTERN);
    }
  }
}

/* The marked bits back into the state: the held ones of them, their count. */
static void Keep(krmr_reader* r, uint32_t bits, unsigned held) {
  r->bits_ = bits & ~(0xFFFFFFFFu >> held);
  r->nbits_ = (uint8_t)held;
}

/* The state's check: zlib's CRC-32 of its bytes before check_, as they lie
 * in memory. Every call that changes the state ends with Seal, so that a
 * state saved between calls carries it; krmr_resumable works it out again. */
static uint32_t StateCheck(const krmr_reader* r) {
  return ~CrcRun(0xFFFFFFFFu, (const uint8_t*)r, offsetof(krmr_reader, check_));
}

static void Seal(krmr_reader* r) {
  r->check_ = StateCheck(r);
}

void krmr_init(krmr_reader* r) {
  uint8_t* const bytes = (uint8_t*)r;
  size_t k;
  for (k = 0; k < offsetof(krmr_reader, check_); ++k) bytes[k] = 0u;
  r->version_ = KRMR_STATE_VERSION;
  r->block_[KRMR_SIGNATURE_SAMPLES] = KRMR_SUM_SEED;
  r->block_[KRMR_SIGNATURE_SAMPLES + 1u] = KRMR_XOR_SEED;
  r->crc_ = 0xFFFFFFFFu;
  Seal(r);
}

/* The stages in the container's order, each as far as this call's input and
 * room allow: the header, the code stream (with the signature block as bank
 * 0 passes), the end. Then the state takes the bits back, unmarked and fewer
 * than 16: whole bytes loaded but not decoded go back to the input, as far
 * as they came from it in this call. */
krmr_status krmr_feed(krmr_reader* r, const uint8_t* in, size_t in_size, size_t* in_used,
                      uint8_t* out, size_t out_size, size_t* out_made) {
  Call c;
  krmr_status status;
  unsigned held, back;
  /* After the verdict: the verdict again, nothing taken. */
  if (r->ended_ || r->fault_ != KRMR_FAULT_NONE) {
    *in_used = 0;
    *out_made = 0;
    return r->ended_ ? krmr_finish(r) : KRMR_FAULT;
  }
  c.in = in;
  c.in_size = in_size;
  c.p = 0;
  c.out = out;
  c.out_size = out_size;
  c.d = 0;
  c.bits = r->bits_ | 0x80000000u >> (r->nbits_ & 15u);
  status = Header(r, &c);
  c.stream = c.p;
  if (status == STAGE_DONE) status = Stream(r, &c);
  held = Held(c.bits);
  /* Needing input, the call has taken it all: the bits of a byte not yet
   * whole, fewer than 16. Else the bits beyond the place where it stopped (a
   * fault's place, or a byte's start) go back as whole bytes. */
  back = 0u;
  if (status != KRMR_NEED_INPUT) {
    back = held >> 3;
    if (back > c.p - c.stream) back = (unsigned)(c.p - c.stream);
  }
  *in_used = c.p - back;
  *out_made = c.d;
  r->pos_ += (uint32_t)(c.p - back);
  Keep(r, c.bits, held - 8u * back);
  Seal(r);
  return status;
}

void krmr_read_past_signature(krmr_reader* r) {
  if (r->fault_ == KRMR_FAULT_SIGNATURE && !r->ended_) {
    r->fault_ = KRMR_FAULT_NONE;
    Seal(r);
  }
}

/* The verdict is worked out from the state again on every call, after it
 * was given too: valid only with the whole image counted and the signature
 * block as its samples call for it, whatever the state says of an earlier
 * verdict. */
krmr_status krmr_finish(krmr_reader* r) {
  if (r->fault_ == KRMR_FAULT_NONE) {
    if (r->pos_ < KRMR_HEADER_SIZE) {
      Fail(r, KRMR_FAULT_SHORT_HEADER);
    } else if (r->image_ < KRMR_IMAGE_SIZE) {
      /* The bits held: a byte that is whole, or 8 bits that start no code
       * (at its first code or past it), wait for room. Else the container
       * ends inside a code, or at a boundary (with bits of 0 only): past the
       * byte's first code, if that is whole. */
      uint32_t bits = r->bits_;
      unsigned n = r->nbits_ & 15u, k;
      for (k = 0;; ++k) {
        const unsigned code = CodeAt(bits), length = code >> 4;
        if (code == 0u ? n >= 8u : k != 0u && length <= n) {
          if (!r->ended_) return KRMR_NEED_ROOM;
          break;
        }
        if (code == 0u || length > n || k != 0u) break;
        bits <<= length;
        n -= length;
      }
      r->bits_ = bits;
      r->nbits_ = (uint8_t)n;
      Fail(r, r->bits_ == 0u ? KRMR_FAULT_END_BEFORE_IMAGE : KRMR_FAULT_END_INSIDE_CODE);
    } else if (r->sig_ != 0u) {
      Fail(r, KRMR_FAULT_SIGNATURE);
    }
  }
  r->ended_ = 1u;
  Seal(r);
  return r->fault_ != KRMR_FAULT_NONE ? KRMR_FAULT : KRMR_VALID;
}

const char* krmr_fault_name(krmr_fault_kind kind) {
  switch (kind) {
    case KRMR_FAULT_NONE:
      return "none";
    case KRMR_FAULT_SHORT_HEADER:
      return "short_header";
    case KRMR_FAULT_HEADER_BYTE:
      return "header_byte";
    case KRMR_FAULT_DEAD_PATTERN:
      return "dead_pattern";
    case KRMR_FAULT_END_INSIDE_CODE:
      return "end_inside_code";
    case KRMR_FAULT_END_BEFORE_IMAGE:
      return "end_before_image";
    case KRMR_FAULT_FILL_BIT:
      return "fill_bit";
    case KRMR_FAULT_LEFT_OVER:
      return "left_over";
    case KRMR_FAULT_SIGNATURE:
      return "signature";
  }
  return "unknown";
}

/* A header's or the stream's fault stands where the state's bits do; the
 * calls leave them at its place. */
krmr_fault krmr_fault_of(const krmr_reader* r) {
  krmr_fault f;
  const unsigned kind = r->fault_;
  uint32_t bit_at = r->pos_ * 8u - r->nbits_;
  uint32_t image = r->image_;
  unsigned found = r->found_, expected = r->expected_, block = 0u;
  if (kind - 1u >= KRMR_FAULT_SIGNATURE) {
    bit_at = 0u;
    image = 0u;
  }
  /* The bytes found and expected of a header byte and of the block; the 8
   * bits of a dead pattern. */
  if (kind != KRMR_FAULT_HEADER_BYTE && kind != KRMR_FAULT_SIGNATURE) {
    expected = 0u;
    if (kind != KRMR_FAULT_DEAD_PATTERN) found = 0u;
  }
  if (kind == KRMR_FAULT_SIGNATURE) {
    block = r->sig_ - 1u;
    image = KRMR_SIGNATURE_OFFSET + (block & 0xFFu);
    bit_at = 0u;
  }
  f.kind = (krmr_fault_kind)kind;
  f.offset = bit_at / 8u;
  f.bit = bit_at % 8u;
  f.image_offset = image;
  f.found = (uint8_t)found;
  f.expected = (uint8_t)expected;
  f.block = (uint8_t)block;
  return f;
}

uint32_t krmr_crc32(const krmr_reader* r, krmr_crc_of which) {
  uint32_t crc = ~r->crc_;
  if (r->image_ < KRMR_BANK_SIZE) return which == KRMR_CRC_BANK1 ? 0u : crc;
  if (which == KRMR_CRC_BANK0) return r->crc0_;
  /* Bank 1's: the image's without bank 0's moved on past bank 1. */
  if (which == KRMR_CRC_BANK1) crc ^= MultiplyModPoly(r->crc0_, CRC_PAST_A_BANK);
  return crc;
}

/* krmr_resumable's test of the fields, beside the check: those that steer
 * the calls' loops and the places they reach. Fewer than 16 stream bits held
 * and no more image bytes than an image has: then no call on the state reads
 * outside the bytes it is given or loops without end, whatever the other
 * fields hold (stray bits below those held only make other bytes). A verdict
 * of valid is held to the state's own count of the image where it is given
 * (krmr_finish). */
static int Steerable(const krmr_reader* r) {
  return r->nbits_ < 16u && r->image_ <= KRMR_IMAGE_SIZE;
}

int krmr_resumable(const krmr_reader* r) {
  return Steerable(r) && r->version_ == KRMR_STATE_VERSION && r->check_ == StateCheck(r);
}

uint32_t krmr_crc32_update(uint32_t crc, const void* data, size_t size) {
  return ~CrcRun(~crc, (const uint8_t*)data, size);
}

uint32_t krmr_container_bytes(const krmr_reader* r) {
  return r->pos_;
}

uint32_t krmr_image_bytes(const krmr_reader* r) {
  return r->image_;
}
