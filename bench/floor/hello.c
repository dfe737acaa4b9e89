/* krm_hello: a static program that prints one line and ends: what starting
 * and ending a process costs, to be taken off whole-run times. */
#include <stdio.h>

int main(void) {
  puts("hello");
  return 0;
}
