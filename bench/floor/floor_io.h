/* The file work of the floor programs: the least a tool must do to read its
 * inputs and put a file in place whole. Every failure ends the process with
 * status 1 and the system's reason on standard error. */
#ifndef KRM_BENCH_FLOOR_IO_H
#define KRM_BENCH_FLOOR_IO_H

#include <stddef.h>

/* Reads the file at path whole: its size from fstat, then reads until the end
 * of the file, which must come at that size. */
unsigned char* floor_read_whole(const char* path, size_t* size);

/* Writes n bytes to a new file beside target (".floorPID-K.tmp" in target's
 * folder), puts it on the disk (fsync) and closes it. Returns the temporary
 * file's name, for floor_put_in_place. */
char* floor_write_temp(const char* target, const unsigned char* data, size_t n, unsigned k);

/* Renames the temporary file over target. */
void floor_put_in_place(char* temp, const char* target);

/* Copies from into to[filled, size) from its first byte on, as far as either
 * goes; returns the new filled. */
size_t floor_fill(unsigned char* to, size_t filled, size_t size, const unsigned char* from,
                  size_t n);

/* A byte count from the command line. */
size_t floor_size_arg(const char* text);

#endif
