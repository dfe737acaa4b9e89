#include "hex/ElfSource.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include "hex/BankWriter.h"
#include "hex/RecordText.h"
#include "platform/platform.h"

namespace krm {

namespace {

// The ELF header's fields that placing the firmware takes, by class: where
// they stand and how long a program header is.
constexpr std::size_t kIdentBytes = 16;
constexpr std::uint32_t kLoad = 1;  // PT_LOAD

struct Layout {
  std::size_t header;         // the ELF header's size
  std::size_t programHeader;  // a program header's size
};
constexpr Layout kLayout32{52, 32};
constexpr Layout kLayout64{64, 56};

// A number of n bytes (2, 4 or 8) at p, in the file's byte order.
std::uint64_t Number(const std::uint8_t* p, std::size_t n, bool bigEndian) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t byte = bigEndian ? p[i] : p[n - 1 - i];
    value = value << 8 | byte;
  }
  return value;
}

// A file read from its start towards its end, never back: the ELF header is
// kept, and any other bytes are read where they are asked for, the bytes
// before them passed over. The file layer has no seek, and an ELF file's
// debugging sections may be large: nothing but what is asked for is kept.
class Forward {
 public:
  Forward(platform::InputFile& file, std::uint64_t size) : file_(file), size_(size) {}

  // Reads the first bytes, up to kLayout64.header.
  bool Start(SourceError& error) {
    kept_ = static_cast<std::size_t>(std::min<std::uint64_t>(size_, sizeof head_));
    return Take(head_, kept_, error);
  }
  const std::uint8_t* Head() const { return head_; }
  std::size_t Kept() const { return kept_; }

  // n bytes from offset into out; each call's bytes not before the last
  // one's end, but for those of the kept head.
  bool ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t n, SourceError& error) {
    if (offset < kept_) {
      const std::size_t from = static_cast<std::size_t>(offset);
      const std::size_t here = std::min(n, kept_ - from);
      std::memcpy(out, head_ + from, here);
      out += here;
      n -= here;
      offset += here;
    }
    if (n == 0) return true;
    while (at_ < offset) {
      const std::size_t pass =
          static_cast<std::size_t>(std::min<std::uint64_t>(offset - at_, sizeof scratch_));
      if (!Take(scratch_, pass, error)) return false;
    }
    return Take(out, n, error);
  }

 private:
  bool Take(std::uint8_t* out, std::size_t n, SourceError& error) {
    std::size_t got = 0;
    if (!file_.Read(out, n, got)) {
      error.kind = SourceError::Kind::kUnreadable;
      error.reason = file_.Reason();
      return false;
    }
    at_ += got;
    if (got == n) return true;
    error.kind = SourceError::Kind::kUnreadable;
    error.reason = "the file ended early";
    return false;
  }

  platform::InputFile& file_;
  std::uint64_t size_;
  std::uint64_t at_ = 0;
  std::uint8_t head_[64] = {};
  std::size_t kept_ = 0;
  std::uint8_t scratch_[16384];
};

bool Bad(SourceError& error, const ElfFault& fault) {
  error.kind = SourceError::Kind::kBadElf;
  error.elf = fault;
  return false;
}

bool Unreadable(SourceError& error, const platform::InputFile& file) {
  error.kind = SourceError::Kind::kUnreadable;
  error.reason = file.Reason();
  return false;
}

// The ELF header and the program headers of the file at path: its PT_LOAD
// segments that have bytes in the file, in the order of their headers, and
// the file's size.
bool ReadHeaders(const std::string& path, std::vector<ElfSegment>& segments,
                 std::uint64_t& fileSize, SourceError& error) {
  using Kind = ElfFault::Kind;
  platform::InputFile file;
  std::int64_t size = 0;
  if (!file.Open(path) || !file.Size(size)) return Unreadable(error, file);
  fileSize = static_cast<std::uint64_t>(size);
  Forward in(file, fileSize);
  if (!in.Start(error)) return false;
  const std::uint8_t* h = in.Head();
  const std::size_t kept = in.Kept();
  if (kept < 4 || std::memcmp(h,
                              "\x7F"
                              "ELF",
                              4) != 0) {
    return Bad(error, {.kind = Kind::kNotElf});
  }
  if (kept < kIdentBytes) {
    return Bad(error,
               {.kind = Kind::kShortHeader, .found = fileSize, .expected = kLayout32.header});
  }
  if (h[4] != 1 && h[4] != 2) return Bad(error, {.kind = Kind::kClass, .found = h[4]});
  const bool wide = h[4] == 2;
  const Layout layout = wide ? kLayout64 : kLayout32;
  if (fileSize < layout.header) {
    return Bad(error, {.kind = Kind::kShortHeader, .found = fileSize, .expected = layout.header});
  }
  if (h[5] != 1 && h[5] != 2) return Bad(error, {.kind = Kind::kByteOrder, .found = h[5]});
  if (h[6] != 1) return Bad(error, {.kind = Kind::kVersion, .found = h[6]});
  const bool big = h[5] == 2;
  const std::uint64_t headersAt = wide ? Number(h + 32, 8, big) : Number(h + 28, 4, big);
  const auto headerSize = static_cast<std::size_t>(Number(h + (wide ? 54 : 42), 2, big));
  const auto headers = static_cast<std::size_t>(Number(h + (wide ? 56 : 44), 2, big));
  if (headers == 0xFFFF) return Bad(error, {.kind = Kind::kTooManyHeaders, .found = headers});
  if (headers == 0) return file.Close() || Unreadable(error, file);
  if (headerSize != layout.programHeader) {
    return Bad(error,
               {.kind = Kind::kEntrySize, .found = headerSize, .expected = layout.programHeader});
  }
  const std::uint64_t headersEnd = headersAt + std::uint64_t{headers} * headerSize;
  if (headersAt > fileSize || headersEnd > fileSize) {
    return Bad(error, {.kind = Kind::kHeadersPastEnd,
                       .found = std::max(headersAt, headersEnd),
                       .expected = fileSize});
  }
  std::uint8_t p[kLayout64.programHeader];
  for (std::size_t i = 0; i < headers; ++i) {
    if (!in.ReadAt(headersAt + i * headerSize, p, headerSize, error)) return false;
    if (Number(p, 4, big) != kLoad) continue;
    ElfSegment s{.index = static_cast<long>(i)};
    if (wide) {
      s.fileOffset = Number(p + 8, 8, big);
      s.address = Number(p + 24, 8, big);
      s.fileSize = Number(p + 32, 8, big);
      s.memorySize = Number(p + 40, 8, big);
    } else {
      s.fileOffset = Number(p + 4, 4, big);
      s.address = Number(p + 12, 4, big);
      s.fileSize = Number(p + 16, 4, big);
      s.memorySize = Number(p + 20, 4, big);
    }
    // A segment of no bytes in the file (.bss alone) gives the bank nothing.
    if (s.fileSize > 0) segments.push_back(s);
  }
  return file.Close() || Unreadable(error, file);
}

// What no segment may be: cut off by the file's end, larger in the file than
// in memory, past the 32-bit address space, over another one's addresses.
bool CheckSegments(const std::vector<ElfSegment>& segments, std::uint64_t fileSize,
                   SourceError& error) {
  using Kind = ElfFault::Kind;
  for (const ElfSegment& s : segments) {
    if (s.fileOffset > fileSize || s.fileSize > fileSize - s.fileOffset) {
      return Bad(error, {.kind = Kind::kSegmentPastEnd, .expected = fileSize, .segment = s});
    }
    if (s.fileSize > s.memorySize) return Bad(error, {.kind = Kind::kFileOverMemory, .segment = s});
    if (s.address > 0xFFFFFFFFull || s.fileSize > 0x100000000ull - s.address) {
      return Bad(error, {.kind = Kind::kBeyond32Bits, .segment = s});
    }
  }
  std::vector<const ElfSegment*> byAddress;
  for (const ElfSegment& s : segments) byAddress.push_back(&s);
  // By address, then by index: the same order on every host, from std::sort
  // (std::stable_sort would ask for memory of its own, and go without).
  std::sort(byAddress.begin(), byAddress.end(), [](const ElfSegment* a, const ElfSegment* b) {
    return a->address != b->address ? a->address < b->address : a->index < b->index;
  });
  for (std::size_t i = 1; i < byAddress.size(); ++i) {
    const ElfSegment& lower = *byAddress[i - 1];
    const ElfSegment& upper = *byAddress[i];
    if (lower.address + lower.fileSize > upper.address) {
      const bool upperLater = upper.index > lower.index;
      return Bad(error, {.kind = Kind::kOverlap,
                         .segment = upperLater ? upper : lower,
                         .other = upperLater ? lower : upper});
    }
  }
  return true;
}

// A segment's bytes in one 64 KiB window.
struct Piece {
  std::size_t segment = 0;  // into the segments
  std::uint32_t address = 0;
  std::uint32_t count = 0;
  std::uint64_t fileOffset = 0;
  std::size_t at = 0;  // where its bytes are kept
};

// The segments' bytes, window by window, in the order of the segments.
std::vector<Piece> PiecesOf(const std::vector<ElfSegment>& segments) {
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const ElfSegment& s = segments[i];
    std::uint64_t done = 0;
    while (done < s.fileSize) {
      const std::uint64_t address = s.address + done;
      const std::uint64_t room = 0x10000 - (address & 0xFFFF);
      const std::uint64_t count = std::min(room, s.fileSize - done);
      pieces.push_back(Piece{.segment = i,
                             .address = static_cast<std::uint32_t>(address),
                             .count = static_cast<std::uint32_t>(count),
                             .fileOffset = s.fileOffset + done});
      done += count;
    }
  }
  return pieces;
}

// Reads the bytes of pieces from the file at path into data, each at its
// at: the file's ranges that they take, merged where they overlap, read in
// the file's order.
bool ReadPieces(const std::string& path, std::vector<Piece>& pieces,
                std::vector<std::uint8_t>& data, SourceError& error) {
  std::size_t total = 0;
  for (Piece& p : pieces) {
    p.at = total;
    total += p.count;
  }
  data.resize(total);
  struct Range {
    std::uint64_t from;
    std::uint64_t to;
  };
  std::vector<Range> ranges;
  for (const Piece& p : pieces) ranges.push_back({p.fileOffset, p.fileOffset + p.count});
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.from < b.from; });
  std::vector<Range> merged;
  for (const Range& r : ranges) {
    if (!merged.empty() && r.from <= merged.back().to) {
      merged.back().to = std::max(merged.back().to, r.to);
    } else {
      merged.push_back(r);
    }
  }
  platform::InputFile file;
  std::int64_t size = 0;
  if (!file.Open(path) || !file.Size(size)) return Unreadable(error, file);
  Forward in(file, static_cast<std::uint64_t>(size));
  if (!in.Start(error)) return false;
  std::vector<std::uint8_t> bytes;
  for (const Range& r : merged) {
    bytes.resize(static_cast<std::size_t>(r.to - r.from));
    if (!in.ReadAt(r.from, bytes.data(), bytes.size(), error)) return false;
    for (const Piece& p : pieces) {
      if (p.fileOffset >= r.from && p.fileOffset + p.count <= r.to) {
        std::memcpy(data.data() + p.at, bytes.data() + (p.fileOffset - r.from), p.count);
      }
    }
  }
  return file.Close() || Unreadable(error, file);
}

}  // namespace

void LoadElfSource(const std::string& path, std::uint8_t* bank, SourceLoad& load) {
  SourceError& error = load.error;
  std::vector<ElfSegment> segments;
  std::uint64_t fileSize = 0;
  if (!ReadHeaders(path, segments, fileSize, error)) {
    // Named ELF but no ELF file: what it looks like, when that is a kind of
    // file of its own (binary is likelier a damaged ELF file than firmware).
    if (error.kind == SourceError::Kind::kBadElf && error.elf.kind == ElfFault::Kind::kNotElf) {
      const Content content = ContentOfFile(path);
      if (content.kind != Content::Kind::kBinary) error.looksLike = content;
    }
    return;
  }
  if (!CheckSegments(segments, fileSize, error)) return;
  std::vector<Piece> pieces = PiecesOf(segments);
  // The pieces in the first piece's window are placed, and the first one in
  // another, which the bank writer refuses: their bytes are all that is read.
  std::size_t placed = 0;
  while (placed < pieces.size() && (pieces[placed].address >> 16) == (pieces[0].address >> 16)) {
    ++placed;
  }
  pieces.resize(std::min(placed + 1, pieces.size()));
  std::vector<std::uint8_t> data;
  if (!ReadPieces(path, pieces, data, error)) return;

  BankWriter writer(bank, BankWriter::Gaps::kKept);
  for (const Piece& p : pieces) {
    const ElfSegment& s = segments[p.segment];
    if (writer.Place(p.address & ~std::uint32_t{0xFFFF}, p.address & 0xFFFF, data.data() + p.at,
                     p.count, s.index, error.record)) {
      continue;
    }
    writer.Undo();
    error.kind = SourceError::Kind::kBadRecord;
    error.line = s.index;
    error.unit = RecordUnit::kSegment;
    error.segment = s;
    if (auto* placement = std::get_if<PlacementFault>(&error.record);
        placement != nullptr && placement->kind == PlacementFault::Kind::kOtherWindow) {
      // Where all of the file's data lies: every segment's addresses.
      WindowSpan span;
      for (const ElfSegment& each : segments) {
        span.AddAt(static_cast<std::uint32_t>(each.address), each.fileSize);
      }
      placement->span = span.Of(placement->firstWindow, placement->window, 0);
    }
    return;
  }
  load.loadedCount = writer.LoadedCount();
  load.blockGiven = writer.BlockGiven();
  writer.AddNotes(load.notes, RecordUnit::kSegment);
}

}  // namespace krm
