// What a bank holds, seen two ways: the source that Krmpack needs to rebuild
// it, and the ranges and map that show a person where the firmware is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/Container.h"

namespace krm {

// The bank bytes a source may set: bank 0 stops below the signature block,
// which Krmpack stamps anew; bank 1 runs to the bank's end, although no
// source can reach its last byte.
constexpr std::size_t SourceLimit(int bank) {
  return bank == 0 ? kSignatureOffset : kBankSize;
}

// How many bytes, from the bank's first, a source must hold so that packing
// it gives the bank back: up to the last byte below limit that is not 0xFF.
// Beyond it the bank is erased, which is what Krmpack leaves there anyway.
std::size_t SourceLength(const std::uint8_t* bank, std::size_t limit);

struct ByteRange {
  std::size_t first = 0;
  std::size_t end = 0;  // one past the last
};

// Bytes other than 0xFF below limit.
std::size_t UsedBytes(const std::uint8_t* bank, std::size_t limit);

// The reports' ranges: erased gaps shorter than this do not split one.
inline constexpr std::size_t kReportGap = 16;

// The runs of bytes other than 0xFF below limit. Erased gaps shorter than
// mergeGap do not split a run, so code that holds a few 0xFF bytes reads as
// one range.
std::vector<ByteRange> UsedRanges(const std::uint8_t* bank, std::size_t limit,
                                  std::size_t mergeGap);

// One character per KiB of the bank below limit: '.' erased, '+' partly used,
// '#' fully used (a cell cut by limit counts only its bytes below it).
std::string BankMap(const std::uint8_t* bank, std::size_t limit);

// How a bank is written out as a source file: raw binary, or Intel HEX or
// Motorola S-records with 16 or 32 data bytes per record.
enum class BankFormat { kRaw, kIntelHex16, kIntelHex32, kSRecord16, kSRecord32 };

// The bank as Intel HEX: data records over the first length bytes, then the
// end-of-file record; with a base (the address of the bank's first byte, a
// multiple of 0x10000), an extended linear address record before them.
std::string BankAsHex(const std::uint8_t* bank, std::size_t length, std::size_t recordSize,
                      std::uint32_t base = 0);

// The bank as S-records: a header (S0), data records over the first length
// bytes but for those all 0xFF (S1, or S3 from base, the address of the
// bank's first byte, when it is not 0), their count (S5), then the end (S9,
// or S7 after S3).
std::string BankAsSRecords(const std::uint8_t* bank, std::size_t length, std::size_t recordSize,
                           std::uint32_t base = 0);

// What extraction writes for bank 0 or 1 of a decoded image: its first
// SourceLength bytes, in format, the bank's first byte at base. As Intel HEX
// every byte of them is written, 0xFF included: Krmpack fills the gaps of an
// Intel HEX source below its highest record with 0x00, not 0xFF. S-records
// leave out the records of 0xFF alone, whose bytes Krmpack leaves erased.
std::string BankFile(const std::uint8_t* image, int bank, BankFormat format,
                     std::uint32_t base = 0);
// The raw bank file's bytes where they stand in the image.
std::span<const std::uint8_t> RawBankFile(const std::uint8_t* image, int bank);

}  // namespace krm
