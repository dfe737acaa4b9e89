// The format's facts under C++ names live in common/Container.h; this name of
// them stays for the reader's suite (reader/krm_reader_test.cpp,
// reader/test/ReaderCases.h) and the tests' support (tests/TestSupport.cpp),
// which include it.
#pragma once

#include "common/Container.h"
