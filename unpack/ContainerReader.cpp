#include "unpack/ContainerReader.h"

#include <cassert>

#include "platform/platform.h"
#include "reader/krm_reader.h"

namespace krm {

namespace {

// The reader library's fault as a ContainerFault: the one place where its
// kinds and places become Krmunpack's. The library counts offsets from the
// file's first byte, as ContainerFault does; a stream fault's image offset is
// the image bytes decoded before it, a signature fault's that of its byte.
ContainerFault FaultOf(const krmr_fault& f) {
  using Kind = ContainerFault::Kind;
  ContainerFault fault;
  switch (f.kind) {
    case KRMR_FAULT_NONE:
      return fault;
    case KRMR_FAULT_SHORT_HEADER:
      fault.kind = Kind::kShortHeader;
      fault.fileOffset = f.offset;
      return fault;
    case KRMR_FAULT_HEADER_BYTE:
      fault.kind = Kind::kHeaderByte;
      fault.fileOffset = f.offset;
      fault.found = f.found;
      fault.expected = f.expected;
      return fault;
    case KRMR_FAULT_SIGNATURE:
      fault.kind = Kind::kSignature;
      fault.imageOffset = f.image_offset;
      fault.found = f.found;
      fault.expected = f.expected;
      return fault;
    case KRMR_FAULT_DEAD_PATTERN:
      fault.kind = Kind::kDeadPattern;
      fault.found = f.found;
      break;
    case KRMR_FAULT_END_INSIDE_CODE:
      fault.kind = Kind::kEndInsideCode;
      break;
    case KRMR_FAULT_END_BEFORE_IMAGE:
      fault.kind = Kind::kEndBeforeCount;
      break;
    case KRMR_FAULT_FILL_BIT:
      fault.kind = Kind::kFillBits;
      break;
    case KRMR_FAULT_LEFT_OVER:
      fault.kind = Kind::kLeftOver;
      break;
  }
  fault.fileOffset = f.offset;
  fault.bit = static_cast<int>(f.bit);
  fault.imageOffset = f.image_offset;
  return fault;
}

// The block as bank 0 holds it.
SignatureBlock StoredBlock(const std::uint8_t* bank0) {
  SignatureBlock block{};
  for (std::size_t k = 0; k < kSignatureSize; ++k) block[k] = bank0[kSignatureOffset + k];
  return block;
}

// A container read as its pieces arrive: each goes to the reader library,
// which decodes into the image as it checks; the verdict comes at the end.
class Reading {
 public:
  Reading() {
    image_.resize(kImageSize);
    krmr_init(&reader_);
  }

  // Takes the next piece; false once a fault is found, after which nothing
  // more is taken. With room for every image byte, no byte waits for room,
  // and every piece is taken whole until a fault. A signature block that
  // differs is the verdict as soon as bank 0 ends; the reading goes on past
  // it all the same, so that the report can show the whole image.
  bool Feed(const std::uint8_t* piece, std::size_t n) {
    std::size_t used = 0;
    std::size_t made = 0;
    const krmr_status s =
        krmr_feed(&reader_, piece, n, &used, image_.data() + made_, image_.size() - made_, &made);
    made_ += made;
    assert(s == KRMR_NEED_INPUT || s == KRMR_FAULT);
    if (s == KRMR_FAULT && !blockFault_ && krmr_fault_of(&reader_).kind == KRMR_FAULT_SIGNATURE) {
      blockFault_ = true;
      verdict_ = krmr_fault_of(&reader_);
      krmr_read_past_signature(&reader_);
      return Feed(piece + used, n - used);
    }
    return s != KRMR_FAULT;
  }

  // The verdict, after the last piece (the file being fileSize bytes long),
  // with what only the end tells: a short header, a stream that stops early,
  // a signature block that differs.
  ContainerContents Finish(std::size_t fileSize) {
    [[maybe_unused]] const krmr_status verdict = krmr_finish(&reader_);
    assert(verdict == KRMR_VALID || verdict == KRMR_FAULT);
    ContainerContents c;
    c.fileSize = fileSize;
    c.streamSize = fileSize > kHeaderSize ? fileSize - kHeaderSize : 0;
    image_.resize(made_);
    c.image = std::move(image_);
    // The reading past a signature block that differs ends with the block's
    // fault again, or with a fault of the stream after it.
    const ContainerFault end = FaultOf(krmr_fault_of(&reader_));
    c.fault = blockFault_ ? FaultOf(verdict_) : end;
    using Kind = ContainerFault::Kind;
    c.headerOk = c.fault.kind != Kind::kShortHeader && c.fault.kind != Kind::kHeaderByte;
    c.decoded = c.headerOk && !end.InStream();
    if (!c.decoded) return c;
    c.signatureOk = c.fault.kind != Kind::kSignature;
    c.crc.image = krmr_crc32(&reader_, KRMR_CRC_IMAGE);
    c.crc.bank0 = krmr_crc32(&reader_, KRMR_CRC_BANK0);
    c.crc.bank1 = krmr_crc32(&reader_, KRMR_CRC_BANK1);
    // What --info shows of the block: as stored, and as bank 0's samples call
    // for it; they differ exactly where the library found the block wrong.
    c.stored = StoredBlock(c.image.data());
    c.computed = BlockOf(ComputeSignature(c.image.data()));
    assert((c.stored == c.computed) == c.signatureOk);
    return c;
  }

 private:
  krmr_reader reader_;
  std::vector<std::uint8_t> image_;
  std::size_t made_ = 0;
  bool blockFault_ = false;  // the signature block differs: verdict_ says how
  krmr_fault verdict_{};
};

// The container file is read in pieces of this size: a run holds one piece
// at a time, not the whole file, and a fault ends the reading.
constexpr std::size_t kPieceSize = 16 * 1024;

}  // namespace

ContainerContents ReadContainer(const std::uint8_t* data, std::size_t size, std::size_t fileSize) {
  Reading reading;
  reading.Feed(data, size);
  return reading.Finish(fileSize);
}

CheckedContainer Check(const std::string& path) {
  CheckedContainer k;
  k.path = path;
  // Only a regular file: opening a FIFO or a device could block or never end.
  std::uint64_t size = 0;
  if (!platform::IsRegularFile(path, size, k.reason)) return k;
  platform::InputFile file;
  if (!file.Open(path)) {
    k.reason = file.Reason();
    return k;
  }
  Reading reading;
  std::uint8_t piece[kPieceSize];
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t want = left < kPieceSize ? static_cast<std::size_t>(left) : kPieceSize;
    std::size_t got = 0;
    if (!file.Read(piece, want, got)) {
      k.reason = file.Reason();
      return k;
    }
    if (got != want) {
      k.reason = "the file ended early";
      return k;
    }
    left -= got;
    if (!reading.Feed(piece, got)) break;
  }
  if (!file.Close()) {
    k.reason = file.Reason();
    return k;
  }
  k.read = true;
  k.contents = reading.Finish(static_cast<std::size_t>(size));
  if (k.contents.decoded) {
    // No Krmpack run sets it; a container that holds it came from elsewhere.
    const std::uint8_t last = k.contents.image[kBank1Offset + kBankSize - 1];
    if (last != kErased) {
      k.warnings.push_back({.kind = ContainerWarning::Kind::kLastByteSet, .value = last});
    }
  }
  return k;
}

}  // namespace krm
