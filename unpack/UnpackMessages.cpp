#include "unpack/UnpackMessages.h"

#include "driver/RecordFaultText.h"
#include "unpack/Banks.h"
#include "unpack/TextFormat.h"

namespace krm::unpackmsg {

namespace {

using text::Bytes;
using text::Format;
using text::Grouped;
using text::L;

constexpr std::string_view kTool = "Krmunpack";

// "FILE: WHAT": a fact about a file.
std::string OfFile(std::string_view file, std::string_view what) {
  return std::string(file) + ": " + std::string(what);
}

std::string CannotRead(std::string_view file, std::string_view reason) {
  return OfFile(file, "cannot read: " + std::string(reason));
}

std::string HeaderPart(std::size_t offset) {
  if (offset < kMagic.size()) return "the magic \"" + std::string(kMagic) + "\"";
  if (offset < kHeaderCountFrom) return "a zero";
  return "the run 0x20 to 0xFF";
}

std::string StreamFaultText(const ContainerFault& f, std::size_t fileSize) {
  using Kind = ContainerFault::Kind;
  const unsigned long offset = L(f.fileOffset);
  const std::string after =
      "after " + Grouped(f.imageOffset) + " of " + Grouped(kImageSize) + " bytes";
  switch (f.kind) {
    case Kind::kDeadPattern:
      return Format("code stream: the bits 0x%02X at offset 0x%lX bit %d start no code (", f.found,
                    offset, f.bit) +
             after + ")";
    case Kind::kEndInsideCode:
      return Format("code stream ends inside a code at offset 0x%lX bit %d (", offset, f.bit) +
             after + ")";
    case Kind::kEndBeforeCount:
      return Format("code stream ends at offset 0x%lX bit %d, ", offset, f.bit) + after;
    case Kind::kFillBits:
      return Format("code stream: fill bit %d of the last byte, at offset 0x%lX, is 1, expected 0",
                    f.bit, offset);
    case Kind::kLeftOver:
      return Bytes(fileSize - f.fileOffset) +
             Format(" left over after the last code, from offset 0x%lX", offset);
    default:
      break;
  }
  return "code stream";
}

std::string SignatureFaultText(const ContainerFault& f) {
  const std::size_t block = f.imageOffset - kSignatureOffset;  // 0 to 13 a sample, 14, 15
  if (block < kSignatureSamples) {
    return Format(
        "signature sample %lu at image offset 0x%04lX is 0x%02X, expected 0x%02X, the byte at "
        "0x%04lX",
        L(block), L(f.imageOffset), f.found, f.expected, L(SampleOffset(block)));
  }
  return Format("signature %s byte at image offset 0x%04lX is 0x%02X, expected 0x%02X",
                block == kSignatureSamples ? "sum" : "XOR", L(f.imageOffset), f.found, f.expected);
}

}  // namespace

std::string FaultText(const ContainerFault& f, std::size_t fileSize) {
  switch (f.kind) {
    case ContainerFault::Kind::kShortHeader:
      return "the file is " + Bytes(fileSize) +
             Format(" long and ends at offset 0x%lX, inside the %lu-byte header", L(f.fileOffset),
                    L(kHeaderSize));
    case ContainerFault::Kind::kHeaderByte:
      return Format("header byte at offset 0x%02lX is 0x%02X, expected 0x%02X (", L(f.fileOffset),
                    f.found, f.expected) +
             HeaderPart(f.fileOffset) + ")";
    case ContainerFault::Kind::kSignature:
      return SignatureFaultText(f);
    case ContainerFault::Kind::kNone:
      return "valid";
    default:
      return StreamFaultText(f, fileSize);
  }
}

std::string ContainerProblem(const CheckedContainer& k) {
  if (!k.read) return CannotRead(k.path, k.reason);
  if (k.contents.Valid()) return "";
  return OfFile(k.path, FaultText(k.contents.fault, k.contents.fileSize));
}

std::string SourceProblem(std::string_view file, const SourceError& error) {
  if (error.kind == SourceError::Kind::kBadRecord) {
    return OfFile(file,
                  "line " + std::to_string(error.line) + ": " + RecordFaultText(error.record));
  }
  return CannotRead(file, error.reason);
}

std::string Warning(std::string_view file, const ContainerWarning& warning) {
  switch (warning.kind) {
    case ContainerWarning::Kind::kLastByteSet:
      return OfFile(file, Format("warning: bank 1 byte 0xFFFF holds 0x%02X, which no Krmpack "
                                 "source can set; repacking leaves 0xFF there",
                                 warning.value));
  }
  return OfFile(file, "warning");  // not reached: every kind has its case above
}

std::string WarningInReport(const ContainerWarning& warning) {
  switch (warning.kind) {
    case ContainerWarning::Kind::kLastByteSet:
      return Format("last byte 0xFFFF holds 0x%02X: no Krmpack source can set it", warning.value);
  }
  return "warning";  // not reached: every kind has its case above
}

std::string ErrorLine(std::string_view text) {
  return std::string(kTool) + ": " + std::string(text) + "\n";
}

std::string Help() {
  return "Usage: Krmunpack [--hex[=16|32]] [--force] CONTAINER\n"
         "       Krmunpack --info [--json] CONTAINER\n"
         "       Krmunpack --verify [--json] CONTAINER [SOURCE1 [SOURCE2]]\n"
         "       Krmunpack --compare [--json] OLD NEW\n"
         "Checks a Krmpack container and writes its two banks beside it.\n"
         "\n"
         "  (no mode)     extract bank 0 and bank 1 as raw binary:\n"
         "                NAME.bank0.bin and NAME.bank1.bin for NAME.krm\n"
         "  --hex[=N]     extract as Intel HEX, N = 16 (default) or 32 bytes per\n"
         "                record: NAME.h00 and NAME.h01\n"
         "  --force       replace output files that exist\n"
         "  --info        describe the container: header, code stream, signature\n"
         "                block, CRC-32s, and where each bank holds data\n"
         "  --verify      check the container; with its sources, build the image\n"
         "                from them as Krmpack does and compare, byte for byte\n"
         "  --compare     check two containers and show where their images differ\n"
         "  --json        with --info, --verify or --compare: one JSON object on\n"
         "                standard output instead of the text\n"
         "  --help        show this text\n"
         "  --version     show the version\n"
         "\n"
         "Each bank file holds the bank from its first byte up to its last byte\n"
         "other than 0xFF (bank 0: below the signature block), so that\n"
         "Krmpack NEW.krm NAME.bank0.bin NAME.bank1.bin (or NAME.h00 NAME.h01)\n"
         "gives back the container byte for byte.\n"
         "\n"
         "Exit status: 0 all is well, 1 the container is invalid or a check\n"
         "failed (the images differ), 2 a wrong command line or an input/output\n"
         "error.\n";
}

std::string Version() {
  return "Krmunpack 1.0\n";
}

std::string UsageError(std::string_view what) {
  return ErrorLine(what) + "Try 'Krmunpack --help'.\n";
}

std::string UnknownOption(std::string_view option) {
  return UsageError("unknown option '" + std::string(option) + "'");
}

std::string NoContainer() {
  return UsageError("no container given");
}

std::string TooManyContainers(std::string_view extra) {
  return UsageError("one container at a time; '" + std::string(extra) + "' is one too many");
}

std::string TooManySources(std::string_view extra) {
  return UsageError("--verify takes a container and at most two sources; '" + std::string(extra) +
                    "' is one too many");
}

std::string CompareNeedsTwo() {
  return UsageError("--compare takes two containers, the old and the new");
}

std::string CompareTooMany(std::string_view extra) {
  return UsageError("--compare takes two containers; '" + std::string(extra) + "' is one too many");
}

std::string ConflictingModes(std::string_view first, std::string_view second) {
  return UsageError(std::string(first) + " and " + std::string(second) + " exclude each other");
}

std::string JsonNeedsAReport() {
  return UsageError("'--json' applies only to --info, --verify and --compare");
}

std::string ExtractOnlyOption(std::string_view option) {
  std::string what = "'";
  what += option;
  what += "' applies only to extraction";
  return UsageError(what);
}

std::string BadRecordSize(std::string_view value) {
  return UsageError("--hex takes 16 or 32 bytes per record, not '" + std::string(value) + "'");
}

std::string CannotWrite(std::string_view file, std::string_view reason) {
  return ErrorLine(OfFile(file, "cannot write: " + std::string(reason)));
}

std::string Exists(std::string_view file) {
  return ErrorLine(OfFile(file, "exists; use --force to replace it"));
}

std::string IsTheContainer(std::string_view file) {
  return ErrorLine(
      OfFile(file, "cannot write: this is the container being read, which is never written over"));
}

std::string OldNotPutBack(std::string_view file, std::string_view reason, std::string_view where) {
  return ErrorLine(OfFile(file, "the old file could not be put back (" + std::string(reason) +
                                    "); it is kept as " + std::string(where)));
}

std::string NewNotTakenOut(std::string_view file, std::string_view reason) {
  return ErrorLine(
      OfFile(file, "the new file could not be taken back out (" + std::string(reason) + ")"));
}

std::string OldNotRemoved(std::string_view file, std::string_view reason, std::string_view where) {
  return ErrorLine(OfFile(file, "warning: the old file, set aside as " + std::string(where) +
                                    ", could not be removed (" + std::string(reason) + ")"));
}

std::string_view OutOfMemory() {
  return "Krmunpack: out of memory\n";
}

LineAround OutOfMemoryReading() {
  return {"Krmunpack: ", ": cannot read: out of memory\n"};
}

LineAround StandardOutputLost(bool filesInPlace) {
  return {"Krmunpack: standard output: ", filesInPlace ? "; the bank files are in place\n" : "\n"};
}

std::string WellFormed(std::string_view file) {
  return std::string(file) + ": well-formed: decodes to " + Bytes(kImageSize) +
         ", signature block matches (no checksum covers the firmware; name its sources to "
         "compare)\n";
}

std::string Matches(std::string_view file, const std::vector<std::string>& sources) {
  std::string text = std::string(file) + " matches";
  for (const std::string& s : sources) text += " " + s;
  return text + "\n";
}

namespace {

// "3 bytes in 2 ranges", "1 byte in 1 range".
std::string InRanges(std::size_t bytes, std::size_t ranges) {
  return Bytes(bytes) + " in " + Grouped(ranges) + (ranges == 1 ? " range" : " ranges");
}

}  // namespace

std::string DoesNotMatch(std::string_view file, const std::vector<std::string>& sources,
                         std::size_t bytes, std::size_t ranges) {
  std::string text = std::string(file) + " does not match";
  for (const std::string& s : sources) text += " " + s;
  return text + ": " + Bytes(bytes) + (bytes == 1 ? " differs in " : " differ in ") +
         Grouped(ranges) + (ranges == 1 ? " range\n" : " ranges\n");
}

std::string ImagesDiffer(std::string_view oldFile, std::string_view newFile, std::size_t bytes,
                         std::size_t ranges) {
  return std::string(oldFile) + " and " + std::string(newFile) +
         " differ: " + InRanges(bytes, ranges) + "\n";
}

std::string SameImage(std::string_view oldFile, std::string_view newFile) {
  return std::string(oldFile) + " and " + std::string(newFile) + " hold the same image\n";
}

std::string Wrote(std::string_view file, int bank, std::size_t length) {
  return std::string(file) + Format(": bank %d, ", bank) + Bytes(length) + "\n";
}

}  // namespace krm::unpackmsg
