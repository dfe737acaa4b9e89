/* Reads inputs whole and replaces a target in two steps: floor_write_temp leaves a complete,
   synced file in the target's folder, then floor_put_in_place renames it over the target, which
   therefore never holds a partly written file. The temporary name is heap memory that the second
   step frees, so it must be passed there just once. Failures do not return to the caller. */
#define _POSIX_C_SOURCE 200809L /* open flags, fsync */

#include "floor_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void fail(const char* what, const char* path) {
  fprintf(stderr, "floor: %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

unsigned char* floor_read_whole(const char* path, size_t* size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open", path);
  struct stat st;
  if (fstat(fd, &st) != 0) fail("cannot stat", path);
  const size_t want = (size_t)st.st_size;
  /* One byte more than the size, so that the read that finds the end of the
     file is the one after the last byte. */
  unsigned char* data = malloc(want + 1);
  if (data == NULL) fail("out of memory reading", path);
  size_t got = 0;
  for (;;) {
    const ssize_t r = read(fd, data + got, want + 1 - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      fail("cannot read", path);
    }
    if (r == 0) break;
    got += (size_t)r;
    /* The spare byte was filled, so the file has grown; another read would ask for 0 bytes. */
    if (got > want) break;
  }
  if (got != want) {
    /* No call has failed here, so errno is set for fail to print. */
    errno = EIO;
    fail("size changed while reading", path);
  }
  close(fd);
  *size = got;
  return data;
}

char* floor_write_temp(const char* target, const unsigned char* data, size_t n, unsigned k) {
  const char* slash = strrchr(target, '/');
  /* Length of the folder with its slash: 4 for "out/a.bin", 0 for a bare name. */
  const size_t folder = slash == NULL ? 0 : (size_t)(slash - target) + 1;
  char* temp = malloc(folder + 64);
  if (temp == NULL) fail("out of memory writing", target);
  memcpy(temp, target, folder);
  snprintf(temp + folder, 64, ".floor%ld-%u.tmp", (long)getpid(), k);
  const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) fail("cannot create", temp);
  while (n > 0) {
    const ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      unlink(temp);
      fail("cannot write", temp);
    }
    data += w;
    n -= (size_t)w;
  }
  if (fsync(fd) != 0 || close(fd) != 0) {
    unlink(temp);
    fail("cannot sync", temp);
  }
  return temp;
}

void floor_put_in_place(char* temp, const char* target) {
  if (rename(temp, target) != 0) {
    unlink(temp);
    fail("cannot rename over", target);
  }
  free(temp);
}

size_t floor_fill(unsigned char* to, size_t filled, size_t size, const unsigned char* from,
                  size_t n) {
  /* Needs filled <= size, or the subtraction wraps. With filled 6, size 10 and n 8, 4 bytes are
     copied and 10 is returned. */
  const size_t take = size - filled < n ? size - filled : n;
  memcpy(to + filled, from, take);
  return filled + take;
}

size_t floor_size_arg(const char* text) {
  char* end = NULL;
  /* strtoull sets errno on overflow but does not clear it on success. */
  errno = 0;
  const unsigned long long v = strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') {
    fprintf(stderr, "floor: not a byte count: %s\n", text);
    exit(2);
  }
  return (size_t)v;
}
