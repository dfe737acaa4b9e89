/* krm_floor_unpack CONTAINER FILE0 SIZE0 FILE1 SIZE1: the least an extraction
 * run has to do, as a yardstick for Krmunpack's. Reads the container whole,
 * writes SIZE0 bytes to a new file beside FILE0 and SIZE1 bytes beside FILE1,
 * each synced, then renames both over their targets. No checks, no decoding. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "floor_io.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: krm_floor_unpack CONTAINER FILE0 SIZE0 FILE1 SIZE1\n");
    return 2;
  }
  size_t n = 0;
  unsigned char* in = floor_read_whole(argv[1], &n);
  const char* targets[2] = {argv[2], argv[4]};
  const size_t sizes[2] = {floor_size_arg(argv[3]), floor_size_arg(argv[5])};
  char* temps[2];
  for (unsigned f = 0; f < 2; ++f) {
    /* The container's bytes over and over, so that what is written depends on
       what was read. */
    unsigned char* out = malloc(sizes[f] > 0 ? sizes[f] : 1);
    if (out == NULL) return 1;
    size_t filled = 0;
    while (n > 0 && filled < sizes[f]) filled = floor_fill(out, filled, sizes[f], in, n);
    memset(out + filled, 0xFF, sizes[f] - filled);
    temps[f] = floor_write_temp(targets[f], out, sizes[f], f);
    free(out);
  }
  /* Both files are complete and on the disk before either goes in place. */
  for (unsigned f = 0; f < 2; ++f) floor_put_in_place(temps[f], targets[f]);
  free(in);
  return 0;
}
