#include "vlc/Vlcunit.h"

#include "vlc/NibbleCode.h"

namespace krm {

TVLCCCompress::~TVLCCCompress() {
  Clear();
}

void TVLCCCompress::Clear() {
  InBuffer.clear();
  OutBuffer.clear();
}

void TVLCCCompress::LookupCode(std::uint8_t nibble, std::uint8_t& code, std::int32_t& length) {
  for (std::size_t entry = 0; entry < kNibbleValues.size(); ++entry) {
    if (kNibbleValues[entry] == nibble) {
      code = kCodeValues[entry];
      length = kCodeLengths[entry];
      return;
    }
  }
}

void TVLCCCompress::EmitCode(std::int32_t& accumulator, std::uint8_t nibble,
                             std::int32_t& bitCount) {
  std::uint8_t code = 0;
  std::int32_t length = 0;
  LookupCode(nibble, code, length);
  bitCount += length;
  accumulator = (accumulator << length) | code;
  if (bitCount < 8) return;
  // A code is at most 8 bits, so at most one byte completes here.
  OutBuffer.push_back(static_cast<std::uint8_t>(accumulator >> (bitCount - 8)));
  bitCount -= 8;
  accumulator &= (1 << bitCount) - 1;
}

void TVLCCCompress::Compress() {
  std::int32_t accumulator = 0;
  std::int32_t bitCount = 0;
  OutBuffer.reserve(OutBuffer.size() + InBuffer.size() * 2);
  for (const std::uint8_t byte : InBuffer) {
    EmitCode(accumulator, static_cast<std::uint8_t>(byte >> 4), bitCount);
    EmitCode(accumulator, static_cast<std::uint8_t>(byte & 0x0F), bitCount);
  }
  if (bitCount != 0) {
    OutBuffer.push_back(static_cast<std::uint8_t>((accumulator & 0xFF) << (8 - bitCount)));
  }
}

}  // namespace krm
