// The tables of code streams live with the reader's tests, which stand on
// their own: reader/test/StreamCases.h.
#pragma once

#include "reader/test/StreamCases.h"
