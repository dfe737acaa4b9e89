/*
 * Two text reports are built here by appending to a string that the caller gets back; nothing is
 * printed. InfoReport follows the stages of a checked container and returns at the first that
 * failed, so the CRC-32s and the banks are described only once the stream has decoded.
 * DifferenceReport walks the two banks through the runs its ImageDifference holds. Both list at
 * most kRangesShown ranges a bank and lay out ranges and maps with the same helpers.
 */
#include "unpack/Report.h"

#include <span>

#include "platform/platform.h"
#include "unpack/Banks.h"
#include "unpack/Difference.h"
#include "unpack/TextFormat.h"
#include "unpack/UnpackMessages.h"

namespace krm::report {

namespace {

using platform::Grouped;
using text::Bytes;
using text::Format;
using text::Hex;

constexpr std::size_t kRangesShown = 8;

// "C0 D0 ... 5A": the 16 bytes in the order they stand in bank 0.
std::string Block(const SignatureBlock& block) {
  return text::HexBytes(block.data(), block.size(), " ");
}

// Eleven spaces, as wide as a label such as "Container  " or "Bank 0     ", so that continuation
// lines stand under the text beside the label. The two widths must change together.
constexpr std::string_view kIndent = "           ";

// "0x0400-0x07FF  1,024 bytes".
std::string RangeLine(std::size_t first, std::size_t last) {
  // last is the last byte of the range, not one past it, hence the + 1: 0x07FF - 0x0400 + 1 =
  // 1,024.
  return std::string(kIndent) + "0x" + Hex(first, 4) + "-0x" + Hex(last, 4) + "  " +
         Bytes(last - first + 1) + "\n";
}

// After kRangesShown ranges, how many more there are.
std::string MoreLine(std::size_t ranges) {
  // Needs more than kRangesShown ranges, as both callers check: the subtraction is unsigned and
  // would wrap. 11 ranges give "... and 3 more".
  return std::string(kIndent) + "... and " + Grouped(ranges - kRangesShown) + " more\n";
}

// "  old  31 2E 32  1.2": bytes in hexadecimal, then as text ('.' for a byte
// that is no printable ASCII character).
std::string BytesLine(const char* label, std::span<const std::uint8_t> bytes) {
  std::string text = std::string(kIndent) + "  " + label + "  " +
                     text::HexBytes(bytes.data(), bytes.size(), " ") + "  ";
  for (const std::uint8_t b : bytes) text += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
  return text + "\n";
}

// A bank map, 16 cells (16 KiB) a line, each line headed by its address.
std::string MapLines(const std::string& map) {
  std::string text;
  for (std::size_t row = 0; row < map.size(); row += 16) {
    // row counts cells of 1,024 bytes, so the second line (row 16) is headed 0x4000. substr stops
    // at the end of the map, so a last line may be shorter.
    text += std::string(kIndent) + "0x" + Hex(row * 1024, 4) + "  " + map.substr(row, 16) + "\n";
  }
  return text;
}

std::string BankInfo(const std::uint8_t* bank, int index,
                     const std::vector<ContainerWarning>& warnings) {
  // One limit serves the count, the ranges and the map, so that the three describe the same part
  // of the bank.
  const std::size_t limit = SourceLimit(index);
  const std::size_t used = UsedBytes(bank, limit);
  std::string text = Format("Bank %d     ", index);
  if (used == 0) return text + "erased" + (index == 0 ? " below the signature block\n" : "\n");
  const auto ranges = UsedRanges(bank, limit, kReportGap);
  text += Bytes(used) + " other than 0xFF" + (index == 0 ? " below the signature block" : "") +
          ", " + Grouped(ranges.size()) + (ranges.size() == 1 ? " range\n" : " ranges\n");
  for (std::size_t r = 0; r < ranges.size() && r < kRangesShown; ++r) {
    // end is one past the range, while RangeLine takes the last byte itself.
    text += RangeLine(ranges[r].first, ranges[r].end - 1);
  }
  if (ranges.size() > kRangesShown) text += MoreLine(ranges.size());
  text += MapLines(BankMap(bank, limit));
  // The warnings are all of bank 1 (its last byte).
  if (index == 1) {
    for (const ContainerWarning& w : warnings) {
      text += std::string(kIndent) + unpackmsg::WarningInReport(w) + "\n";
    }
  }
  return text;
}

}  // namespace

// The places and counts come from d; a and b are read only for view.bytes and view.map, and must
// be the images d was made from for the two to agree.
std::string DifferenceReport(const ImageDifference& d, const std::uint8_t* a, const std::uint8_t* b,
                             DifferenceView view) {
  std::string text;
  for (int bank = 0; bank < 2; ++bank) {
    text += Format("Bank %d     ", bank);
    const std::vector<DifferenceRun> runs = d.BankRuns(bank);
    if (runs.empty()) {
      text += "the same\n";
      // An equal bank is this one line, without a map even when view.map is set.
      continue;
    }
    const std::size_t n = d.BankTotal(bank);
    text += Bytes(n) + (n == 1 ? " differs, " : " differ, ") + Grouped(runs.size()) +
            (runs.size() == 1 ? " range\n" : " ranges\n");
    for (std::size_t r = 0; r < runs.size() && r < kRangesShown; ++r) {
      text += RangeLine(runs[r].first, runs[r].last);
      if (view.bytes) {
        text += BytesLine("old", RunStart(a, runs[r])) + BytesLine("new", RunStart(b, runs[r]));
      }
    }
    if (runs.size() > kRangesShown) text += MoreLine(runs.size());
    if (view.map) {
      const std::size_t base = bank == 0 ? 0 : kBank1Offset;
      text += MapLines(DifferenceMap(a + base, b + base));
    }
  }
  if (view.map) {
    text +=
        "Map        one cell per KiB: '.' the same, '+' some bytes differ, '#' every byte "
        "differs\n";
  }
  return text;
}

std::string InfoReport(const CheckedContainer& container) {
  const ContainerContents& c = container.contents;
  // Worded ahead of the checks because three places below use it. A container without a fault gets
  // "valid" here, which is then not shown.
  const std::string fault = unpackmsg::FaultText(c.fault, c.fileSize);
  std::string text = "Container  " + std::string(unpackmsg::ContainerName(container.path)) + ", " +
                     Bytes(c.fileSize) + "\n";
  if (!c.headerOk) return text + "Header     invalid: " + fault + "\nVerdict    invalid\n";
  text += "Header     valid: \"" + std::string(kMagic) + "\", zeros, 0x20 to 0xFF\n";
  if (!c.decoded) return text + "Stream     invalid: " + fault + "\nVerdict    invalid\n";
  // Both figures are worked out in floating point, as %f needs and to keep the fraction: a stream
  // a quarter the size of the image gives 25.0% and 4.00:1.
  const double percent = 100.0 * static_cast<double>(c.streamSize) / kImageSize;
  text += "Stream     " + Bytes(c.streamSize) + ", decoded to " + Bytes(kImageSize) +
          Format(": %.1f%% of the image (%.2f:1)\n", percent,
                 static_cast<double>(kImageSize) / static_cast<double>(c.streamSize));
  text += "Signature  stored      " + Block(c.stored) + "\n";
  text += std::string(kIndent) + "recomputed  " + Block(c.computed) +
          (c.signatureOk ? "  matches\n" : "  differs\n");
  // A signature that differs does not end the report: the image has been decoded, so its CRC-32s
  // and banks can still be shown, and the verdict waits for the last line.
  if (!c.signatureOk) text += std::string(kIndent) + fault + "\n";
  text += "CRC-32     image " + Hex(c.crc.image, 8) + ", bank 0 " + Hex(c.crc.bank0, 8) +
          ", bank 1 " + Hex(c.crc.bank1, 8) + "\n";
  text += BankInfo(c.image.data(), 0, container.warnings);
  text += BankInfo(c.image.data() + kBank1Offset, 1, container.warnings);
  text += "Map        one cell per KiB: '.' erased, '+' partly used, '#' fully used\n";
  text += c.Valid() ? "Verdict    valid\n" : "Verdict    invalid\n";
  return text;
}

}  // namespace krm::report
