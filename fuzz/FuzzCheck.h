// A failed property in a fuzz target must stop the fuzzer with the input that
// broke it, as a sanitizer finding does.
#pragma once

#include <cstdio>
#include <cstdlib>

#define KRM_FUZZ_CHECK(condition)                                                           \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)
