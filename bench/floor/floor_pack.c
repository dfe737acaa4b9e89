/* krm_floor_pack CONTAINER SIZE SOURCE...: the least a packing run has to do,
 * as a yardstick for Krmpack's whole run. Reads every source whole, then
 * writes SIZE bytes (a container's size for those sources) to a new file in
 * the container's folder, syncs it and renames it over CONTAINER. No parsing,
 * no image, no encoding: what is left is process start-up and the I/O. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "floor_io.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: krm_floor_pack CONTAINER SIZE SOURCE...\n");
    return 2;
  }
  const size_t size = floor_size_arg(argv[2]);
  unsigned char* out = malloc(size > 0 ? size : 1);
  if (out == NULL) return 1;
  /* The bytes written are the sources' bytes, one after the other, then 0xFF,
     so that what is written depends on what was read. */
  size_t filled = 0;
  for (int i = 3; i < argc; ++i) {
    size_t n = 0;
    unsigned char* in = floor_read_whole(argv[i], &n);
    filled = floor_fill(out, filled, size, in, n);
    free(in);
  }
  memset(out + filled, 0xFF, size - filled);
  floor_put_in_place(floor_write_temp(argv[1], out, size, 0), argv[1]);
  free(out);
  return 0;
}
