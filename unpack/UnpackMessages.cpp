/*
 * Turns facts found elsewhere into the English that Krmunpack shows: faults of a container, a
 * source or a manifest, wrong command lines, refused writes and the results of checks. Nothing is
 * printed or kept here; each function builds its text from its arguments and leaves the choice of
 * stream to the caller. FaultText, ProblemText, WarningText and ManifestFileText return text
 * without a line end, which ErrorLine wraps into a line with the program's name in front;
 * ErrorLines does this for a whole set of findings. CommandLineError picks the function for an
 * OptionsFault's kind, and UsageError adds the pointer to --help.
 */
#include "unpack/UnpackMessages.h"

#include "common/RecordFaultText.h"
#include "platform/platform.h"
#include "unpack/Banks.h"
#include "unpack/TextFormat.h"

namespace krm::unpackmsg {

const std::string_view kVersion = KRM_VERSION;

namespace {

using platform::Grouped;
using text::Bytes;
using text::Format;
using text::Hex;

// Used by ErrorLine alone; Version, UsageError, the help and the out-of-memory texts spell the
// name out, so a new name has to be changed there too.
constexpr std::string_view kTool = "Krmunpack";

// "FILE: WHAT": a fact about a file.
std::string OfFile(std::string_view file, std::string_view what) {
  // Both views are copied into strings first, because std::string has no operator+ for a
  // string_view before C++26.
  return std::string(file) + ": " + std::string(what);
}

std::string CannotRead(std::string_view file, std::string_view reason) {
  return OfFile(file, "cannot read: " + std::string(reason));
}

// Tells which part of the header an offset falls in. The tests go upwards, and the second relies
// on the first having taken the magic's offsets; the byte at kHeaderCountFrom itself already
// belongs to the run.
std::string HeaderPart(std::size_t offset) {
  if (offset < kMagic.size()) return "the magic \"" + std::string(kMagic) + "\"";
  if (offset < kHeaderCountFrom) return "a zero";
  return "the run 0x20 to 0xFF";
}

// "0x22C bit 0": a place in the container.
std::string Place(const krmr_fault& f) {
  return "0x" + Hex(f.offset) + " bit " + std::to_string(f.bit);
}

// "0x4B": a byte found or expected.
std::string Byte(std::uint8_t value) {
  // Padded to two digits, so that 7 reads "0x07".
  return "0x" + Hex(value, 2);
}

// Words the kinds that FaultText does not handle itself. fileSize is needed because the fault
// holds offsets, but not where the file ends.
std::string StreamFaultText(const krmr_fault& f, std::size_t fileSize) {
  // How far decoding had come, in bytes of the image and not of the file; the last two kinds below
  // do not use it.
  const std::string after =
      "after " + Grouped(f.image_offset) + " of " + Grouped(kImageSize) + " bytes";
  switch (f.kind) {
    case KRMR_FAULT_DEAD_PATTERN:
      return "code stream: the bits " + Byte(f.found) + " at offset " + Place(f) +
             " start no code (" + after + ")";
    // The file stops in the middle of a code here; in the next case it stops with the image still
    // short, without a code cut in two.
    case KRMR_FAULT_END_INSIDE_CODE:
      return "code stream ends inside a code at offset " + Place(f) + " (" + after + ")";
    case KRMR_FAULT_END_BEFORE_IMAGE:
      return "code stream ends at offset " + Place(f) + ", " + after;
    // Example: in a file of 0x230 bytes, a fault at offset 0x22F is in the last byte, while one at
    // 0x22E has a byte after it and gets the longer wording.
    case KRMR_FAULT_FILL_BIT:
      // Bytes may follow the one that holds the last code: that one is meant.
      return "code stream: fill bit " + std::to_string(f.bit) +
             (f.offset + 1 < fileSize ? " of the byte that holds the last code"
                                      : " of the last byte") +
             ", at offset 0x" + Hex(f.offset) + ", is 1, expected 0";
    // offset is the first byte too many, so the difference is the number left over: a file of 600
    // bytes with offset 0x22C (556) has 44. The subtraction is unsigned and needs offset to be at
    // most fileSize.
    case KRMR_FAULT_LEFT_OVER:
      return Bytes(fileSize - f.offset) + " left over after the last code, from offset 0x" +
             Hex(f.offset);
    default:
      break;
  }
  return "code stream";
}

// block numbers the parts of the signature: those below kSignatureSamples are samples,
// kSignatureSamples itself is the sum, and any other is worded as the XOR.
std::string SignatureFaultText(const krmr_fault& f) {
  const std::string at = "at image offset 0x" + Hex(f.image_offset, 4) + " is " + Byte(f.found) +
                         ", expected " + Byte(f.expected);
  // This test also keeps SampleOffset to the numbers of real samples. The text gives two places:
  // where the sample is stored, and the image byte it is compared with.
  if (f.block < kSignatureSamples) {
    return "signature sample " + std::to_string(f.block) + " " + at + ", the byte at 0x" +
           Hex(SampleOffset(f.block), 4);
  }
  // The first literal is made a std::string because the conditional yields a plain char pointer,
  // and two pointers cannot be added.
  return std::string("signature ") + (f.block == kSignatureSamples ? "sum" : "XOR") + " byte " + at;
}

}  // namespace

// Words a container's fault without the file's name, so that a caller can put it after a name or
// use it alone. Header and signature kinds are handled here, and the rest go to StreamFaultText.
std::string FaultText(const krmr_fault& f, std::size_t fileSize) {
  switch (f.kind) {
    case KRMR_FAULT_SHORT_HEADER:
      return "the file is " + Bytes(fileSize) + " long and ends at offset 0x" + Hex(f.offset) +
             ", inside the " + std::to_string(kHeaderSize) + "-byte header";
    case KRMR_FAULT_HEADER_BYTE:
      return "header byte at offset 0x" + Hex(f.offset, 2) + " is " + Byte(f.found) +
             ", expected " + Byte(f.expected) + " (" + HeaderPart(f.offset) + ")";
    case KRMR_FAULT_SIGNATURE:
      return SignatureFaultText(f);
    // No fault has a text as well, so a caller can show the verdict of a good container through
    // the same call.
    case KRMR_FAULT_NONE:
      return "valid";
    // A kind added to krmr_fault without a case here ends in StreamFaultText, and without one
    // there it reads just "code stream".
    default:
      return StreamFaultText(f, fileSize);
  }
}

// A problem is about a container or about a source. When container is null, both error and source
// are dereferenced, so they must be set.
std::string ProblemText(const Problem& problem) {
  if (const CheckedContainer* c = problem.container) {
    const std::string_view name = ContainerName(c->path);
    // Asked before the fault, because a file that could not be read has a reason to show and no
    // decoded contents.
    if (!c->read) return CannotRead(name, c->reason);
    return OfFile(name, FaultText(c->contents.fault, c->contents.fileSize));
  }
  const SourceError& error = *problem.error;
  // A bad record has a place in the file, which is named first; a bad ELF file below gets the same
  // wording without a place.
  if (error.kind == SourceError::Kind::kBadRecord) {
    return OfFile(*problem.source, RecordPlaceText(error) + ": " + SourceFaultText(error) +
                                       LooksLikeText(error, *problem.source));
  }
  if (error.kind == SourceError::Kind::kBadElf) {
    return OfFile(*problem.source, SourceFaultText(error) + LooksLikeText(error, *problem.source));
  }
  // Every other kind of source error counts as a failure to read and shows its reason.
  return CannotRead(*problem.source, error.reason);
}

// The form for the error stream, with the file's name and the bank; WarningInReport has the short
// form without them.
std::string WarningText(const FileWarning& warning) {
  const std::string_view file = ContainerName(warning.container->path);
  // There is no default, so that a compiler that checks switches over enums (-Wswitch in gcc and
  // clang) can point out a new kind without a case.
  switch (warning.warning->kind) {
    case ContainerWarning::Kind::kLastByteSet:
      return OfFile(file, Format("warning: bank 1 byte 0xFFFF holds 0x%02X, which no Krmpack "
                                 "source can set; repacking leaves 0xFF there",
                                 warning.warning->value));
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

// The result is a view of path's own characters unless path is kStandardInput, so it must not
// outlive the string behind path.
std::string_view ContainerName(std::string_view path) {
  return path == kStandardInput ? "standard input" : path;
}

// text comes without a line end, which is added here; text that ends in one would leave an empty
// line.
std::string ErrorLine(std::string_view text) {
  return std::string(kTool) + ": " + std::string(text) + "\n";
}

namespace {

// For a file given as a container that looks like a source: what it is, and
// what to do with it.
std::string SourceHint(const Problem& p) {
  // Without a faulty container there is nothing to explain, and the empty hint leaves the
  // problem's line unchanged.
  const CheckedContainer* c = p.FaultyContainer();
  if (c == nullptr) return "";
  // Each hint begins with "; " because ErrorLines appends it to the problem's sentence on the same
  // line.
  switch (c->looksLike.kind) {
    case Content::Kind::kIntelHex:
      return "; the file looks like Intel HEX text, a source rather than a container: Krmpack "
             "packs it into one";
    case Content::Kind::kSRecord:
      return "; the file looks like Motorola S-record text, a source rather than a container: "
             "Krmpack packs it into one";
    case Content::Kind::kElf:
      return "; the file looks like an ELF file, a source rather than a container: Krmpack "
             "packs it into one";
    default:
      break;
  }
  return "";
}

}  // namespace

// Problems come before warnings, each on its own line. With neither, the result is empty.
std::string ErrorLines(const Findings& findings) {
  std::string lines;
  for (const Problem& p : findings.problems) lines += ErrorLine(ProblemText(p) + SourceHint(p));
  for (const FileWarning& w : findings.warnings) lines += ErrorLine(WarningText(w));
  return lines;
}

// The adjacent literals form one string. It repeats limits that the code keeps elsewhere, such as
// the 64 characters of kUserTextLimit, the record sizes 16 and 32 and the multiple of 0x10000, so
// a change of one of them needs a change here.
std::string Help() {
  return "Usage: Krmunpack [--hex[=16|32] | --srec[=16|32]] [--base ADDRESS] [--force]\n"
         "                 [--output-dir DIR] CONTAINER\n"
         "       Krmunpack --info [--json] CONTAINER\n"
         "       Krmunpack --verify [--json] [--crc32 CRC] [--manifest FILE] CONTAINER\n"
         "                 [SOURCE1 [SOURCE2]]\n"
         "       Krmunpack --compare [--json] OLD NEW\n"
         "       Krmunpack --manifest FILE [--force] [--firmware-version V] [--target T]\n"
         "                 CONTAINER\n"
         "Checks a Krmpack container and writes its two banks beside it.\n"
         "A CONTAINER of '-' is read from standard input.\n"
         "\n"
         "  (no mode)     extract bank 0 and bank 1 as raw binary:\n"
         "                NAME.bank0.bin and NAME.bank1.bin for NAME.krm\n"
         "  --hex[=N]     extract as Intel HEX, N = 16 (default) or 32 bytes per\n"
         "                record: NAME.h00 and NAME.h01\n"
         "  --srec[=N]    extract as Motorola S-records, N = 16 (default) or 32 bytes\n"
         "                per record: NAME.bank0.srec and NAME.bank1.srec\n"
         "  --base ADDRESS\n"
         "                with --hex or --srec: each bank's first byte at ADDRESS\n"
         "                (0x08000000, or decimal), a multiple of 0x10000\n"
         "  --force       replace output files that exist\n"
         "  --output-dir DIR\n"
         "                write the bank files in DIR, not beside the container;\n"
         "                from standard input: stdin.bank0.bin and stdin.bank1.bin\n"
         "                (stdin.h00 and stdin.h01, stdin.bank0.srec and stdin.bank1.srec)\n"
         "  --info        describe the container: header, code stream, signature\n"
         "                block, CRC-32s, and where each bank holds data\n"
         "  --verify      check the container; with its sources, build the image\n"
         "                from them as Krmpack does and compare, byte for byte\n"
         "  --crc32 CRC   with --verify: fail unless the image's CRC-32 (as --info\n"
         "                shows it) is CRC\n"
         "  --manifest FILE\n"
         "                with --verify: check the container (and the sources named)\n"
         "                against the manifest FILE, every field of it; alone: write\n"
         "                FILE, a manifest of the container and its image\n"
         "  --firmware-version V, --target T\n"
         "                writing a manifest: the firmware version and the target it\n"
         "                records, 1 to 64 characters of printable ASCII each\n"
         "  --compare     check two containers and show where their images differ\n"
         "  --json        with --info, --verify or --compare: one JSON object on\n"
         "                standard output instead of the text\n"
         "  --help        show this text\n"
         "  --version     show the version\n"
         "\n"
         "Each bank file holds the bank from its first byte up to its last byte\n"
         "other than 0xFF (bank 0: below the signature block), so that\n"
         "Krmpack NEW.krm NAME.bank0.bin NAME.bank1.bin (or NAME.h00 NAME.h01,\n"
         "NAME.bank0.srec NAME.bank1.srec)\n"
         "gives back the container byte for byte.\n"
         "\n"
         "Exit status: 0 all is well, 1 the container is invalid or a check\n"
         "failed (the images differ), 2 a wrong command line or an input/output\n"
         "error.\n";
}

std::string Version() {
  return "Krmunpack " + std::string(kVersion) + "\n";
}

namespace {

// Gives two lines, the error and then the pointer to the help. what has neither a line end nor a
// full stop.
std::string UsageError(std::string_view what) {
  return ErrorLine(what) + "Try 'Krmunpack --help'.\n";
}

std::string UnknownOption(std::string_view option) {
  return UsageError("unknown option '" + std::string(option) + "'");
}

std::string NoContainer() {
  return UsageError("no container given");
}

// extra is the first file too many, even when more follow: for a.krm b.krm c.krm it is b.krm.
std::string TooManyContainers(std::string_view extra) {
  return UsageError("one container at a time; '" + std::string(extra) + "' is one too many");
}

// extra is the fourth file named, after the container and two sources.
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

// Takes the options in the order given. It serves --hex with --srec too, not just two modes.
std::string ConflictingModes(std::string_view first, std::string_view second) {
  return UsageError(std::string(first) + " and " + std::string(second) + " exclude each other");
}

std::string JsonNeedsAReport() {
  return UsageError("'--json' applies only to --info, --verify and --compare");
}

// option is quoted as ParseOptions recorded it: --hex=32 with its value, --output-dir and --base
// without.
std::string ExtractOnlyOption(std::string_view option) {
  std::string what = "'";
  what += option;
  what += "' applies only to extraction";
  return UsageError(what);
}

std::string VerifyOnlyOption(std::string_view option) {
  // Appended, as in ExtractOnlyOption: gcc 12 at -O3 warns of an overlap
  // (-Wrestrict) inside "..." + std::string&&, which is not there.
  std::string what = "'";
  what += option;
  what += "' applies only to --verify";
  return UsageError(what);
}

// A missing value arrives as an empty string and reads "not ''".
std::string BadCrc32(std::string_view value) {
  return UsageError(
      "--crc32 takes the image's CRC-32, up to 8 hexadecimal digits as --info "
      "shows it, not '" +
      std::string(value) + "'");
}

// The option comes first here, but in the fault it is in first and the value in argument, so
// CommandLineError passes first before arg.
std::string BadRecordSize(std::string_view option, std::string_view value) {
  return UsageError(std::string(option) + " takes 16 or 32 bytes per record, not '" +
                    std::string(value) + "'");
}

// The two examples in the text are the same address. The limit is the last 64 KiB window, whose
// final byte is at 0xFFFFFFFF.
std::string BadBase(std::string_view value) {
  return UsageError(
      "--base takes the address of a bank's first byte, a multiple of 0x10000 up to 0xFFFF0000, "
      "in hexadecimal after 0x or in decimal (0x08000000 or 134217728), not '" +
      std::string(value) + "'");
}

std::string BaseNeedsRecords() {
  return UsageError("'--base' applies only to --hex and --srec, whose records carry addresses");
}

std::string OutputDirNeedsAFolder() {
  return UsageError("--output-dir takes a folder");
}

std::string StandardInputTwice() {
  return UsageError("standard input ('-') holds one container, not both");
}

std::string StandardInputNeedsOutputDir() {
  return UsageError("extraction from standard input ('-') needs --output-dir DIR");
}

std::string ManifestNeedsAFile() {
  return UsageError("--manifest takes a file: --manifest FILE or --manifest=FILE");
}

std::string ManifestOption() {
  return UsageError(
      "'--manifest' applies only to --verify and to writing a manifest (no mode option)");
}

// The option appears twice, once as what was wrong and once in the command that would take it:
// --target gives "Krmunpack --manifest FILE --target VALUE CONTAINER".
std::string ManifestFieldOption(std::string_view option) {
  std::string what = "'";
  what += option;
  what += "' applies only to writing a manifest: Krmunpack --manifest FILE ";
  what += option;
  what += " VALUE CONTAINER";
  return UsageError(what);
}

// Takes the whole fault, because the reason is in userText and not in argument, which holds the
// option's name.
std::string BadUserText(const OptionsFault& fault) {
  // Begins with a colon because each wording below ends with it.
  const std::string allowed = ": it takes 1 to " + std::to_string(kUserTextLimit) +
                              " characters of printable ASCII (space to ~)";
  const std::string option = "'" + fault.argument + "'";
  const UserTextFault& t = fault.userText;
  switch (t.kind) {
    case UserTextFault::Kind::kEmpty:
      return UsageError(option + " is empty" + allowed);
    case UserTextFault::Kind::kTooLong:
      return UsageError(option + " holds " + std::to_string(t.length) + " characters" + allowed);
    // offset counts from 0 and people count from 1, so a bad first byte is reported at character
    // 1.
    case UserTextFault::Kind::kNotPrintable:
      return UsageError(option + " holds the byte " + Byte(t.byte) + " at character " +
                        std::to_string(t.offset + 1) + ", which is not printable ASCII" + allowed);
    // kNone means that no value was there to check: ParseOptions sets this fault without a
    // userText when nothing follows the option. It falls to the last line.
    case UserTextFault::Kind::kNone:
      break;
  }
  return UsageError(option + " needs a value" + allowed);
}

}  // namespace

// Gives the whole message for a command line that ParseOptions refused, line ends included. A new
// kind needs a case here and a function above; without the case it gets the general text at the
// end.
std::string CommandLineError(const OptionsFault& fault) {
  using Kind = OptionsFault::Kind;
  const std::string& arg = fault.argument;
  switch (fault.kind) {
    case Kind::kUnknownOption:
      return UnknownOption(arg);
    case Kind::kNoContainer:
      return NoContainer();
    case Kind::kTooManyContainers:
      return TooManyContainers(arg);
    case Kind::kTooManySources:
      return TooManySources(arg);
    case Kind::kCompareNeedsTwo:
      return CompareNeedsTwo();
    case Kind::kCompareTooMany:
      return CompareTooMany(arg);
    case Kind::kConflictingModes:
      return ConflictingModes(fault.first, arg);
    case Kind::kJsonNeedsAReport:
      return JsonNeedsAReport();
    case Kind::kExtractOnlyOption:
      return ExtractOnlyOption(arg);
    case Kind::kVerifyOnlyOption:
      return VerifyOnlyOption(arg);
    case Kind::kBadCrc32:
      return BadCrc32(arg);
    case Kind::kBadRecordSize:
      return BadRecordSize(fault.first, arg);
    case Kind::kBadBase:
      return BadBase(arg);
    case Kind::kBaseNeedsRecords:
      return BaseNeedsRecords();
    case Kind::kOutputDirNeedsAFolder:
      return OutputDirNeedsAFolder();
    case Kind::kStandardInputTwice:
      return StandardInputTwice();
    case Kind::kStandardInputNeedsOutputDir:
      return StandardInputNeedsOutputDir();
    case Kind::kManifestNeedsAFile:
      return ManifestNeedsAFile();
    case Kind::kManifestOption:
      return ManifestOption();
    case Kind::kManifestFieldOption:
      return ManifestFieldOption(arg);
    case Kind::kBadUserText:
      return BadUserText(fault);
  }
  return UsageError("wrong command line");  // not reached: every kind has its case above
}

// --force is offered only for a file that exists, not for the container being read, where the text
// rules writing out altogether.
std::string Refused(std::string_view file, const WriteRefusal& refusal) {
  switch (refusal.kind) {
    case WriteRefusal::Kind::kIsTheContainer:
      return ErrorLine(OfFile(
          file, "cannot write: this is the container being read, which is never written over"));
    case WriteRefusal::Kind::kExists:
      return ErrorLine(OfFile(file, "exists; use --force to replace it"));
    // Leaves the switch for the one wording that uses reason.
    case WriteRefusal::Kind::kCannotWrite:
      break;
  }
  return ErrorLine(OfFile(file, "cannot write: " + refusal.reason));
}

// where names the place of the old file, so that the user can restore it by hand.
std::string OldNotPutBack(std::string_view file, std::string_view reason, std::string_view where) {
  return ErrorLine(OfFile(file, "the old file could not be put back (" + std::string(reason) +
                                    "); it is kept as " + std::string(where)));
}

std::string NewNotTakenOut(std::string_view file, std::string_view reason) {
  return ErrorLine(
      OfFile(file, "the new file could not be taken back out (" + std::string(reason) + ")"));
}

// Worded as a warning, unlike the two above: here the old file is merely left over under the name
// in where.
std::string OldNotRemoved(std::string_view file, std::string_view reason, std::string_view where) {
  return ErrorLine(OfFile(file, "warning: the old file, set aside as " + std::string(where) +
                                    ", could not be removed (" + std::string(reason) + ")"));
}

// A view of a literal needs no memory, which matters when there is none left; building a string
// here could fail again.
std::string_view OutOfMemory() {
  return "Krmunpack: out of memory\n";
}

// The two halves of a line, with the file's name to go between them; nothing is joined here, as
// that could need memory.
LineAround OutOfMemoryReading() {
  return {"Krmunpack: ", ": cannot read: out of memory\n"};
}

// The reason goes between the halves. When the bank files are already in place the second half
// says so, since losing the output does not undo them.
LineAround StandardOutputLost(bool filesInPlace) {
  return {"Krmunpack: standard output: ", filesInPlace ? "; the bank files are in place\n" : "\n"};
}

std::string WellFormed(std::string_view file) {
  return std::string(ContainerName(file)) + ": well-formed: decodes to " + Bytes(kImageSize) +
         ", signature block matches (no checksum covers the firmware; name its sources to "
         "compare)\n";
}

// Needs at least one source, as an empty list would leave the line ending at "matches".
std::string Matches(std::string_view file, const std::vector<std::string>& sources) {
  std::string text = std::string(ContainerName(file)) + " matches";
  for (const std::string& s : sources) text += " " + s;
  return text + "\n";
}

// The CRC is padded to 8 digits however it was typed: 0xabc is shown as 00000ABC.
std::string MatchesCrc32(std::string_view file, std::uint32_t expected) {
  return std::string(ContainerName(file)) + " matches image CRC-32 " + Hex(expected, 8) + "\n";
}

std::string DoesNotMatchCrc32(std::string_view file, std::uint32_t expected, std::uint32_t actual) {
  return std::string(ContainerName(file)) + " does not match image CRC-32 " + Hex(expected, 8) +
         ": its image's CRC-32 is " + Hex(actual, 8) + "\n";
}

namespace {

// "3 bytes in 2 ranges", "1 byte in 1 range".
std::string InRanges(std::size_t bytes, std::size_t ranges) {
  return Bytes(bytes) + " in " + Grouped(ranges) + (ranges == 1 ? " range" : " ranges");
}

}  // namespace

// The verb stands between the two counts, so InRanges cannot be used. Bytes and ranges choose
// singular or plural separately: 3 and 1 give "3 bytes differ in 1 range", 1 and 1 give "1 byte
// differs in 1 range".
std::string DoesNotMatch(std::string_view file, const std::vector<std::string>& sources,
                         std::size_t bytes, std::size_t ranges) {
  std::string text = std::string(ContainerName(file)) + " does not match";
  for (const std::string& s : sources) text += " " + s;
  return text + ": " + Bytes(bytes) + (bytes == 1 ? " differs in " : " differ in ") +
         Grouped(ranges) + (ranges == 1 ? " range\n" : " ranges\n");
}

std::string ImagesDiffer(std::string_view oldFile, std::string_view newFile, std::size_t bytes,
                         std::size_t ranges) {
  return std::string(ContainerName(oldFile)) + " and " + std::string(ContainerName(newFile)) +
         " differ: " + InRanges(bytes, ranges) + "\n";
}

std::string SameImage(std::string_view oldFile, std::string_view newFile) {
  return std::string(ContainerName(oldFile)) + " and " + std::string(ContainerName(newFile)) +
         " hold the same image\n";
}

// The file's name is joined on outside Format, which is meant for texts of at most 511 bytes,
// while a path can be longer.
std::string Wrote(std::string_view file, int bank, std::size_t length) {
  return std::string(file) + Format(": bank %d, ", bank) + Bytes(length) + "\n";
}

namespace {

// What a field of a manifest holds, for a text that says it holds something
// else.
std::string_view Holds(ManifestValue value) {
  // Each phrase must fit after "holds" and after "not". The format's name and version are spelled
  // out here, while ManifestFaultText takes them from kManifestFormat and kManifestFormatVersion,
  // so they have to change together.
  switch (value) {
    case ManifestValue::kObject:
      return "an object";
    case ManifestValue::kArray:
      return "an array";
    case ManifestValue::kText:
      return "a string";
    case ManifestValue::kSize:
      return "a size in bytes (a whole number)";
    case ManifestValue::kSha256:
      return "a SHA-256 (64 lower-case hexadecimal digits)";
    case ManifestValue::kCrc32:
      return "a CRC-32 (8 upper-case hexadecimal digits)";
    case ManifestValue::kKind:
      return "a kind (1 to 32 of a-z, 0-9 and _)";
    case ManifestValue::kUserText:
      return "null or 1 to 64 characters of printable ASCII";
    case ManifestValue::kFormat:
      return "\"krmpack-manifest\"";
    case ManifestValue::kFormatVersion:
      return "1";
  }
  return "a value";  // not reached: every value has its case above
}

std::string_view TypeName(JsonType type) {
  switch (type) {
    case JsonType::kNull:
      return "null";
    case JsonType::kBoolean:
      return "true or false";
    case JsonType::kNumber:
      return "a number";
    case JsonType::kString:
      return "a string";
    case JsonType::kObject:
      return "an object";
    case JsonType::kArray:
      return "an array";
  }
  return "a value";  // not reached: every type has its case above
}

// What the document is found to hold where a fault is: its value as JSON
// text, or its type when there is no text (an object, an array).
std::string FoundValue(const ManifestFault& f) {
  // An empty JSON string does not count as missing text, since as JSON it is two quotation marks.
  return f.found.empty() ? std::string(TypeName(f.foundType)) : f.found;
}

// Words what is wrong inside a manifest, without the file's name, which ManifestFileText puts in
// front.
std::string ManifestFaultText(const ManifestFault& f) {
  using Kind = ManifestFault::Kind;
  const std::string version = std::to_string(kManifestFormatVersion);
  switch (f.kind) {
    case Kind::kNotJson:
      return "not JSON, at line " + std::to_string(f.line) + ", column " +
             std::to_string(f.column) + ": " + f.found;
    case Kind::kNotManifest:
      // An empty field means that the document itself is of the wrong type.
      if (f.field.empty())
        return "not a manifest: the document is " + FoundValue(f) + ", not an object";
      // No text together with the type null stands for a missing "format"; when found holds the
      // text null, the key is there and the wording below applies.
      if (f.found.empty() && f.foundType == JsonType::kNull) {
        return "not a manifest: it has no \"format\" (a manifest's is \"" +
               std::string(kManifestFormat) + "\")";
      }
      return "not a manifest: its \"format\" is " + FoundValue(f) + ", not \"" +
             std::string(kManifestFormat) + "\"";
    case Kind::kUnknownVersion:
      return "format_version " + FoundValue(f) + " is not one that Krmunpack reads (it reads " +
             version + ")";
    case Kind::kMissing:
      return f.field + " is missing; it holds " + std::string(Holds(f.expected));
    case Kind::kUnknownKey:
      return f.field + " is no field of a manifest of format version " + version;
    case Kind::kDuplicateKey:
      return f.field + " is given twice";
    // Only the type is named here, as it is already wrong; kBadValue below shows the value itself.
    case Kind::kMistyped:
      return f.field + " holds " + std::string(TypeName(f.foundType)) + ", not " +
             std::string(Holds(f.expected));
    case Kind::kBadValue:
      return f.field + " holds " + f.found + ", not " + std::string(Holds(f.expected));
    case Kind::kNone:
      break;
  }
  return "a manifest";  // not reached: every kind has its case above
}

}  // namespace

// For a manifest that could not be used. The size is asked first, then whether the file was read,
// and parsed is consulted only after both.
std::string ManifestFileText(const ManifestFile& file) {
  if (file.tooLarge) {
    return OfFile(file.path, "cannot read: it holds " + Grouped(file.size) +
                                 " bytes, more than a manifest's " + Grouped(kManifestFileLimit) +
                                 " at most");
  }
  if (!file.read) return CannotRead(file.path, file.reason);
  return OfFile(file.path, ManifestFaultText(file.parsed.fault));
}

std::string MatchesManifest(std::string_view file, std::string_view manifest) {
  return std::string(ContainerName(file)) + " matches manifest " + std::string(manifest) + "\n";
}

// Names the field that failed, what was found and what the manifest says. The line starts with the
// container's name, or with a source's when the field belongs to one.
std::string FailedCheck(std::string_view file, const std::vector<std::string>& sources,
                        const ManifestCheck& check) {
  // "sources[1].sha256": the field of the second source named.
  std::string_view of = ContainerName(file);
  // "sources[" is 8 characters long, so substr(8) of "sources[1].sha256" is "1].sha256", and stoul
  // stops at the bracket and gives 1. It throws when no number follows the bracket.
  if (check.field.starts_with("sources[")) {
    const std::size_t index = std::stoul(check.field.substr(8));
    // An index with no source named on the command line keeps the container's name.
    if (index < sources.size()) of = sources[index];
  }
  // found is empty when the value could not be worked out; the line then gives the reason and
  // still shows what the manifest expects.
  const std::string found = check.found
                                ? "is " + *check.found
                                : std::string("cannot be checked: the container does not decode;");
  // The comma belongs to the first form only, as the other brings its own semicolon.
  return std::string(of) + ": " + check.field + " " + found + (check.found ? "," : "") +
         " the manifest says " + check.expected + "\n";
}

std::string WroteManifest(std::string_view manifest, std::string_view container, std::size_t length,
                          std::uint32_t imageCrc) {
  // The CRC is written in 8 upper-case digits, the form that Holds gives for a manifest's CRC-32,
  // so the two can be compared by eye.
  return std::string(manifest) + ": manifest of " + std::string(ContainerName(container)) + ", " +
         Bytes(length) + ", image CRC-32 " + Hex(imageCrc, 8) + "\n";
}

}  // namespace krm::unpackmsg
