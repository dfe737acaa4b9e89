/* SPDX-License-Identifier: MIT */
/* SPDX-FileCopyrightText: 2026 The Krmpack developers */
/* krm_reader: reads a Krmpack container as its bytes arrive, for flashing
 * tools and for updaters on the device that decompress while they write flash.
 *
 * Feed the container in pieces of any size; the 131,072-byte image comes out
 * in order, into whatever room the caller offers each time. Every rule of the
 * format is checked as the bytes pass: the 256-byte header, the code stream
 * (no 8 bits at a code boundary that start no code, fill bits of 0 after the
 * last code, nothing after the byte that holds it), the length of the image
 * and the signature block. At the end the reader says "valid" or names the
 * first fault, with its place; the CRC-32 of each bank and of the image come
 * with a valid container.
 *
 * C99, also compiles as C++. No allocation, no I/O, no global state: the
 * caller owns the state (krmr_reader, 48 bytes), which may be static; calls on
 * different states never interfere. The tables are constant data. */
#ifndef KRM_READER_H
#define KRM_READER_H

#include <stddef.h>
#include <stdint.h>

#include "krm_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* How the functions are declared: exported from the shared library
 * krm_reader_shared (built with KRMR_BUILD_SHARED), which exports nothing
 * else; plain everywhere else. */
#if defined(KRMR_BUILD_SHARED) && defined(_WIN32)
#define KRMR_API __declspec(dllexport)
#elif defined(KRMR_BUILD_SHARED) && defined(__GNUC__)
#define KRMR_API __attribute__((visibility("default")))
#else
#define KRMR_API
#endif

/* The library's version. */
#define KRMR_VERSION_MAJOR 1
#define KRMR_VERSION_MINOR 3
#define KRMR_VERSION_PATCH 0

/* The version of the state's layout, which krmr_init writes into it; a state
 * saved by a library with another one cannot be resumed. Never 0x00 or 0xFF,
 * what blank flash reads. */
#define KRMR_STATE_VERSION 0xB3u

/* The reader's state. Its members are private: read it through the functions
 * below. Set it up with krmr_init before the first krmr_feed. It is plain
 * bytes, with no pointer: between calls it may be copied, saved and loaded
 * again (see krmr_resumable). */
typedef struct krmr_reader {
  uint8_t version_;   /* KRMR_STATE_VERSION */
  uint8_t nbits_;     /* how many bits bits_ holds: those of a byte not yet whole */
  uint8_t sig_;       /* 1 + the first signature block byte that differs; 0: none */
  uint8_t found_;     /* that byte, or the header byte found at a header fault */
  uint8_t fault_;     /* a krmr_fault_kind; KRMR_FAULT_NONE while all is well */
  uint8_t ended_;     /* krmr_finish has given its verdict */
  uint8_t expected_;  /* the byte that belongs where found_ was found */
  uint8_t zero_;      /* always 0 */
  uint8_t block_[16]; /* the signature block as the bank 0 samples so far call for it */
  uint32_t pos_;      /* container bytes taken */
  uint32_t image_;    /* image bytes delivered */
  uint32_t bits_;     /* stream bits taken, not yet decoded, from bit 31 down */
  uint32_t crc_;      /* CRC-32 register of the image so far (inverted) */
  uint32_t crc0_;     /* CRC-32 of bank 0, once it is whole */
  uint32_t check_;    /* zlib's CRC-32 of the 44 bytes above, as they lie in memory */
} krmr_reader;

typedef enum krmr_status {
  /* Every byte offered was taken: feed the next piece, or call krmr_finish
   * after the last one. */
  KRMR_NEED_INPUT = 0,
  /* The output room is full: pass on what it holds, then call krmr_feed
   * again with room and with the input not yet taken. */
  KRMR_NEED_ROOM = 1,
  /* krmr_finish: the container is valid; the image was delivered whole. */
  KRMR_VALID = 2,
  /* The container is invalid: krmr_fault says what and where. */
  KRMR_FAULT = 3
} krmr_status;

typedef enum krmr_fault_kind {
  KRMR_FAULT_NONE = 0,
  /* The container ends inside its header, at offset. */
  KRMR_FAULT_SHORT_HEADER = 1,
  /* The header byte at offset is found, not expected. */
  KRMR_FAULT_HEADER_BYTE = 2,
  /* At a code boundary (offset, bit), the 8 bits found start no code. */
  KRMR_FAULT_DEAD_PATTERN = 3,
  /* The container ends with the first bits of a code, which starts at
   * (offset, bit). */
  KRMR_FAULT_END_INSIDE_CODE = 4,
  /* The container ends at a code boundary (offset, bit) before the image is
   * whole. */
  KRMR_FAULT_END_BEFORE_IMAGE = 5,
  /* A bit after the last code (offset, bit) is 1; fill bits are 0. */
  KRMR_FAULT_FILL_BIT = 6,
  /* Bytes follow the byte that holds the last code, from offset. */
  KRMR_FAULT_LEFT_OVER = 7,
  /* The signature block's byte `block` (image offset image_offset) is found,
   * not expected: 0 to 13 a sample, 14 the sum byte, 15 the XOR byte. */
  KRMR_FAULT_SIGNATURE = 8
} krmr_fault_kind;

/* The first fault, and where it is. */
typedef struct krmr_fault {
  krmr_fault_kind kind;
  uint32_t offset;       /* container offset; for KRMR_FAULT_SIGNATURE, 0 */
  unsigned bit;          /* stream faults: the bit in that byte, 0 the most significant */
  uint32_t image_offset; /* image bytes delivered before the fault; for
                            KRMR_FAULT_SIGNATURE, the image offset of the byte */
  uint8_t found;         /* HEADER_BYTE, SIGNATURE: the byte; DEAD_PATTERN: the 8 bits */
  uint8_t expected;      /* HEADER_BYTE, SIGNATURE: the byte that belongs there */
  uint8_t block;         /* SIGNATURE: which byte of the block, 0 to 15 */
} krmr_fault;

/* Which CRC-32 krmr_crc32 gives. */
typedef enum krmr_crc_of { KRMR_CRC_IMAGE = 0, KRMR_CRC_BANK0 = 1, KRMR_CRC_BANK1 = 2 } krmr_crc_of;

/* Sets up r to read a container from its first byte. */
KRMR_API void krmr_init(krmr_reader* r);

/* Takes bytes from in[0 .. in_size) and delivers image bytes into
 * out[0 .. out_size), the next ones in image order. On return *in_used says how
 * many input bytes were taken and *out_made how many image bytes were
 * delivered. Any sizes work, 0 and 1 included; one byte at a time gives
 * exactly what the whole container at once gives. The work is bounded by the
 * bytes taken and delivered.
 *   out may be NULL: the image bytes are then discarded, and everything else
 * (the verdict, the fault and its place, the CRC-32s) is as with a room, which
 * keeps its size out_size (SIZE_MAX: no limit). A first pass with NULL checks
 * a container before anything is erased.
 *   Nothing is read back from out, nor kept of it: once a call returns, out is
 * the caller's again (write it to flash, reuse it, overwrite it).
 *   KRMR_NEED_INPUT  every input byte was taken;
 *   KRMR_NEED_ROOM   the room is full and image bytes are still to come;
 *   KRMR_FAULT       the container is invalid (krmr_fault); nothing more is
 *                    taken. The bytes delivered before the fault were written. */
KRMR_API krmr_status krmr_feed(krmr_reader* r, const uint8_t* in, size_t in_size, size_t* in_used,
                               uint8_t* out, size_t out_size, size_t* out_made);

/* After the last piece: KRMR_VALID or KRMR_FAULT, and the same again on every
 * later call. KRMR_NEED_ROOM when a krmr_feed left image bytes waiting for
 * room: give it room (with no input), then call krmr_finish again. */
KRMR_API krmr_status krmr_finish(krmr_reader* r);

/* The kind's name, as Krmunpack's JSON gives it: "none", "short_header",
 * "header_byte", "dead_pattern", "end_inside_code", "end_before_image",
 * "fill_bit", "left_over", "signature"; "unknown" for any other value. A
 * firmware that never calls it links none of its text. */
KRMR_API const char* krmr_fault_name(krmr_fault_kind kind);

/* The first fault in the container's order; kind KRMR_FAULT_NONE while there
 * is none. A signature block that differs is known with bank 0's last byte
 * (the block's own): the krmr_feed that delivers image byte 0xFFFF returns
 * KRMR_FAULT, before any byte of bank 1, and a fault later in the stream is
 * never reached. Faults that only the end can tell (a short header, a stream
 * that stops early) are known after krmr_finish. */
KRMR_API krmr_fault krmr_fault_of(const krmr_reader* r);

/* For a tool that shows a container whose signature block differs (as
 * Krmunpack --info does), not for an updater: right after krmr_feed returned
 * KRMR_FAULT with KRMR_FAULT_SIGNATURE, sets that fault aside, so that
 * krmr_feed goes on to deliver bank 1 and check the rest of the stream. A
 * fault of the stream is then found as usual; if there is none, krmr_finish
 * gives the block's fault again. In any other state it changes nothing. */
KRMR_API void krmr_read_past_signature(krmr_reader* r);

/* zlib's CRC-32 (as in zip and PNG) of a bank or of the whole image, erased
 * bytes and signature block included. Bank 0's is right as soon as bank 0 is
 * whole (krmr_image_bytes gives at least KRMR_BANK_SIZE: with a signature
 * block that differs too); bank 1's and the image's once the whole image was
 * delivered (krmr_image_bytes gives KRMR_IMAGE_SIZE): with KRMR_VALID, and
 * with the faults found after the image's last byte (fill bits, bytes left
 * over). */
KRMR_API uint32_t krmr_crc32(const krmr_reader* r, krmr_crc_of which);

/* zlib's CRC-32 (as krmr_crc32 gives it) of bytes of the caller's, in
 * pieces: start with crc 0 and pass each piece with the value the last one
 * gave; the value after the last piece is the CRC-32 of all of them, as
 * zlib's crc32(crc, data, size) gives it. For the check a bootloader makes at
 * every boot over the slot it flashed: the image's CRC-32 against the one the
 * update carried. The same table and loop the reader runs (the small build:
 * a nibble a step). */
KRMR_API uint32_t krmr_crc32_update(uint32_t crc, const void* data, size_t size);

/* Container bytes taken and image bytes delivered so far. */
KRMR_API uint32_t krmr_container_bytes(const krmr_reader* r);
KRMR_API uint32_t krmr_image_bytes(const krmr_reader* r);

/* Resuming after a power cut. After a page is programmed, save the state's
 * sizeof(krmr_reader) bytes. After the cut, load them into a krmr_reader: if
 * krmr_resumable gives 1, the next page starts at image offset
 * krmr_image_bytes and the container goes on from offset
 * krmr_container_bytes; feed on from there as before, and the image, the
 * verdict and the CRC-32s are those of one pass. It gives 1 only for bytes
 * that a call of this library left in a state, whole: of its
 * KRMR_STATE_VERSION, with the check that every call leaves in the state's
 * last 4 bytes, and with the fields that steer the calls within their bounds
 * (fewer than 16 stream bits held, no more image bytes than an image has).
 * Blank flash, a state torn by the cut, a changed bit, a state of another
 * version: 0, and the caller starts again with krmr_init. A state saved on
 * one machine is for that machine's build of the library only. What the
 * state cannot tell is which of the caller's records is the latest whole one
 * (keep a sequence number or a check of your own with each record), nor which
 * container it belongs to; nor, for bytes that other code wrote with the
 * check made right, whether its counts are the true ones: krmr_finish says
 * valid only once the state counts the whole image with its signature block
 * as its samples call for it, and the image's CRC-32 against the one the
 * update carries tells the rest. */
KRMR_API int krmr_resumable(const krmr_reader* r);

#ifdef __cplusplus
}
#endif

#endif
