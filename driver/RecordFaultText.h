// What is wrong with an Intel HEX record, in the words both tools show:
// Krmpack after "FILE line N: " (Error : 005.), Krmunpack --verify after
// "FILE: line N: ".
#pragma once

#include <string>

#include "hex/SourceLoad.h"

namespace krm {

// "checksum 3C does not match, expected 3D": what was found and what was
// expected, with no line and no full stop.
std::string RecordFaultText(const RecordFault& fault);

}  // namespace krm
