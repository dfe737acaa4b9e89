/* SPDX-License-Identifier: MIT */
/* The reader library's test on any machine, in plain C: reads DIR/cases.txt
 * (written by make_cases on the build host), and for each case makes the
 * damaged container from its file, reads it at several paces and checks the
 * verdict, the fault and its place, the bytes delivered and the CRC-32s
 * against the host's. Prints one line per failure and "N passed, N failed".
 *   reader-test DIR */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "krm_reader.h"

#define MAX_CONTAINER (KRMR_HEADER_SIZE + 2u * KRMR_IMAGE_SIZE + 16u)

static uint8_t original[MAX_CONTAINER];
static uint8_t container[MAX_CONTAINER];
static uint8_t image[KRMR_IMAGE_SIZE];

/* Bit by bit, independent of the library's tables. */
static uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  size_t i;
  int k;
  for (i = 0; i < n; ++i) {
    c ^= p[i];
    for (k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

typedef struct Case {
  char file[64];
  int op;
  unsigned long at;
  unsigned byte;
  krmr_fault want;
  unsigned long delivered;
  unsigned long delivered_crc, crc_image, crc_bank0, crc_bank1;
  char name[128];
} Case;

/* The next size of a pace: 0 takes all there is; otherwise a pseudo-random
 * size from 1 to `most`, or always `most` when fixed. */
typedef struct Pace {
  const char* name;
  size_t bite, room;
  int random;
} Pace;

static uint32_t seed = 12345u;
static size_t Next(size_t most, int random) {
  if (most == 0) return (size_t)-1;
  if (!random) return most;
  seed = seed * 1103515245u + 12345u;
  return 1u + (seed >> 8) % most;
}

/* Reads container[0 .. size) at pace; returns a description of the first
 * difference from c, or NULL. */
static const char* Check(const Case* c, size_t size, const Pace* pace) {
  static char why[256];
  krmr_reader r;
  krmr_status s = KRMR_NEED_INPUT;
  size_t at = 0, made_all = 0;
  krmr_fault f;
  krmr_init(&r);
  for (;;) {
    size_t bite = Next(pace->bite, pace->random), room = Next(pace->room, pace->random);
    size_t used = 0, made = 0;
    if (bite > size - at) bite = size - at;
    if (room > KRMR_IMAGE_SIZE - made_all) room = KRMR_IMAGE_SIZE - made_all;
    if (at == size) {
      s = krmr_finish(&r);
      if (s != KRMR_NEED_ROOM) break;
    }
    s = krmr_feed(&r, container + at, bite, &used, image + made_all, room, &made);
    at += used;
    made_all += made;
    if (s == KRMR_FAULT) {
      s = krmr_finish(&r);
      break;
    }
  }
  f = krmr_fault_of(&r);
  if (f.kind != c->want.kind || f.offset != c->want.offset || f.bit != c->want.bit ||
      f.image_offset != c->want.image_offset || f.found != c->want.found ||
      f.expected != c->want.expected || f.block != c->want.block) {
    sprintf(why, "fault %d offset %lu bit %u image %lu found %u expected %u block %u", (int)f.kind,
            (unsigned long)f.offset, f.bit, (unsigned long)f.image_offset, f.found, f.expected,
            f.block);
    return why;
  }
  if ((s == KRMR_VALID) != (c->want.kind == KRMR_FAULT_NONE)) return "verdict";
  if (made_all != c->delivered || Crc32(image, made_all) != c->delivered_crc) {
    sprintf(why, "%lu image bytes delivered, CRC-32 %08lX", (unsigned long)made_all,
            (unsigned long)Crc32(image, made_all));
    return why;
  }
  if (made_all == KRMR_IMAGE_SIZE && (krmr_crc32(&r, KRMR_CRC_IMAGE) != c->crc_image ||
                                      krmr_crc32(&r, KRMR_CRC_BANK0) != c->crc_bank0 ||
                                      krmr_crc32(&r, KRMR_CRC_BANK1) != c->crc_bank1)) {
    return "CRC-32s";
  }
  return NULL;
}

int main(int argc, char** argv) {
  static const Pace paces[] = {{"all at once", 0, 0, 0},
                               {"random bites to 700, rooms to 300", 700, 300, 1},
                               {"byte by byte", 1, 1, 0}};
  char path[512], line[512], loaded[64] = "";
  size_t original_size = 0;
  unsigned passed = 0, failed = 0, n = 0;
  FILE* cases;
  if (argc != 2) {
    fprintf(stderr, "usage: reader-test DIR\n");
    return 2;
  }
  printf("sizeof(krmr_reader) = %u bytes\n", (unsigned)sizeof(krmr_reader));
  if (sizeof(krmr_reader) > 48u) ++failed;
  sprintf(path, "%.500s/cases.txt", argv[1]);
  cases = fopen(path, "r");
  if (cases == NULL) {
    perror(path);
    return 2;
  }
  while (fgets(line, sizeof line, cases) != NULL) {
    Case c;
    int kind, name_at = 0;
    unsigned found, expected, block;
    unsigned long offset, bit, image_offset;
    size_t size, p;
    memset(&c, 0, sizeof c);
    if (sscanf(line, "%63s %d %lu %u %d %lu %lu %lu %u %u %u %lu %lx %lx %lx %lx %n", c.file, &c.op,
               &c.at, &c.byte, &kind, &offset, &bit, &image_offset, &found, &expected, &block,
               &c.delivered, &c.delivered_crc, &c.crc_image, &c.crc_bank0, &c.crc_bank1,
               &name_at) < 16) {
      fprintf(stderr, "bad line: %s", line);
      return 2;
    }
    sprintf(c.name, "%.127s", line + name_at);
    c.name[strcspn(c.name, "\n")] = '\0';
    c.want.kind = (krmr_fault_kind)kind;
    c.want.offset = (uint32_t)offset;
    c.want.bit = (unsigned)bit;
    c.want.image_offset = (uint32_t)image_offset;
    c.want.found = (uint8_t)found;
    c.want.expected = (uint8_t)expected;
    c.want.block = (uint8_t)block;
    if (strcmp(loaded, c.file) != 0) {
      FILE* f;
      sprintf(path, "%.400s/%.63s", argv[1], c.file);
      f = fopen(path, "rb");
      if (f == NULL) {
        perror(path);
        return 2;
      }
      original_size = fread(original, 1, sizeof original, f);
      fclose(f);
      strcpy(loaded, c.file);
    }
    memcpy(container, original, original_size);
    size = original_size;
    switch (c.op) {
      case 1:
        container[c.at / 8] ^= (uint8_t)(0x80u >> (c.at % 8));
        break;
      case 2:
        size = c.at;
        break;
      case 3:
        container[size++] = (uint8_t)c.byte;
        break;
      case 4:
        container[c.at] = (uint8_t)c.byte;
        break;
      default:
        break;
    }
    /* Byte by byte on every fourth case: it is the slow one under qemu. */
    for (p = 0; p < sizeof paces / sizeof paces[0]; ++p) {
      const char* why;
      if (p == 2 && n % 4 != 0) continue;
      why = Check(&c, size, &paces[p]);
      if (why == NULL) {
        ++passed;
      } else {
        ++failed;
        printf("FAILED %s, %s, %s: %s\n", c.file, c.name, paces[p].name, why);
      }
    }
    ++n;
  }
  fclose(cases);
  printf("%u cases: %u passed, %u failed\n", n, passed, failed);
  return failed == 0 ? 0 : 1;
}
