// The ELF reader on any bytes, read from a file named .elf as Krmpack reads a
// source (fuzz/SourceFuzz.h says what must hold).
#include "fuzz/SourceFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return krm::fuzz::FuzzSource(data, size, ".elf", krm::SourceFormat::kElf);
}
