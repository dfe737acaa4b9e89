#include "unpack/Report.h"

#include "unpack/Banks.h"
#include "unpack/TextFormat.h"
#include "unpack/UnpackMessages.h"

namespace krm::report {

namespace {

using text::Bytes;
using text::Format;
using text::Grouped;
using text::L;

// Erased gaps shorter than this do not split a range.
constexpr std::size_t kRangeGap = 16;
constexpr std::size_t kRangesShown = 8;

std::string Block(const Signature& s) {
  std::string text;
  for (const std::uint8_t b : s.samples) text += Format("%02X ", b);
  return text + Format("%02X %02X", s.sum, s.xorByte);
}

constexpr std::string_view kIndent = "           ";

std::string BankInfo(const std::uint8_t* bank, int index) {
  const std::size_t limit = SourceLimit(index);
  std::size_t used = 0;
  for (std::size_t i = 0; i < limit; ++i) used += bank[i] != kErased ? 1 : 0;
  std::string text = Format("Bank %d     ", index);
  if (used == 0) return text + "erased" + (index == 0 ? " below the signature block\n" : "\n");
  const auto ranges = UsedRanges(bank, limit, kRangeGap);
  text += Bytes(used) + " other than 0xFF" + (index == 0 ? " below the signature block" : "") +
          ", " + Grouped(ranges.size()) + (ranges.size() == 1 ? " range\n" : " ranges\n");
  for (std::size_t r = 0; r < ranges.size() && r < kRangesShown; ++r) {
    text += std::string(kIndent) +
            Format("0x%04lX-0x%04lX  ", L(ranges[r].first), L(ranges[r].end - 1)) +
            Bytes(ranges[r].end - ranges[r].first) + "\n";
  }
  if (ranges.size() > kRangesShown) {
    text += std::string(kIndent) + "... and " + Grouped(ranges.size() - kRangesShown) + " more\n";
  }
  const std::string map = BankMap(bank, limit);
  for (std::size_t row = 0; row < map.size(); row += 16) {
    text += std::string(kIndent) + Format("0x%04lX  ", L(row * 1024)) + map.substr(row, 16) + "\n";
  }
  if (index == 1 && bank[kBankSize - 1] != kErased) {
    text += std::string(kIndent) +
            Format("last byte 0xFFFF holds 0x%02X: no Krmpack source can set it\n",
                   bank[kBankSize - 1]);
  }
  return text;
}

}  // namespace

std::string InfoReport(std::string_view file, const ContainerContents& c) {
  using Kind = ContainerFault::Kind;
  std::string text = "Container  " + std::string(file) + ", " + Bytes(c.fileSize) + "\n";
  if (!c.headerOk) {
    return text + "Header     invalid: " + unpackmsg::FaultText(c) + "\nVerdict    invalid\n";
  }
  text += "Header     valid: \"" + std::string(kMagic) + "\", zeros, 0x20 to 0xFF\n";
  if (c.fault.kind == Kind::kStream) {
    return text + "Stream     invalid: " + unpackmsg::FaultText(c) + "\nVerdict    invalid\n";
  }
  const double percent = 100.0 * static_cast<double>(c.streamSize) / kImageSize;
  text += "Stream     " + Bytes(c.streamSize) + ", decoded to " + Bytes(kImageSize) +
          Format(": %.1f%% of the image (%.2f:1)\n", percent,
                 static_cast<double>(kImageSize) / static_cast<double>(c.streamSize));
  text += "Signature  stored      " + Block(c.stored) + "\n";
  text += std::string(kIndent) + "recomputed  " + Block(c.computed) +
          (c.signatureOk ? "  matches\n" : "  differs\n");
  if (!c.signatureOk) text += std::string(kIndent) + unpackmsg::FaultText(c) + "\n";
  text += BankInfo(c.image.data(), 0);
  text += BankInfo(c.image.data() + kBank1Offset, 1);
  text += "Map        one cell per KiB: '.' erased, '+' partly used, '#' fully used\n";
  text += c.Valid() ? "Verdict    valid\n" : "Verdict    invalid\n";
  return text;
}

}  // namespace krm::report
