/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The Krmpack developers */
/* krm_reader: the container read as its bytes pass. See krm_reader.h.
 *
 * Two builds of the same rules. By default whole bytes are decoded in short
 * rounds, each byte's two codes looked up in a 256-entry table, and the
 * CRC-32 runs a nibble at a time on a 16-entry table: 320 bytes of tables and
 * short loops that a Cortex-M0's eight registers hold, for microcontrollers.
 * With KRMR_FAST defined to 1, whole bytes are decoded from 64-bit loads
 * with the tables of krm_reader_fast.h (18 KiB) while a CRC-32 of two bytes
 * a step runs beside them, for PCs. Both give the same bytes, verdicts and
 * places.
 *
 * krmr_feed runs the stages in the container's order, each as far as the
 * call's input and room allow: Header, Stream (whose bytes pass Deliver, and
 * with bank 0's the signature block's check), End. Each stage starts where
 * the state says the last call stopped. */
#include "krm_reader.h"

#ifndef KRMR_FAST
#define KRMR_FAST 0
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
static const uint8_t kNibbleAt[256] = {KRMR_AT64(0u), KRMR_AT64(64u), KRMR_AT64(128u),
                                       KRMR_AT64(192u)};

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
static const uint32_t kCrcNibble[16] = {KRMR_CRC4(0u), KRMR_CRC4(4u), KRMR_CRC4(8u),
                                        KRMR_CRC4(12u)};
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

/* The code at the top of bits, if all n of its bits are there:
 * nibble | length << 4; else 0. Bits below the n are 0. */
static unsigned CodeAt(uint32_t bits, unsigned n) {
  const unsigned entry = kNibbleAt[bits >> 24];
  return (entry >> 4) <= n ? entry : 0u;
}

static uint8_t HeaderByte(uint32_t offset) {
  if (offset < KRMR_MAGIC_SIZE) return (uint8_t)KRMR_MAGIC[offset];
  return offset < KRMR_HEADER_COUNT_FROM ? 0u : (uint8_t)offset;
}

#if KRMR_FAST
/* One byte into the CRC-32 register c (kept inverted, as zlib's is between
 * its bytes). */
static uint32_t CrcStep(uint32_t c, unsigned byte) {
  return (c >> 8) ^ kCrcByte[(c ^ byte) & 0xFFu];
}
#endif

/* The n bytes at p into the CRC-32 register c (kept inverted, as zlib's is
 * between its bytes); in the small build a nibble a step. Every CRC-32 of
 * the small build runs here, out of line, as one short loop. */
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
  uint32_t m;
  for (m = 0x80000000u; m != 0u; m >>= 1) {
    if (a & m) product ^= b;
    b = (b & 1u) ? (b >> 1) ^ CRC_POLY : b >> 1;
  }
  return product;
}

/* The CRC-32 of A then B, from those of A and of B, B being one bank long:
 * A's CRC moves on by 8 * 65,536 = 2^19 zero bits, which is a product with
 * x^(2^19) modulo the polynomial. */
static uint32_t CrcOfBothBanks(uint32_t crc0, uint32_t crc1) {
  uint32_t power = 0x40000000u; /* x */
  unsigned k;
  for (k = 0; k < 19u; ++k) power = MultiplyModPoly(power, power);
  return MultiplyModPoly(power, crc0) ^ crc1;
}

/* The signature block byte j as bank 0's samples call for it. */
static KRMR_OUT_OF_LINE uint8_t BlockByte(const krmr_reader* r, unsigned j) {
  unsigned sum = KRMR_SUM_SEED;
  unsigned x = KRMR_XOR_SEED;
  unsigned k;
  if (j < KRMR_SIGNATURE_SAMPLES) return r->samples_[j];
  for (k = 0; k < KRMR_SIGNATURE_SAMPLES; ++k) {
    sum += r->samples_[k];
    x ^= r->samples_[k];
  }
  return (uint8_t)(j == KRMR_SIGNATURE_SAMPLES ? sum : x);
}

static krmr_status Fail(krmr_reader* r, krmr_fault_kind kind) {
  r->fault_ = (uint8_t)kind;
  return KRMR_FAULT;
}

/* How many stream bits marked bits hold: those above the mark, the lowest 1
 * (see Call). */
static KRMR_OUT_OF_LINE unsigned Held(uint32_t bits) {
  unsigned held = 0u;
#if KRMR_FAST && defined(__GNUC__)
  /* The host counts the zeros below the mark in one instruction. */
  if (bits != 0u) return 31u - (unsigned)__builtin_ctz(bits);
#endif
  while (held < 31u && (bits << held) != 0x80000000u) ++held;
  return held;
}

/* One krmr_feed call: its input and room, how far it got in each, and the
 * stream bits it holds while it runs; the state takes them back at the end.
 * The bits are held from bit 31 down, then a 1 (the mark), then zeros, so
 * that no count of them is kept: a code longer than the bits held shifts
 * the mark out, fewer than 8 are held when the low 24 bits are 0, and new
 * bits go in where the mark stands. */
typedef struct Call {
  const uint8_t* in;
  size_t in_size;
  size_t p;      /* input bytes taken */
  size_t stream; /* input bytes taken before the first one of the stream */
  uint8_t* out;  /* NULL: the image bytes are discarded */
  size_t out_size;
  size_t d;        /* image bytes delivered */
  uint32_t image0; /* the image offset of out[0] */
  uint32_t bits;   /* stream bits taken, not yet decoded, then the mark */
  unsigned high;   /* 0x10 | the high nibble, while its low nibble is awaited */
} Call;

/* A stage's bytes are all there and right: on to the next. The stages
 * otherwise end the call: KRMR_NEED_INPUT, KRMR_NEED_ROOM or KRMR_FAULT. */
#define STAGE_DONE KRMR_VALID

/* Stage 1, the header: byte for byte as it passes. */
static KRMR_OUT_OF_LINE krmr_status Header(krmr_reader* r, Call* c) {
  while (r->pos_ + c->p < KRMR_HEADER_SIZE) {
    if (c->p == c->in_size) return KRMR_NEED_INPUT;
    if (c->in[c->p] != HeaderByte(r->pos_ + (uint32_t)c->p)) {
      r->found_ = c->in[c->p];
      return Fail(r, KRMR_FAULT_HEADER_BYTE);
    }
    ++c->p;
  }
  return STAGE_DONE;
}

/* Stage 3, the signature block, as bank 0's bytes pass (image offset `at`):
 * the 14 samples are kept, each byte of the block is compared with what they
 * call for, and with the block's last byte, which ends bank 0, the block is
 * judged: a byte that differs is the fault, before any byte of bank 1. Bank
 * 0's CRC-32 is then whole, and bank 1's begins. */
static KRMR_OUT_OF_LINE void SignatureBlock(krmr_reader* r, uint32_t at, unsigned byte) {
  const uint32_t j = at - KRMR_SIGNATURE_OFFSET;
  if (j < KRMR_SIGNATURE_SIZE) {
    if (r->sig_ == 0u && byte != BlockByte(r, j)) {
      r->sig_ = (uint8_t)(1u + j);
      r->found_ = (uint8_t)byte;
    }
    if (at == KRMR_BANK_SIZE - 1u) {
      if (r->sig_ != 0u) r->fault_ = KRMR_FAULT_SIGNATURE;
      r->crc0_ = ~r->crc_;
      r->crc_ = 0xFFFFFFFFu;
    }
  } else if (at - KRMR_SAMPLE_FIRST < KRMR_SIGNATURE_SAMPLES * KRMR_SAMPLE_STEP &&
             (at - KRMR_SAMPLE_FIRST) % KRMR_SAMPLE_STEP == 0u) {
    r->samples_[(at - KRMR_SAMPLE_FIRST) / KRMR_SAMPLE_STEP] = (uint8_t)byte;
  }
}

/* The next image byte, decoded: into the room unless it is NULL, through the
 * CRC-32 of its bank, and past the signature block's check. Nothing is read
 * back from the room, so it is the caller's again as soon as a call returns. */
static KRMR_OUT_OF_LINE void Deliver(krmr_reader* r, Call* c, unsigned byte) {
  const uint32_t at = c->image0 + (uint32_t)c->d;
  const uint8_t b = (uint8_t)byte;
  if (c->out != NULL) c->out[c->d] = b;
  ++c->d;
  r->crc_ = CrcRun(r->crc_, &b, 1u);
  if (at < KRMR_BANK_SIZE) SignatureBlock(r, at, byte);
}

/* Where a loop of whole bytes must stop, from image offset `at` on: at the
 * next byte that the signature block's check must see (a sample, a byte of
 * the block, the last of which ends bank 0), else at the image's end. */
static uint32_t Until(uint32_t at) {
  const uint32_t last_sample = KRMR_SAMPLE_FIRST + (KRMR_SIGNATURE_SAMPLES - 1u) * KRMR_SAMPLE_STEP;
  /* The next sample: the step is a power of two. */
  if (at <= last_sample) {
    return ((at - KRMR_SAMPLE_FIRST + KRMR_SAMPLE_STEP - 1u) & ~(KRMR_SAMPLE_STEP - 1u)) +
           KRMR_SAMPLE_FIRST;
  }
  if (at < KRMR_SIGNATURE_OFFSET) return KRMR_SIGNATURE_OFFSET;
  return at < KRMR_BANK_SIZE ? at : KRMR_IMAGE_SIZE;
}

#if !KRMR_FAST
/* The whole bytes that a loop of them may decode from here on: as many as
 * the room and the signature block's next byte (Until) allow, and the input:
 * a byte's two codes take at most two input bytes. */
static size_t Ahead(const Call* c) {
  const uint32_t at = c->image0 + (uint32_t)c->d;
  size_t n = Until(at) - at;
  if (n > c->out_size - c->d) n = c->out_size - c->d;
  if (n > (c->in_size - c->p) / 2u) n = (c->in_size - c->p) / 2u;
  return n;
}

/* The small build's loop of whole bytes: into o up to end, each byte's two
 * codes looked up in kNibbleAt while 16 or more bits are held; two input
 * bytes go in where the mark stood whenever fewer are (the caller makes sure
 * the input holds two for each byte to come). It stops at end, or before a
 * code that is not one (the nibble steps then find the fault and its place),
 * keeping a high nibble decoded in c->high. Where it ends. */
static KRMR_OUT_OF_LINE uint8_t* DecodeBytes(Call* c, uint8_t* o, uint8_t* const end) {
  const uint8_t* in = c->in + c->p;
  uint32_t bits = c->bits;
  while (o != end) {
    unsigned first, second, length;
    if ((bits << 16) == 0u) {
      const uint32_t mark = bits & (0u - bits);
      bits = (bits ^ mark) | ((uint32_t)in[0] << 9 | (uint32_t)in[1] << 1 | 1u) * (mark >> 16);
      in += 2;
    }
    first = kNibbleAt[bits >> 24];
    length = first >> 4;
    if (length == 0u) break;
    bits <<= length;
    second = kNibbleAt[bits >> 24];
    length = second >> 4;
    if (length == 0u) {
      c->high = 0x10u | (first & 0xFu);
      break;
    }
    bits <<= length;
    /* The high nibble's length, above bit 7, goes with the store. */
    *o++ = (uint8_t)(first << 4 | (second & 0xFu));
  }
  c->p = (size_t)(in - c->in);
  c->bits = bits;
  return o;
}

/* Part of stage 2 in the small build: whole bytes while Ahead allows, in
 * rounds of up to 32, each decoded into a buffer of its own (DecodeBytes),
 * then through the CRC-32 (CrcRun), then into the room: three short loops,
 * none of which runs out of the Cortex-M0's registers. */
static void Bytes(krmr_reader* r, Call* c) {
  size_t n;
  for (n = Ahead(c); n > 0u;) {
    uint8_t round[32];
    uint8_t* const end = round + (n < sizeof round ? n : sizeof round);
    const uint8_t* const o = DecodeBytes(c, round, end);
    const size_t made = (size_t)(o - round);
    size_t k;
    r->crc_ = CrcRun(r->crc_, round, made);
    if (c->out != NULL) {
      for (k = 0; k < made; ++k) c->out[c->d + k] = round[k];
    }
    c->d += made;
    if (o != end) return;
    n -= made;
  }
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

/* Part of stage 2 in the fast build: whole bytes, two per 64-bit load,
 * while 8 input bytes and room for two are there, then one at a time while
 * 16 bits are, up to Until; the CRC-32 runs beside the decoding, and
 * discarded bytes go to sink. It stops before a byte whose codes are not both
 * there, which the nibble steps then decode, finding a fault and its place.
 * It holds the bits in a 64-bit window, with their count, not marked. */
static void Bytes(krmr_reader* r, Call* c) {
  const uint8_t* const in = c->in;
  const size_t in_size = c->in_size;
  uint8_t* const out = c->out;
  const uint32_t at = c->image0 + (uint32_t)c->d;
  const size_t until = Until(at) - at;
  size_t d = c->d;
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
  /* Whole bytes loaded but not reached go back to the input, as far as they
   * came from it in this call: the state keeps fewer than 16 bits. */
  back = avail >> 3;
  if (back > q - c->p) back = q - c->p;
  c->p = q - back;
  avail -= 8u * (unsigned)back;
  c->bits =
      (avail == 0u ? 0u : (uint32_t)(w >> 32) & ~(0xFFFFFFFFu >> avail)) | 0x80000000u >> avail;
}
#endif

/* Stage 2, the code stream, up to the image's last byte: codes become image
 * bytes, each delivered as it is made; the signature block (stage 3) is
 * checked as bank 0's bytes pass. Bytes decodes whole bytes while it can;
 * every other step decodes one code, or takes one more input byte when the
 * bits held make none. */
static KRMR_OUT_OF_LINE krmr_status Stream(krmr_reader* r, Call* c) {
  while (c->image0 + c->d < KRMR_IMAGE_SIZE) {
    unsigned entry;
    uint32_t rest;
    if (c->high == 0u && c->in_size - c->p >= 2u && c->d < c->out_size) {
      Bytes(r, c);
      if (c->image0 + c->d == KRMR_IMAGE_SIZE) break;
    }
    if (c->d == c->out_size) return KRMR_NEED_ROOM;
    entry = kNibbleAt[c->bits >> 24];
    rest = c->bits << (entry >> 4);
    if (entry == 0u || rest == 0u) {
      /* No whole code among the bits held: 8 or more that start none are a
       * dead pattern; fewer take one more input byte. */
      if (entry == 0u && (c->bits << 8) != 0u) return Fail(r, KRMR_FAULT_DEAD_PATTERN);
      if (c->p == c->in_size) return KRMR_NEED_INPUT;
      {
        const uint32_t mark = c->bits & (0u - c->bits);
        c->bits = (c->bits ^ mark) | ((uint32_t)c->in[c->p++] << 1 | 1u) * (mark >> 8);
      }
      continue;
    }
    c->bits = rest;
    if (c->high == 0u) {
      c->high = 0x10u | (entry & 0xFu);
    } else {
      const unsigned byte = ((c->high << 4) | (entry & 0xFu)) & 0xFFu;
      c->high = 0u;
      Deliver(r, c, byte);
      if (r->fault_ != KRMR_FAULT_NONE) return KRMR_FAULT;
    }
  }
  return STAGE_DONE;
}

/* Stage 4, the end: after the last code, the rest of its byte is fill bits
 * of 0, and that byte is the container's last. */
static KRMR_OUT_OF_LINE krmr_status End(krmr_reader* r, Call* c) {
  const unsigned held = Held(c->bits);
  const unsigned fill = held % 8u;
  if (fill != 0u && (c->bits >> (32u - fill)) != 0u) return Fail(r, KRMR_FAULT_FILL_BIT);
  if (held >= 8u || c->p < c->in_size) return Fail(r, KRMR_FAULT_LEFT_OVER);
  c->bits = 0x80000000u;
  return KRMR_NEED_INPUT;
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
  unsigned k;
  r->pos_ = 0u;
  r->image_ = 0u;
  r->bits_ = 0u;
  r->crc_ = 0xFFFFFFFFu;
  r->crc0_ = 0u;
  for (k = 0; k < KRMR_SIGNATURE_SAMPLES; ++k) r->samples_[k] = 0u;
  r->nbits_ = 0u;
  r->high_ = 0u;
  r->sig_ = 0u;
  r->found_ = 0u;
  r->fault_ = KRMR_FAULT_NONE;
  r->ended_ = 0u;
  r->version_ = KRMR_STATE_VERSION;
  for (k = 0; k < sizeof r->zero_; ++k) r->zero_[k] = 0u;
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
  if (r->fault_ != KRMR_FAULT_NONE || r->ended_) {
    *in_used = 0;
    *out_made = 0;
    return r->fault_ != KRMR_FAULT_NONE ? KRMR_FAULT : KRMR_VALID;
  }
  c.in = in;
  c.in_size = in_size;
  c.p = 0;
  c.out = out;
  c.out_size = out_size;
  c.d = 0;
  c.image0 = r->image_;
  c.bits = r->bits_ | 0x80000000u >> (r->nbits_ & 15u);
  c.high = r->high_;
  status = Header(r, &c);
  c.stream = c.p;
  if (status == STAGE_DONE) status = Stream(r, &c);
  if (status == STAGE_DONE) status = End(r, &c);
  held = Held(c.bits);
  /* A dead pattern keeps its 8 bits. */
  back = (status == KRMR_FAULT && r->fault_ == KRMR_FAULT_DEAD_PATTERN ? held - 8u : held) >> 3;
  if (back > c.p - c.stream) back = (unsigned)(c.p - c.stream);
  c.p -= back;
  held -= 8u * back;
  r->pos_ += (uint32_t)c.p;
  r->image_ = c.image0 + (uint32_t)c.d;
  r->bits_ = held == 0u ? 0u : c.bits & ~(0xFFFFFFFFu >> held);
  r->nbits_ = (uint8_t)held;
  r->high_ = (uint8_t)c.high;
  Seal(r);
  *in_used = c.p;
  *out_made = c.d;
  return status;
}

void krmr_read_past_signature(krmr_reader* r) {
  if (r->fault_ == KRMR_FAULT_SIGNATURE && !r->ended_) {
    r->fault_ = KRMR_FAULT_NONE;
    Seal(r);
  }
}

krmr_status krmr_finish(krmr_reader* r) {
  if (r->fault_ == KRMR_FAULT_NONE && !r->ended_) {
    if (r->pos_ < KRMR_HEADER_SIZE) {
      Fail(r, KRMR_FAULT_SHORT_HEADER);
    } else if (r->image_ < KRMR_IMAGE_SIZE) {
      /* Bits that still make a code, or 8 that make none, wait for room. */
      if (r->nbits_ >= 8u || CodeAt(r->bits_, r->nbits_) != 0u) return KRMR_NEED_ROOM;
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

krmr_fault krmr_fault_of(const krmr_reader* r) {
  krmr_fault f;
  const unsigned kind = r->fault_;
  uint32_t bit_at = r->pos_ * 8u - r->nbits_; /* the bit the decoding stands at */
  f.kind = (krmr_fault_kind)kind;
  f.offset = 0u;
  f.bit = 0u;
  f.image_offset = r->image_;
  f.found = 0u;
  f.expected = 0u;
  f.block = 0u;
  if (kind == KRMR_FAULT_NONE || kind > KRMR_FAULT_SIGNATURE) {
    f.image_offset = 0u;
  } else if (kind == KRMR_FAULT_SIGNATURE) {
    f.block = (uint8_t)(r->sig_ - 1u);
    f.image_offset = KRMR_SIGNATURE_OFFSET + f.block;
    f.found = r->found_;
    f.expected = BlockByte(r, f.block);
  } else if (kind <= KRMR_FAULT_HEADER_BYTE) {
    f.offset = r->pos_;
    if (kind == KRMR_FAULT_HEADER_BYTE) {
      f.found = r->found_;
      f.expected = HeaderByte(r->pos_);
    }
  } else {
    if (kind == KRMR_FAULT_DEAD_PATTERN) f.found = (uint8_t)(r->bits_ >> 24);
    if (kind == KRMR_FAULT_FILL_BIT) {
      /* The first 1 among the fill bits, the last nbits_ % 8 bits held. */
      uint32_t b = r->bits_;
      unsigned k;
      for (k = r->nbits_ % 8u; k > 0u && (b & 0x80000000u) == 0u; --k) {
        b <<= 1;
        ++bit_at;
      }
    }
    if (kind == KRMR_FAULT_LEFT_OVER) bit_at = (r->pos_ - r->nbits_ / 8u) * 8u;
    f.offset = bit_at / 8u;
    f.bit = bit_at % 8u;
  }
  return f;
}

uint32_t krmr_crc32(const krmr_reader* r, krmr_crc_of which) {
  const uint32_t crc = ~r->crc_;
  if (r->image_ < KRMR_BANK_SIZE) return which == KRMR_CRC_BANK1 ? 0u : crc;
  if (which == KRMR_CRC_BANK0) return r->crc0_;
  return which == KRMR_CRC_BANK1 ? crc : CrcOfBothBanks(r->crc0_, crc);
}

/* Where each fault kind can stand: bit 0 while the header is read, bit 1 in
 * the code stream, bit 2 once the image is whole; bit 3: only once
 * krmr_finish has given it. */
static const uint8_t kFaultPlaces[9] = {7u, 1u | 8u, 1u, 2u, 2u | 8u, 2u | 8u, 4u, 4u, 6u};

/* Whether the fields agree as the library's calls leave them, so that no
 * call on the state goes wrong: fewer than 16 stream bits held, at the top of
 * bits_; the codes decoded, 1 to 8 bits each, from the container bytes taken;
 * the image no larger than one; the high nibble with its mark; the first
 * block byte that differs, once it has passed; a known fault, in a place
 * where it is found; a verdict of valid only for the whole image with its
 * block. The check of krmr_resumable tells a state the library left from
 * bytes that a cut or a flash fault changed; this, one that other code wrote
 * with a check made right. */
static KRMR_OUT_OF_LINE int Consistent(const krmr_reader* r) {
  const uint32_t image = r->image_;
  const unsigned nbits = r->nbits_;
  const unsigned fault = r->fault_;
  const uint32_t codes = 2u * image + (r->high_ != 0u);
  const uint32_t stream = r->pos_ - KRMR_HEADER_SIZE;
  const unsigned place = r->pos_ < KRMR_HEADER_SIZE ? 1u : image < KRMR_IMAGE_SIZE ? 2u : 4u;
  if ((r->zero_[0] | r->zero_[1] | r->zero_[2]) != 0u || r->ended_ > 1u || nbits >= 16u) return 0;
  if (image > KRMR_IMAGE_SIZE || fault > KRMR_FAULT_SIGNATURE || r->sig_ > KRMR_SIGNATURE_SIZE)
    return 0;
  if ((nbits == 0u ? r->bits_ : r->bits_ << nbits) != 0u) return 0;
  if (r->high_ != 0u && ((r->high_ & 0xF0u) != 0x10u || image == KRMR_IMAGE_SIZE)) return 0;
  if (r->pos_ < KRMR_HEADER_SIZE
          ? codes != 0u || nbits != 0u
          : stream > 2u * KRMR_IMAGE_SIZE + 2u || stream * 8u - nbits < codes ||
                stream * 8u - nbits > 8u * codes) {
    return 0;
  }
  if (r->sig_ != 0u && image < KRMR_SIGNATURE_OFFSET + r->sig_) return 0;
  if ((kFaultPlaces[fault] & place) == 0u || (kFaultPlaces[fault] & 8u) > 8u * r->ended_) return 0;
  if (fault == KRMR_FAULT_NONE) return !r->ended_ || (place == 4u && r->sig_ == 0u);
  if (fault == KRMR_FAULT_DEAD_PATTERN) return nbits >= 8u;
  return fault != KRMR_FAULT_SIGNATURE || (r->sig_ != 0u && image >= KRMR_BANK_SIZE);
}

int krmr_resumable(const krmr_reader* r) {
  return r->version_ == KRMR_STATE_VERSION && r->check_ == StateCheck(r) && Consistent(r);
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
