// Unit Hextobin: loading one source file into one 64 KiB bank, in the format
// its name gives. The loaders sit below: raw sources byte for byte
// (hex/RawSource.h), Intel HEX sources record by record (DyHexToBin,
// hex/IntelHexSource.h), Motorola S-records (hex/SRecordSource.h), ELF files
// segment by segment (hex/ElfSource.h), each through the bank writer
// (hex/BankWriter.h) and filling a SourceLoad (hex/SourceLoad.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hex/SourceLoad.h"

namespace krm {

// The format of the source at path, decided on its name alone, before the
// file is opened, by the lower-cased extension of the file name: kIntelHex
// for ".hex", ".h00" and ".h01"; kSRecord for ".srec", ".s19", ".s28", ".s37"
// and ".mot"; kElf for ".elf" and ".axf"; kRaw for every other name.
SourceFormat SourceFormatOf(std::string_view path);

// Fills bank (65,536 writable bytes) from its first byte with the source at
// path, in the format its name gives; every other bank byte keeps its value,
// the last one always. The bytes a source can write (all but the last) must
// hold one value, as an erased bank's do. When the source cannot be read or a
// record fails, the bank is left as it was. What a raw source noticed: bytes
// after the KRMR_MAX_LOAD-th (kTailNotPacked), a first line of record text
// (kIntelHexText, kSRecordText), the beginning of an ELF file or a container
// (kElfFile, kContainer); a record source (Intel HEX, S-records, ELF): data
// for the bank's last address (kLastAddressNotPacked), addresses written
// again (kWrittenAgain, text formats); Intel HEX: gaps that the bank takes as
// 0x00 (kZeroFilled); any: no byte for the bank (kNothingLoaded).
SourceLoad LoadSource(const std::string& path, std::uint8_t* bank);

}  // namespace krm
