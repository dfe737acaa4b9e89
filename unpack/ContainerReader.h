// Reading a container back: the header checked byte for byte, the code stream
// decoded to exactly one image, the signature block checked against bank 0.
// Nothing here prints; the entry point words the findings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/Container.h"
#include "vlc/Vlcdecode.h"

namespace krm {

// Every image byte costs at most 16 bits, so no valid container is longer.
inline constexpr std::size_t kMaxContainerSize = kHeaderSize + 2 * kImageSize;

// The first check that failed.
struct ContainerFault {
  enum class Kind {
    kNone,
    kShortHeader,  // the file ends inside the header, at offset
    kHeaderByte,   // the header byte at offset is found, not expected
    kStream,       // the code stream: see stream; offset is its file offset
    kSignature,    // the image byte at offset (block byte `block`) is found, not expected
  };
  Kind kind = Kind::kNone;
  std::size_t offset = 0;
  std::uint8_t found = 0;
  std::uint8_t expected = 0;
  std::size_t block = 0;  // kSignature: 0 to 13 a sample, 14 the sum, 15 the XOR byte
  DecodeError stream;
};

struct ContainerContents {
  std::size_t fileSize = 0;
  std::size_t streamSize = 0;  // the bytes after the header
  bool headerOk = false;
  bool decoded = false;  // image holds all 131,072 bytes
  bool signatureOk = false;
  std::vector<std::uint8_t> image;
  Signature stored;    // the block as the image holds it (once decoded)
  Signature computed;  // the block that bank 0 calls for (once decoded)
  ContainerFault fault;

  bool Valid() const { return fault.kind == ContainerFault::Kind::kNone; }
};

// Checks and decodes the container held in data. fileSize is the length of
// the file, which may exceed size when only its first bytes were read.
ContainerContents ReadContainer(const std::uint8_t* data, std::size_t size, std::size_t fileSize);

// Reads a container file: at most kMaxContainerSize + 1 bytes, since anything
// longer is invalid anyway. Returns false with the system's reason.
bool LoadContainerFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                       std::size_t& fileSize, std::string& reason);

}  // namespace krm
