// SPDX-License-Identifier: MIT
// The reader library compiled as C++: it must build as either language.
#include "krm_reader.c"
