// What a file holds, whatever its name says: record text (Intel HEX or
// Motorola S-records), an ELF file, a container, binary bytes. A raw source
// is told of record text that its name had packed byte for byte; a source
// whose records fail at once, and a file given to Krmunpack as a container,
// of what they look like instead.
#pragma once

#include <string>
#include <string_view>

#include "hex/SourceLoad.h"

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

// How many of a file's first bytes ContentOf looks at.
inline constexpr std::size_t kContentHead = 1024;

// What the file whose first bytes are head (the whole file when whole) looks
// like: an ELF file (0x7F "ELF"), a container (its magic), Intel HEX or
// S-record text (RecordTextOf), or binary: a control byte other than a line
// end, a tab or a form feed among its first kContentHead bytes (after a UTF-8
// byte-order mark) of a file that does not begin with a record mark (':' or
// 'S'), which damaged record text does; else kUnknown.
Content ContentOf(std::string_view head, bool whole);

// The same for the file at path, from its first kContentHead bytes; kUnknown
// when it cannot be read.
Content ContentOfFile(const std::string& path);

}  // namespace krm
