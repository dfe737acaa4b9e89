#include "unpack/ContainerReader.h"

#include "platform/platform.h"
#include "vlc/Vlcdecode.h"

namespace krm {

namespace {

bool CheckHeader(const std::uint8_t* data, std::size_t size, ContainerFault& fault) {
  static constexpr ContainerHeader kHeader = MakeContainerHeader();
  const std::size_t present = size < kHeaderSize ? size : kHeaderSize;
  for (std::size_t i = 0; i < present; ++i) {
    if (data[i] != kHeader[i]) {
      fault.kind = ContainerFault::Kind::kHeaderByte;
      fault.fileOffset = i;
      fault.found = data[i];
      fault.expected = kHeader[i];
      return false;
    }
  }
  if (size < kHeaderSize) {
    fault.kind = ContainerFault::Kind::kShortHeader;
    fault.fileOffset = size;
    return false;
  }
  return true;
}

// A fault of the code stream that follows the header, in the file's terms.
ContainerFault StreamFault(const DecodeError& error) {
  ContainerFault fault;
  switch (error.kind) {
    case DecodeError::Kind::kDeadPattern:
      fault.kind = ContainerFault::Kind::kDeadPattern;
      break;
    case DecodeError::Kind::kEndInsideCode:
      fault.kind = ContainerFault::Kind::kEndInsideCode;
      break;
    case DecodeError::Kind::kEndBeforeCount:
      fault.kind = ContainerFault::Kind::kEndBeforeCount;
      break;
    case DecodeError::Kind::kFillBits:
      fault.kind = ContainerFault::Kind::kFillBits;
      break;
    case DecodeError::Kind::kLeftOver:
      fault.kind = ContainerFault::Kind::kLeftOver;
      break;
    case DecodeError::Kind::kNone:
      break;
  }
  fault.fileOffset = kHeaderSize + error.byteOffset;
  fault.bit = error.bit;
  fault.imageOffset = error.decoded;
  fault.found = error.pattern;
  return fault;
}

// The block as bank 0 holds it.
SignatureBlock StoredBlock(const std::uint8_t* bank0) {
  SignatureBlock block{};
  for (std::size_t k = 0; k < kSignatureSize; ++k) block[k] = bank0[kSignatureOffset + k];
  return block;
}

bool CheckSignature(const SignatureBlock& stored, const SignatureBlock& computed,
                    ContainerFault& fault) {
  for (std::size_t k = 0; k < kSignatureSize; ++k) {
    if (stored[k] != computed[k]) {
      fault.kind = ContainerFault::Kind::kSignature;
      fault.imageOffset = kSignatureOffset + k;
      fault.found = stored[k];
      fault.expected = computed[k];
      return false;
    }
  }
  return true;
}

}  // namespace

ContainerContents ReadContainer(const std::uint8_t* data, std::size_t size, std::size_t fileSize) {
  ContainerContents c;
  c.fileSize = fileSize;
  c.streamSize = fileSize > kHeaderSize ? fileSize - kHeaderSize : 0;
  c.headerOk = CheckHeader(data, size, c.fault);
  if (!c.headerOk) return c;

  TVLCCDecompress decoder;
  DecodeError error;
  if (!decoder.Decompress(data + kHeaderSize, size - kHeaderSize, kImageSize, error)) {
    c.fault = StreamFault(error);
    c.image = std::move(decoder.Output());
    return c;
  }
  c.decoded = true;
  c.image = std::move(decoder.Output());
  c.stored = StoredBlock(c.image.data());
  c.computed = BlockOf(ComputeSignature(c.image.data()));
  c.signatureOk = CheckSignature(c.stored, c.computed, c.fault);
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
