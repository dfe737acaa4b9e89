// Reading a container back: the header checked byte for byte, the code stream
// decoded to exactly one image, the signature block checked against bank 0.
// The reader library (reader/krm_reader.h) does all of it, and gives the
// verdict, the fault's place and the CRC-32s; here they become facts (a fault
// with its kind and place, the CRC-32s, warnings). Nothing here words them
// (UnpackMessages.h does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/Container.h"

namespace krm {

// The first check that failed: its kind, and its place in the file (byte
// offset from the file's first byte, and bit, 0 the most significant) and in
// the image.
struct ContainerFault {
  enum class Kind {
    kNone,
    kShortHeader,     // the file ends inside the header, at fileOffset
    kHeaderByte,      // the header byte at fileOffset is found, not expected
    kDeadPattern,     // the 8 bits found at fileOffset, bit start no code
    kEndInsideCode,   // the stream ends inside the code that starts at fileOffset, bit
    kEndBeforeCount,  // the stream ends at fileOffset, bit, before the image is whole
    kFillBits,        // fill bit `bit` of the last byte, at fileOffset, is 1
    kLeftOver,        // bytes follow the byte that holds the last code, from fileOffset
    kSignature,       // the image byte at imageOffset, in the signature block, is found
  };
  Kind kind = Kind::kNone;
  std::size_t fileOffset = 0;
  int bit = 0;
  // The code stream's faults: the image bytes decoded before them, which is
  // where the image stops. kSignature: the offset of the byte that differs.
  std::size_t imageOffset = 0;
  std::uint8_t found = 0;     // kHeaderByte, kSignature; kDeadPattern: the 8 bits
  std::uint8_t expected = 0;  // kHeaderByte, kSignature

  // A fault of the code stream, found while decoding it.
  bool InStream() const { return kind >= Kind::kDeadPattern && kind <= Kind::kLeftOver; }
};

// zlib's CRC-32 (that of zip, PNG and Python's zlib.crc32) of the whole image
// and of each bank, erased bytes and signature block included.
struct ImageCrcs {
  std::uint32_t image = 0;
  std::uint32_t bank0 = 0;
  std::uint32_t bank1 = 0;
};

struct ContainerContents {
  std::size_t fileSize = 0;
  std::size_t streamSize = 0;  // the bytes after the header
  bool headerOk = false;
  bool decoded = false;  // image holds all 131,072 bytes
  bool signatureOk = false;
  std::vector<std::uint8_t> image;
  SignatureBlock stored{};    // the block as the image holds it (once decoded)
  SignatureBlock computed{};  // the block that bank 0 calls for (once decoded)
  ImageCrcs crc;              // once decoded
  ContainerFault fault;

  bool Valid() const { return fault.kind == ContainerFault::Kind::kNone; }
};

// Checks and decodes the container held in data, in one pass of the reader
// library. fileSize is the length of the file, which may exceed size when
// only its first bytes were read.
ContainerContents ReadContainer(const std::uint8_t* data, std::size_t size, std::size_t fileSize);

// What a decoded image holds that no Krmpack run puts there.
struct ContainerWarning {
  enum class Kind {
    kLastByteSet,  // bank 1's last byte, which no source can set, is value, not 0xFF
  };
  Kind kind = Kind::kLastByteSet;
  std::uint8_t value = 0;
};

// A container file read and checked: what every Krmunpack mode starts from.
struct CheckedContainer {
  std::string path;
  bool read = false;           // false: the file could not be read, for reason
  std::string reason;          // the system's reason
  ContainerContents contents;  // once read: what it holds, as far as it decodes
  std::vector<ContainerWarning> warnings;

  bool Valid() const { return read && contents.Valid(); }
};

// Reads the container file at path and checks it, in pieces as they are read:
// the reading stops at the first fault.
CheckedContainer Check(const std::string& path);

}  // namespace krm
