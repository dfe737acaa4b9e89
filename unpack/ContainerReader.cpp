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

}  // namespace

ContainerContents ReadContainer(const std::uint8_t* data, std::size_t size, std::size_t fileSize) {
  ContainerContents c;
  c.fileSize = fileSize;
  c.streamSize = fileSize > kHeaderSize ? fileSize - kHeaderSize : 0;
  // The whole container at once, with room for the whole image: one call
  // checks and decodes it all, and the finish gives what only the end tells
  // (a short header, a stream that stops early, a signature block that
  // differs). With room for every image byte, no byte waits for room.
  c.image.resize(kImageSize);
  krmr_reader reader;
  krmr_init(&reader);
  std::size_t used = 0;
  std::size_t made = 0;
  if (krmr_feed(&reader, data, size, &used, c.image.data(), c.image.size(), &made) != KRMR_FAULT) {
    [[maybe_unused]] const krmr_status verdict = krmr_finish(&reader);
    assert(verdict == KRMR_VALID || verdict == KRMR_FAULT);
  }
  c.image.resize(made);
  c.fault = FaultOf(krmr_fault_of(&reader));
  using Kind = ContainerFault::Kind;
  c.headerOk = c.fault.kind != Kind::kShortHeader && c.fault.kind != Kind::kHeaderByte;
  c.decoded = c.headerOk && !c.fault.InStream();
  if (!c.decoded) return c;
  c.signatureOk = c.fault.kind != Kind::kSignature;
  c.crc.image = krmr_crc32(&reader, KRMR_CRC_IMAGE);
  c.crc.bank0 = krmr_crc32(&reader, KRMR_CRC_BANK0);
  c.crc.bank1 = krmr_crc32(&reader, KRMR_CRC_BANK1);
  // What --info shows of the block: as stored, and as bank 0's samples call
  // for it; they differ exactly where the library found the block wrong.
  c.stored = StoredBlock(c.image.data());
  c.computed = BlockOf(ComputeSignature(c.image.data()));
  assert((c.stored == c.computed) == c.signatureOk);
  return c;
}

bool LoadContainerFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                       std::size_t& fileSize, std::string& reason) {
  // Only a regular file: opening a FIFO or a device could block or never end.
  if (!platform::IsRegularFile(path, reason)) return false;
  platform::InputFile file;
  std::int64_t size = 0;
  if (!file.Open(path) || !file.Size(size)) {
    reason = file.Reason();
    return false;
  }
  fileSize = static_cast<std::size_t>(size < 0 ? 0 : size);
  const std::size_t want = fileSize < kMaxContainerSize + 1 ? fileSize : kMaxContainerSize + 1;
  bytes.assign(want, 0);
  std::size_t got = 0;
  if (!file.Read(bytes.data(), want, got) || !file.Close()) {
    reason = file.Reason();
    return false;
  }
  if (got != want) {
    reason = "the file ended early";
    return false;
  }
  return true;
}

CheckedContainer Check(const std::string& path) {
  CheckedContainer k;
  k.path = path;
  std::vector<std::uint8_t> bytes;
  std::size_t fileSize = 0;
  if (!LoadContainerFile(path, bytes, fileSize, k.reason)) return k;
  k.read = true;
  k.contents = ReadContainer(bytes.data(), bytes.size(), fileSize);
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
