// What is wrong with a record of a source, in the words both tools show:
// Krmpack after "FILE line N: " (Error : 005.), Krmunpack --verify after
// "FILE: line N: ". A fault of the record's text (SyntaxFault) and one of
// where its bytes would go (PlacementFault) alike, whatever the format.
#pragma once

#include <string>

#include "hex/SourceLoad.h"

namespace krm {

// "checksum 3C does not match, expected 3D": what was found and what was
// expected, with no line and no full stop.
std::string RecordFaultText(const RecordFault& fault);

}  // namespace krm
