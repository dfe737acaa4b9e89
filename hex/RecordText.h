// Whether a raw source holds record text, Intel HEX or Motorola S-records,
// which a name that is not an Intel HEX name had it packed byte for byte.
#pragma once

#include <string_view>

namespace krm {

// Record text that a raw source's first line holds.
enum class RecordText { kNone, kIntelHex, kSRecord };

// What the first line of head holds, looked at conservatively so that binary
// firmware never passes: an Intel HEX record (":", then the byte count,
// address, type 00 to 05, data and checksum in hexadecimal digits) or a
// Motorola S-record ("S", a type digit other than 4, then count, address,
// data and checksum), each exactly as long as its byte count says, with a
// checksum that holds, ended by CR or LF (or by the end of head when whole:
// head is the whole file). Only the first 522 bytes are looked at.
RecordText RecordTextOf(std::string_view head, bool whole);

}  // namespace krm
