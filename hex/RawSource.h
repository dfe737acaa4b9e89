// The raw loader of LoadSource (hex/Hextobin.h): a source whose name is not an
// Intel HEX name, copied into the bank byte for byte through a BankWriter.
#pragma once

#include <cstdint>
#include <string>

#include "hex/SourceLoad.h"

namespace krm {

// Copies the first KRMR_MAX_LOAD bytes of the file at path into bank and fills
// load: the loaded count and what it noticed (a first line of record text,
// bytes after the KRMR_MAX_LOAD-th), or the error. On an error the bank is left
// as it was.
void LoadRawSource(const std::string& path, std::uint8_t* bank, SourceLoad& load);

}  // namespace krm
