// Reading a container back: the header checked byte for byte, the code stream
// decoded to exactly one image, the signature block checked against bank 0.
// The reader library (reader/krm_reader.h) does all of it, and gives the
// verdict, the fault with its place and the CRC-32s; here they are gathered
// with what the image holds (the signature block, warnings). Nothing here
// words them (UnpackMessages.h does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Container.h"
#include "hex/SourceLoad.h"
#include "platform/platform.h"
#include "platform/sha256.h"
#include "reader/krm_reader.h"

namespace krm {

// The first fault is the reader library's krmr_fault (reader/krm_reader.h),
// carried as it is: its kind and its places (container offset and bit, image
// offset, the bytes found and expected, the signature block's byte).

// A fault of the header: the container ends inside it, or a byte is wrong.
inline bool InHeader(const krmr_fault& f) {
  return f.kind == KRMR_FAULT_SHORT_HEADER || f.kind == KRMR_FAULT_HEADER_BYTE;
}

// A fault of the code stream, found while decoding it.
inline bool InStream(const krmr_fault& f) {
  return f.kind >= KRMR_FAULT_DEAD_PATTERN && f.kind <= KRMR_FAULT_LEFT_OVER;
}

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
  krmr_fault fault{};         // kind KRMR_FAULT_NONE: valid

  bool Valid() const { return fault.kind == KRMR_FAULT_NONE; }
};

// A container checked and decoded as its pieces arrive, in one pass of the
// reader library, into an image of its own.
class ContainerReading {
 public:
  ContainerReading();

  // Takes the next piece; false once a fault is found, after which nothing
  // more is taken. A signature block that differs is the verdict as soon as
  // bank 0 ends.
  bool Feed(const std::uint8_t* piece, std::size_t n);

  // The verdict, after the last piece (the file being fileSize bytes long,
  // which may exceed what was fed), with what only the end tells: a short
  // header, a stream that stops early.
  ContainerContents Finish(std::size_t fileSize);

 private:
  krmr_reader reader_;
  std::vector<std::uint8_t> image_;
  std::size_t made_ = 0;
  bool blockFault_ = false;  // the signature block differs: verdict_ says how
  krmr_fault verdict_{};
};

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
  // A file whose header is wrong and whose first bytes are those of a source
  // (Intel HEX or S-record text, an ELF file): what it looks like.
  Content looksLike;

  bool Valid() const { return read && contents.Valid(); }
};

// The name that reads the container from standard input.
inline constexpr std::string_view kStandardInput = "-";

// Reads the container file at path, or standard input for kStandardInput,
// and checks it, in pieces as they are read. A file's reading stops at the
// first fault; standard input (a pipe, say) is read to its end all the same,
// which gives its length. With hash, every piece is hashed as it passes, and
// a file too is read to its end: once the container is read, hash holds all
// of its bytes.
CheckedContainer CheckContainer(const std::string& path, platform::Sha256* hash = nullptr);

// The file that the container at path is, whatever name or link leads to it,
// for the test that no file Krmunpack writes is it; for kStandardInput,
// standard input's file, when it is one (read whole, but still the user's).
platform::SameFileTest ContainerFileTest(const std::string& path);

}  // namespace krm
