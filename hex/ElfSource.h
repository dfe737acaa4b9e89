// The ELF reader of LoadSource (hex/Hextobin.h): a source named .elf or .axf,
// whose loadable segments are placed into its bank through a BankWriter.
//
// Only what placing the firmware takes is read: the ELF header (32-bit and
// 64-bit, little- and big-endian) and the program headers. Each PT_LOAD
// segment's bytes in the file (p_filesz from p_offset) go to its load
// (physical) address, p_paddr; what it takes in memory beyond them (.bss) is
// not packed. Sections, symbols and everything else are not looked at.
#pragma once

#include <cstdint>
#include <string>

#include "hex/SourceLoad.h"

namespace krm {

// Places the loadable segments of the ELF file at path into bank, in the
// order of their program headers: the first segment's upper 16 address bits
// choose the window, and every segment must stay in it. Fills load: the
// loaded count, what the bank writer noted and which of the signature
// block's bytes the segments gave; or the error (a header or segment that
// cannot be used, ElfFault; a segment that cannot be placed, a PlacementFault
// with its segment), with the bank as it was.
void LoadElfSource(const std::string& path, std::uint8_t* bank, SourceLoad& load);

}  // namespace krm
