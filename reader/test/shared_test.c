/* SPDX-License-Identifier: MIT */
/* The shared library as a binding loads it: opened with dlopen, its
 * functions found by name, the bundled example read through them whole, its
 * image's CRC-32 from the reader and in pieces from krmr_crc32_update, both
 * against zlib's. Prints what it found and "N passed, N failed".
 *   shared_test LIBRARY EXAMPLE.krm */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

#include "krm_reader.h"

typedef void (*init_fn)(krmr_reader*);
typedef krmr_status (*feed_fn)(krmr_reader*, const uint8_t*, size_t, size_t*, uint8_t*, size_t,
                               size_t*);
typedef krmr_status (*finish_fn)(krmr_reader*);
typedef uint32_t (*crc32_fn)(const krmr_reader*, krmr_crc_of);
typedef uint32_t (*update_fn)(uint32_t, const void*, size_t);

static unsigned passed, failed;
static void Check(int ok, const char* what) {
  printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (ok) {
    ++passed;
  } else {
    ++failed;
  }
}

int main(int argc, char** argv) {
  static uint8_t container[KRMR_HEADER_SIZE + 2u * KRMR_IMAGE_SIZE];
  static uint8_t image[KRMR_IMAGE_SIZE];
  void* lib;
  FILE* f;
  size_t size, used = 0, made = 0;
  krmr_reader r;
  init_fn init;
  feed_fn feed;
  finish_fn finish;
  crc32_fn reader_crc32;
  update_fn update;
  uint32_t want, piecewise;
  if (argc != 3) {
    fprintf(stderr, "usage: shared_test LIBRARY EXAMPLE.krm\n");
    return 2;
  }
  lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  /* A function pointer from dlsym's object pointer, as POSIX allows. */
  *(void**)&init = dlsym(lib, "krmr_init");
  *(void**)&feed = dlsym(lib, "krmr_feed");
  *(void**)&finish = dlsym(lib, "krmr_finish");
  *(void**)&reader_crc32 = dlsym(lib, "krmr_crc32");
  *(void**)&update = dlsym(lib, "krmr_crc32_update");
  if (init == NULL || feed == NULL || finish == NULL || reader_crc32 == NULL || update == NULL) {
    fprintf(stderr, "%s: a krmr_ function is missing\n", argv[1]);
    return 1;
  }
  f = fopen(argv[2], "rb");
  if (f == NULL) {
    perror(argv[2]);
    return 2;
  }
  size = fread(container, 1, sizeof container, f);
  fclose(f);

  init(&r);
  Check(feed(&r, container, size, &used, image, sizeof image, &made) == KRMR_NEED_INPUT &&
            used == size && made == KRMR_IMAGE_SIZE,
        "the whole container taken, the whole image delivered");
  Check(finish(&r) == KRMR_VALID, "valid");
  want = (uint32_t)crc32(0uL, image, (uInt)sizeof image);
  printf("image CRC-32 %08lX\n", (unsigned long)want);
  Check(reader_crc32(&r, KRMR_CRC_IMAGE) == want, "krmr_crc32 of the image");
  piecewise = update(0u, image, 1000u);
  piecewise = update(piecewise, image + 1000u, 0u);
  piecewise = update(piecewise, image + 1000u, sizeof image - 1000u);
  Check(piecewise == want, "krmr_crc32_update in pieces");
  dlclose(lib);
  printf("%u passed, %u failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
