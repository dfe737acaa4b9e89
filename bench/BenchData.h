// The images the benchmarks run on are the tests' (tests/TestSupport.h), in
// the benchmarks' namespace.
#pragma once

#include "tests/TestSupport.h"

namespace krm::bench {

using test::Bytes;
using test::ImageKind;
using test::KindName;
using test::MakeImage;

}  // namespace krm::bench
