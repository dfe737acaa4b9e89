/* A flasher's loop on the reader library: the container is read from a file
 * in pieces of 512 bytes, and the image goes out in flash pages of 256 bytes,
 * each written as soon as it is full. Here "writing a page" counts it; a
 * bootloader would program it. At the end: the verdict and the CRC-32s, or
 * the first fault and its place.
 *
 *   reader-consumer CONTAINER    status 0 valid, 1 invalid, 2 unreadable */
#include <stdio.h>

#include "krm_reader.h"

#define PIECE 512
#define PAGE 256

static unsigned long pages_written = 0;

static void write_page(const uint8_t* page, size_t n) {
  (void)page; /* a bootloader programs the page here */
  if (n > 0) ++pages_written;
}

int main(int argc, char** argv) {
  static krmr_reader reader; /* 48 bytes; static, as on a device */
  static uint8_t piece[PIECE];
  static uint8_t page[PAGE];
  size_t fill = 0;
  krmr_status status = KRMR_NEED_INPUT;
  FILE* f;
  size_t got;

  if (argc != 2) {
    fprintf(stderr, "usage: reader-consumer CONTAINER\n");
    return 2;
  }
  f = fopen(argv[1], "rb");
  if (f == NULL) {
    perror(argv[1]);
    return 2;
  }
  krmr_init(&reader);
  while (status != KRMR_FAULT && (got = fread(piece, 1, sizeof piece, f)) > 0) {
    size_t at = 0;
    do {
      size_t used, made;
      status = krmr_feed(&reader, piece + at, got - at, &used, page + fill, PAGE - fill, &made);
      at += used;
      fill += made;
      if (fill == PAGE) { /* a full page: write it, start the next */
        write_page(page, fill);
        fill = 0;
      }
    } while (status == KRMR_NEED_ROOM);
  }
  fclose(f);
  while ((status = krmr_finish(&reader)) == KRMR_NEED_ROOM) {
    size_t used, made;
    krmr_feed(&reader, NULL, 0, &used, page + fill, PAGE - fill, &made);
    fill += made;
    if (fill == PAGE) {
      write_page(page, fill);
      fill = 0;
    }
  }
  write_page(page, fill); /* the last, partial page */

  if (status == KRMR_VALID) {
    printf("valid: %lu pages, CRC-32 image %08lX, bank 0 %08lX, bank 1 %08lX\n", pages_written,
           (unsigned long)krmr_crc32(&reader, KRMR_CRC_IMAGE),
           (unsigned long)krmr_crc32(&reader, KRMR_CRC_BANK0),
           (unsigned long)krmr_crc32(&reader, KRMR_CRC_BANK1));
    return 0;
  } else {
    const krmr_fault fault = krmr_fault_of(&reader);
    printf("invalid: fault %d at offset 0x%lX bit %u, after %lu image bytes\n", (int)fault.kind,
           (unsigned long)fault.offset, fault.bit, (unsigned long)fault.image_offset);
    return 1;
  }
}
