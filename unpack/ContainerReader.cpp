#include "unpack/ContainerReader.h"

#include <cassert>

#include "hex/RecordText.h"
#include "platform/platform.h"

namespace krm {

namespace {

// The block as bank 0 holds it.
SignatureBlock StoredBlock(const std::uint8_t* bank0) {
  SignatureBlock block{};
  for (std::size_t k = 0; k < kSignatureSize; ++k) block[k] = bank0[kSignatureOffset + k];
  return block;
}

// The container file is read in pieces of this size: a run holds one piece
// at a time, not the whole file, and a fault ends the reading.
constexpr std::size_t kPieceSize = 16 * 1024;

}  // namespace

ContainerReading::ContainerReading() {
  image_.resize(kImageSize);
  krmr_init(&reader_);
}

// With room for every image byte, no byte waits for room, and every piece is
// taken whole until a fault. After a signature block that differs, the
// reading goes on past it all the same, so that the report can show the
// whole image.
bool ContainerReading::Feed(const std::uint8_t* piece, std::size_t n) {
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

ContainerContents ContainerReading::Finish(std::size_t fileSize) {
  [[maybe_unused]] const krmr_status verdict = krmr_finish(&reader_);
  assert(verdict == KRMR_VALID || verdict == KRMR_FAULT);
  ContainerContents c;
  c.fileSize = fileSize;
  c.streamSize = fileSize > kHeaderSize ? fileSize - kHeaderSize : 0;
  image_.resize(made_);
  c.image = std::move(image_);
  // The reading past a signature block that differs ends with the block's
  // fault again, or with a fault of the stream after it.
  const krmr_fault end = krmr_fault_of(&reader_);
  c.fault = blockFault_ ? verdict_ : end;
  c.headerOk = !InHeader(c.fault);
  c.decoded = c.headerOk && !InStream(end);
  if (!c.decoded) return c;
  c.signatureOk = c.fault.kind != KRMR_FAULT_SIGNATURE;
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

CheckedContainer CheckContainer(const std::string& path, platform::Sha256* hash) {
  CheckedContainer checked;
  checked.path = path;
  platform::InputFile file;
  // A file's length is known before it is read; standard input's once it
  // ends.
  const bool standardInput = path == kStandardInput;
  std::uint64_t size = 0;
  if (standardInput) {
    file.OpenStandardInput(path);
  } else {
    // Only a regular file: opening a FIFO or a device could block or never end.
    if (!platform::IsRegularFile(path, size, checked.reason)) return checked;
    if (!file.Open(path)) {
      checked.reason = file.Reason();
      return checked;
    }
  }
  ContainerReading reading;
  bool fed = true;  // until the reader finds a fault
  std::uint64_t taken = 0;
  std::uint8_t piece[kPieceSize];
  std::string head;  // the first bytes, for a file whose header is wrong
  while (standardInput || taken < size) {
    const std::uint64_t left = size - taken;
    const std::size_t want =
        standardInput || left >= kPieceSize ? kPieceSize : static_cast<std::size_t>(left);
    std::size_t got = 0;
    if (!file.Read(piece, want, got)) {
      checked.reason = file.Reason();
      return checked;
    }
    if (!standardInput && got != want) {
      checked.reason = "the file ended early";
      return checked;
    }
    if (got == 0) break;  // standard input ended
    if (head.size() < kContentHead) {
      head.append(reinterpret_cast<const char*>(piece),
                  std::min<std::size_t>(got, kContentHead - head.size()));
    }
    taken += got;
    if (hash != nullptr) hash->Update(piece, got);
    if (fed) fed = reading.Feed(piece, got);
    // After a fault only standard input's length, and the digest, are still
    // to learn.
    if (!fed && !standardInput && hash == nullptr) break;
  }
  if (!file.Close()) {
    checked.reason = file.Reason();
    return checked;
  }
  if (standardInput) size = taken;
  checked.read = true;
  checked.contents = reading.Finish(static_cast<std::size_t>(size));
  if (InHeader(checked.contents.fault)) {
    const Content content = ContentOf(head, head.size() == size);
    using Kind = Content::Kind;
    if (content.kind == Kind::kIntelHex || content.kind == Kind::kSRecord ||
        content.kind == Kind::kElf) {
      checked.looksLike = content;
    }
  }
  if (checked.contents.decoded) {
    // No Krmpack run sets it; a container that holds it came from elsewhere.
    const std::uint8_t last = checked.contents.image[kBank1Offset + kBankSize - 1];
    if (last != kErased) {
      checked.warnings.push_back({.kind = ContainerWarning::Kind::kLastByteSet, .value = last});
    }
  }
  return checked;
}

platform::SameFileTest ContainerFileTest(const std::string& path) {
  return path == kStandardInput ? platform::SameFileTest::OfStandardInput()
                                : platform::SameFileTest(path);
}

}  // namespace krm
