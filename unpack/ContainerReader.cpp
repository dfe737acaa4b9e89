#include "unpack/ContainerReader.h"

#include "platform/platform.h"

namespace krm {

namespace {

bool CheckHeader(const std::uint8_t* data, std::size_t size, ContainerFault& fault) {
  static constexpr ContainerHeader kHeader = MakeContainerHeader();
  const std::size_t present = size < kHeaderSize ? size : kHeaderSize;
  for (std::size_t i = 0; i < present; ++i) {
    if (data[i] != kHeader[i]) {
      fault.kind = ContainerFault::Kind::kHeaderByte;
      fault.offset = i;
      fault.found = data[i];
      fault.expected = kHeader[i];
      return false;
    }
  }
  if (size < kHeaderSize) {
    fault.kind = ContainerFault::Kind::kShortHeader;
    fault.offset = size;
    return false;
  }
  return true;
}

Signature StoredSignature(const std::uint8_t* bank0) {
  Signature s;
  for (std::size_t k = 0; k < kSignatureSamples; ++k) s.samples[k] = bank0[kSignatureOffset + k];
  s.sum = bank0[kSumOffset];
  s.xorByte = bank0[kXorOffset];
  return s;
}

bool CheckSignature(const Signature& stored, const Signature& computed, ContainerFault& fault) {
  std::uint8_t found[16];
  std::uint8_t expected[16];
  for (std::size_t k = 0; k < kSignatureSamples; ++k) {
    found[k] = stored.samples[k];
    expected[k] = computed.samples[k];
  }
  found[14] = stored.sum;
  expected[14] = computed.sum;
  found[15] = stored.xorByte;
  expected[15] = computed.xorByte;
  for (std::size_t i = 0; i < 16; ++i) {
    if (found[i] != expected[i]) {
      fault.kind = ContainerFault::Kind::kSignature;
      fault.block = i;
      fault.offset = kSignatureOffset + i;
      fault.found = found[i];
      fault.expected = expected[i];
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
    c.fault.kind = ContainerFault::Kind::kStream;
    c.fault.offset = kHeaderSize + error.byteOffset;
    c.fault.stream = error;
    c.image = std::move(decoder.Output());
    return c;
  }
  c.decoded = true;
  c.image = std::move(decoder.Output());
  c.stored = StoredSignature(c.image.data());
  c.computed = ComputeSignature(c.image.data());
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

}  // namespace krm
