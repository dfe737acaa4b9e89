#include "unpack/Report.h"

#include "unpack/Banks.h"
#include "unpack/Difference.h"
#include "unpack/TextFormat.h"
#include "unpack/UnpackMessages.h"

namespace krm::report {

namespace {

using text::Bytes;
using text::Format;
using text::Grouped;
using text::L;

constexpr std::size_t kRangesShown = 8;

// "C0 D0 ... 5A": the 16 bytes in the order they stand in bank 0.
std::string Block(const SignatureBlock& block) {
  std::string text;
  for (std::size_t k = 0; k < block.size(); ++k) {
    if (k != 0) text += ' ';
    text += Format("%02X", block[k]);
  }
  return text;
}

constexpr std::string_view kIndent = "           ";

// Lists runs, at most kRangesShown of them, one line each.
std::string RangeLines(const std::vector<std::pair<std::size_t, std::size_t>>& runs) {
  std::string text;
  for (std::size_t r = 0; r < runs.size() && r < kRangesShown; ++r) {
    text += std::string(kIndent) +
            Format("0x%04lX-0x%04lX  ", L(runs[r].first), L(runs[r].second)) +
            Bytes(runs[r].second - runs[r].first + 1) + "\n";
  }
  if (runs.size() > kRangesShown) {
    text += std::string(kIndent) + "... and " + Grouped(runs.size() - kRangesShown) + " more\n";
  }
  return text;
}

// A bank map, 16 cells (16 KiB) a line, each line headed by its address.
std::string MapLines(const std::string& map) {
  std::string text;
  for (std::size_t row = 0; row < map.size(); row += 16) {
    text += std::string(kIndent) + Format("0x%04lX  ", L(row * 1024)) + map.substr(row, 16) + "\n";
  }
  return text;
}

std::string BankInfo(const std::uint8_t* bank, int index,
                     const std::vector<ContainerWarning>& warnings) {
  const std::size_t limit = SourceLimit(index);
  const std::size_t used = UsedBytes(bank, limit);
  std::string text = Format("Bank %d     ", index);
  if (used == 0) return text + "erased" + (index == 0 ? " below the signature block\n" : "\n");
  const auto ranges = UsedRanges(bank, limit, kReportGap);
  text += Bytes(used) + " other than 0xFF" + (index == 0 ? " below the signature block" : "") +
          ", " + Grouped(ranges.size()) + (ranges.size() == 1 ? " range\n" : " ranges\n");
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (const ByteRange& r : ranges) runs.emplace_back(r.first, r.end - 1);
  text += RangeLines(runs);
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

std::string Hex32(std::uint32_t value) {
  return Format("%08lX", static_cast<unsigned long>(value));
}

std::string DifferenceReport(const ImageDifference& d, const std::uint8_t* a, const std::uint8_t* b,
                             bool withMap) {
  std::string text;
  for (int bank = 0; bank < 2; ++bank) {
    text += Format("Bank %d     ", bank);
    const std::vector<DifferenceRun> runs = d.BankRuns(bank);
    if (runs.empty()) {
      text += "the same\n";
      continue;
    }
    const std::size_t n = d.BankTotal(bank);
    text += Bytes(n) + (n == 1 ? " differs, " : " differ, ") + Grouped(runs.size()) +
            (runs.size() == 1 ? " range\n" : " ranges\n");
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    for (const DifferenceRun& r : runs) lines.emplace_back(r.first, r.last);
    text += RangeLines(lines);
    if (withMap) {
      const std::size_t base = bank == 0 ? 0 : kBank1Offset;
      text += MapLines(DifferenceMap(a + base, b + base));
    }
  }
  if (withMap) {
    text +=
        "Map        one cell per KiB: '.' the same, '+' some bytes differ, '#' every byte "
        "differs\n";
  }
  return text;
}

std::string InfoReport(const CheckedContainer& k) {
  const ContainerContents& c = k.contents;
  const std::string fault = unpackmsg::FaultText(c.fault, c.fileSize);
  std::string text = "Container  " + k.path + ", " + Bytes(c.fileSize) + "\n";
  if (!c.headerOk) return text + "Header     invalid: " + fault + "\nVerdict    invalid\n";
  text += "Header     valid: \"" + std::string(kMagic) + "\", zeros, 0x20 to 0xFF\n";
  if (!c.decoded) return text + "Stream     invalid: " + fault + "\nVerdict    invalid\n";
  const double percent = 100.0 * static_cast<double>(c.streamSize) / kImageSize;
  text += "Stream     " + Bytes(c.streamSize) + ", decoded to " + Bytes(kImageSize) +
          Format(": %.1f%% of the image (%.2f:1)\n", percent,
                 static_cast<double>(kImageSize) / static_cast<double>(c.streamSize));
  text += "Signature  stored      " + Block(c.stored) + "\n";
  text += std::string(kIndent) + "recomputed  " + Block(c.computed) +
          (c.signatureOk ? "  matches\n" : "  differs\n");
  if (!c.signatureOk) text += std::string(kIndent) + fault + "\n";
  text += "CRC-32     image " + Hex32(c.crc.image) + ", bank 0 " + Hex32(c.crc.bank0) +
          ", bank 1 " + Hex32(c.crc.bank1) + "\n";
  text += BankInfo(c.image.data(), 0, k.warnings);
  text += BankInfo(c.image.data() + kBank1Offset, 1, k.warnings);
  text += "Map        one cell per KiB: '.' erased, '+' partly used, '#' fully used\n";
  text += c.Valid() ? "Verdict    valid\n" : "Verdict    invalid\n";
  return text;
}

}  // namespace krm::report
