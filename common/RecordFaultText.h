// What is wrong with a record of a source, in the words both tools show:
// Krmpack after "FILE line N: " (Error : 005.), Krmunpack --verify after
// "FILE: line N: ". A fault of the record's text (SyntaxFault) and one of
// where its bytes would go (PlacementFault) alike, whatever the format; an
// ELF file's headers (ElfFault); and what a source whose name says one format
// looks like when it holds another.
#pragma once

#include <string>
#include <string_view>

#include "hex/SourceLoad.h"

namespace krm {

// "checksum 3C does not match, expected 3D": what was found and what was
// expected, with no line and no full stop. unit: what the fault's lines count
// (the first record of another window's).
std::string RecordFaultText(const RecordFault& fault, RecordUnit unit = RecordUnit::kLine);

// What is wrong with an ELF file's headers or one of its loadable segments,
// with no full stop.
std::string ElfFaultText(const ElfFault& fault);

// "segment 2 (load address 0x08010000, 4,096 bytes)": an ELF segment as the
// texts name it.
std::string SegmentText(const ElfSegment& segment);

// Where a failing record of a source stands (error.kind kBadRecord): "line
// 57", or for an ELF file the segment (SegmentText).
std::string RecordPlaceText(const SourceError& error);

// What is wrong with a source that failed on its contents (kBadRecord,
// kBadElf), without the place of a record: RecordFaultText or ElfFaultText.
std::string SourceFaultText(const SourceError& error);

// When the source looks like something else than its name says
// (error.looksLike): "; the file looks like Motorola S-record text, not Intel
// HEX: name it .srec, ..." with what to do; empty otherwise. name: the source
// as the user named it.
std::string LooksLikeText(const SourceError& error, std::string_view name);

}  // namespace krm
