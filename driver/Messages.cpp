/*
 * Turns what a run of Krmpack ends in (an error, a note, a wrong option, success) into the text
 * its user reads, and an error into the exit status. The functions print nothing and share no
 * changing state: each builds its text from its arguments and returns it, so the caller picks the
 * stream and the order. The longer texts are made in layers: BadRecord passes data in a second
 * window on to WindowsText, Warning passes a load note on to LoadText, and OptionFaultText passes
 * the manifest's options on to ManifestOptionFaultText. WindowsText and LoadText return part of a
 * line, and their callers add the line break.
 */
#include "driver/Messages.h"

#include <bit>
#include <cstdio>

#include "common/Container.h"
#include "common/RecordFaultText.h"
#include "platform/platform.h"

namespace krm::packmsg {

namespace {

using platform::Grouped;

// Warning and ArgumentsIgnored put this in front of their line and StrictError takes it off again,
// so all three have to use this one constant: a line with another beginning would keep it behind
// the --strict wording.
constexpr std::string_view kWarning = "Krmpack: warning: ";

// The texts of warnings and failing records are made only when there is
// something to tell: they are marked cold, so that the compiler keeps their
// code small and apart from the run's, whose pages then stay few.

// 0x0100, or 0x08000100 above the 16 bits of a bank's addresses.
std::string Address(std::uint64_t address) {
  // The longest result is 0x, 16 digits and the terminating null, 19 characters, so no 64-bit
  // value is cut short.
  char text[24];
  // The value alone picks the width: 0x100 gives 0x0100 and 0xFFFF gives 0xFFFF, while 0x10000 is
  // the first to take eight digits, 0x00010000. The parameter has 64 bits so that callers can pass
  // a window plus an offset without wrapping.
  std::snprintf(text, sizeof text, address > 0xFFFF ? "0x%08llX" : "0x%04llX",
                static_cast<unsigned long long>(address));
  return text;
}

// 0x00000100: an address in 8 digits whatever its value.
std::string Address8(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(address));
  return text;
}

// The argument without its extension, as Krmunpack and objcopy commands name
// files after it.
std::string Stem(std::string_view arg) {
  // Cuts as many characters off the end as the extension has, so the folder stays in front:
  // fw/stm70k.hex gives fw/stm70k. With an empty extension the argument comes back whole.
  return std::string(arg.substr(0, arg.size() - platform::ExtractExtension(arg).size()));
}

}  // namespace

std::string_view ErrorLine(Error error) {
  // Indexed by the value of the enum itself. Error starts at 1, so the empty entry 0 keeps each
  // text at its own number. The array is static, so the returned view stays valid after the call.
  static constexpr std::string_view kLines[] = {
      "",
      "Error : 001.\n",  // kUsage
      "Error : 002.\n",  // kSourceMissing
      "Error : 003.\n",  // kUnreadable
      "Error : 004.\n",  // kUnwritable
      "Error : 005.\n",  // kBadRecord
      "Error : 006.\n",  // kOutOfMemory
      "Error : 007.\n",  // kStrict
  };
  // The index is not checked: a new Error value needs its entry at the same position in the table,
  // or this reads past the end.
  return kLines[static_cast<int>(error)];
}

std::string UsageText() {
  return "Krmpack ObjectFile SoueceFile1 SourceFile2\n";
}

// No line break after this one: the run's output ends with it.
std::string NotExists(std::string_view arg) {
  return std::string(arg) + " not exists.";
}

// With fullPath the line is only the path; otherwise it also explains where other names are taken
// from. LookedForButInCurrentFolder extends this text by cutting off its last character, so the
// line break has to stay last and single.
std::string LookedFor(std::string_view path, bool fullPath) {
  return "Krmpack: SourceFile1 was looked for at " + std::string(path) +
         (fullPath ? ""
                   : " (a name that is not a full path is taken from the folder that holds "
                     "Krmpack)") +
         "\n";
}

// The reason is placed before the line break, so it has to come without one of its own, or the
// message falls apart into two lines. The same holds for CannotWrite.
std::string CannotRead(std::string_view arg, std::string_view reason) {
  return std::string(arg) + " cannot be read: " + std::string(reason) + "\n";
}

std::string CannotWrite(std::string_view arg, std::string_view reason) {
  return std::string(arg) + " cannot be written: " + std::string(reason) + "\n";
}

namespace {

// A command that keeps one 64 KiB window of the source arg (in format), moved
// to address 0, as S-records in out: srec_cat reads Intel HEX and
// S-records, and an ELF file once objcopy has made S-records of it (from).
std::string CropCommand(std::string_view from, SourceFormat format, std::uint32_t window,
                        const std::string& out) {
  // The longest text is 48 characters, for a window whose end needs nine digits, so 64 leave room
  // to spare.
  char range[64];
  // srec_cat takes the end of a crop range as the first address left out, hence window + 0x10000:
  // window 0x08010000 keeps 0x08010000 up to 0x0801FFFF. The sum is made in 64 bits because window
  // 0xFFFF0000 ends at 0x100000000, which 32 bits would turn into 0. The negative offset then
  // moves the window down to address 0.
  std::snprintf(range, sizeof range, "-crop 0x%08X 0x%08llX -offset -0x%08X", window,
                std::uint64_t{window} + 0x10000ull, window);
  // srec_cat reads a file as Motorola S-records unless told otherwise, so only Intel HEX needs a
  // format option. An ELF source takes the other branch too: by then from names the S-record file
  // that objcopy makes.
  return "srec_cat " + std::string(from) + (format == SourceFormat::kIntelHex ? " -intel " : " ") +
         range + " -o " + out;
}

// Data beyond the first record's 64 KiB window: where the source's data lies,
// and how to give each window its own source when the two banks can hold it,
// or why they cannot.
[[gnu::cold]] std::string WindowsText(std::string_view arg, const SourceError& error,
                                      const PlacementFault& f) {
  // The answers below are tried in a fixed order, and each relies on the ones before it having
  // been ruled out: the tops of the two windows, for example, tell something only once there are
  // exactly two windows that do not overlap.
  const PlacementFault::Span& span = f.span;
  // A record of no bytes under another upper address leaves the data in one
  // window: the record is all there is to tell.
  if (span.windows < 2) return "";
  // Both ends in the digits of the higher.
  const std::string range = (span.highest > 0xFFFF ? Address8(span.lowest) : Address(span.lowest)) +
                            "-" + Address(span.highest);
  const std::string windows = std::to_string(span.windows) +
                              (span.windows == 1 ? " window" : " windows") + " of 64 KiB, " + range;
  // A nonzero stoppedAt means that the span covers the file only up to that line. Any verdict on
  // two banks would rest on part of the data, so this comes before all of them and gives none.
  if (span.stoppedAt != 0) {
    return "; the data up to line " + std::to_string(span.stoppedAt) +
           ", whose record fails too, spans " + windows +
           ": mend that record, and this message tells whether two banks can hold the data";
  }
  const std::string spans = "; the file's data spans " + windows;
  // Checked before the tops: four windows whose tops are both 0xFFFF are told about the count,
  // since relinking one window would not help.
  if (span.windows > 2) {
    return spans +
           ", and a container holds two, one in each bank: the firmware does not fit in one "
           "container";
  }
  // The failing record's window can lie below the first one as well as above it, so the smaller is
  // taken from the larger; unsigned subtraction the other way round would wrap to a huge distance.
  const std::uint64_t apart = f.window > f.firstWindow ? std::uint64_t{f.window} - f.firstWindow
                                                       : std::uint64_t{f.firstWindow} - f.window;
  // Windows closer than a bank overlap: 0x08000000 and 0x08001000 are 0x1000 apart, so cropping
  // one would also take data of the other. Exactly one bank apart, as with 0x08010000, they only
  // touch and can be split.
  if (apart < KRMR_BANK_SIZE) {
    return spans +
           ", but the two overlap, so no source can hold one without the other: the firmware "
           "does not fit in one container as it is";
  }
  // The tops are offsets of the last data byte within its window, so equality already fails:
  // 0xFFEF still fits under the signature block, 0xFFF0 is its first byte. Adding the window gives
  // the address to show, 0x08000000 + 0xFFF0 = 0x0800FFF0.
  if (span.firstTop >= kSignatureOffset) {
    return spans + ", and the first one's data reaches " +
           Address(std::uint64_t{f.firstWindow} + span.firstTop) +
           ", into its last 16 bytes (0xFFF0-0xFFFF), which bank 0 gives the signature block: "
           "the firmware does not fit in one container unless its first window's part is linked "
           "below " +
           Address(std::uint64_t{f.firstWindow} + kSignatureOffset);
  }
  // Only the last byte of the second window is refused, as bank 1 holds no signature block: a top
  // of 0xFFFE goes on to the commands below, 0xFFFF ends here.
  if (span.otherTop >= kMaxLoad) {
    return spans + ", and the second one's data reaches " +
           Address(std::uint64_t{f.window} + span.otherTop) +
           ", its last address, whose byte no bank takes: the firmware does not fit in one "
           "container unless that window's part ends below it";
  }
  // Each window into a source of its own, as S-records, whose gaps stay
  // erased: the first data record's for bank 0, this record's for bank 1.
  const std::string stem = Stem(arg);
  std::string from(arg);
  std::string first;
  // srec_cat is not given the ELF file itself: objcopy first makes S-records of it under the
  // source's stem, and both crop commands then read that file. For app.elf that is app.srec,
  // cropped to app.bank0.srec and app.bank1.srec.
  if (error.format == SourceFormat::kElf) {
    from = stem + ".srec";
    first = "objcopy -O srec " + std::string(arg) + " " + from + ", then ";
  }
  return spans + ", and a bank holds one: give each window its own source, e.g. " + first +
         CropCommand(from, error.format, f.firstWindow, stem + ".bank0.srec") + " for bank 0 and " +
         CropCommand(from, error.format, f.window, stem + ".bank1.srec") +
         " for bank 1 (S-records keep the gaps erased), and pack the two";
}

}  // namespace

[[gnu::cold]] std::string BadRecord(std::string_view arg, const SourceError& error) {
  // The line grows clause by clause: the name, the place, the fault, then whatever hints apply,
  // each bringing its own "; ". Only a failing record has a place, so a fault in an ELF file's
  // headers reads name, colon, fault. The full stop is left to the end because any of the hints
  // may be missing.
  std::string text = std::string(arg);
  if (error.kind == SourceError::Kind::kBadRecord) text += " " + RecordPlaceText(error);
  text += ": " + SourceFaultText(error);
  if (error.byteOrderMark) {
    text += "; the file begins with a UTF-8 byte-order mark (EF BB BF): save it without one";
  }
  text += LooksLikeText(error, arg);
  // The record is a variant, and get_if gives null when it holds another kind of fault. The null
  // test therefore has to stand before f->kind in the condition below.
  const auto* f = std::get_if<PlacementFault>(&error.record);
  if (error.kind == SourceError::Kind::kBadRecord && f != nullptr &&
      f->kind == PlacementFault::Kind::kOtherWindow) {
    text += WindowsText(arg, error, *f);
  }
  return text + ".\n";
}

std::string_view OutOfMemory() {
  // A view of a literal, where its neighbours build a std::string: the text can be had when an
  // allocation would fail.
  return "Krmpack ran out of memory.\n";
}

std::string Success(std::string_view objectArg) {
  return "Create " + std::string(objectArg) + " success.\n";
}

[[gnu::cold]] std::string AddressRanges(std::uint16_t replaced) {
  std::string text;
  // Each turn of the loop handles one run of set bits. With 0x010F, k = 0 extends to last = 3 and
  // gives 0xFFF0-0xFFF3; k then moves on from 3, passes the clear bits 4 to 7, and bit 8 gives
  // 0xFFF8 alone. A mask of 0 gives an empty text.
  for (std::size_t k = 0; k < kSignatureSize; ++k) {
    if ((replaced >> k & 1u) == 0) continue;
    // Ends on the last set bit of the run, not one past it. The bound is tested before the shift,
    // so a run that reaches the final bit stops there.
    std::size_t last = k;
    while (last + 1 < kSignatureSize && (replaced >> (last + 1) & 1u) != 0) ++last;
    if (!text.empty()) text += ", ";
    text += Address(kSignatureOffset + k);
    if (last != k) {
      text += '-';
      text += Address(kSignatureOffset + last);
    }
    // Skips the run just written; without this its remaining bits would be listed again as shorter
    // ranges.
    k = last;
  }
  return text;
}

namespace {

// Joins two halves of a sentence: it follows what the file looks like and ends in "; ", so the
// case that uses it goes straight on with the remedy.
constexpr std::string_view kAsRaw = ", but it was packed byte for byte as a raw source; ";
constexpr std::string_view kHexNames = ".hex, .h00 or .h01";

// What loading the source noticed, for the source named name in bank.
[[gnu::cold]] std::string LoadText(const SourceNote& note, const std::string& name,
                                   const std::string& bank) {
  // Each case returns a sentence without full stop or line break, because Warning adds the prefix
  // and the end of the line. There is no default, so a compiler that warns about unhandled
  // enumerators points at a kind added without a text.
  switch (note.kind) {
    case SourceNote::Kind::kTailNotPacked: {
      const auto size = static_cast<std::uint64_t>(note.size);
      const auto packed = static_cast<std::uint64_t>(note.packed);
      // Relies on packed being no larger than size, as the unsigned difference would wrap. A size
      // of 70000 with 65535 packed reads "its first 65,535 were packed" and "the last 4,465 were
      // not"; a rest of 1 drops the number and reads "the last byte was not".
      const std::uint64_t rest = size - packed;
      return name + " holds " + Grouped(size) + " bytes; its first " + Grouped(packed) +
             " were packed into " + bank + " and the last " +
             (rest == 1 ? std::string("byte was not") : Grouped(rest) + " were not");
    }
    case SourceNote::Kind::kIntelHexText:
      return name + " looks like Intel HEX text" + std::string(kAsRaw) +
             "to have it read as Intel HEX, name it " + std::string(kHexNames);
    case SourceNote::Kind::kSRecordText:
      return name + " looks like Motorola S-record text" + std::string(kAsRaw) +
             "to have it read, convert it to Intel HEX first (e.g. with srec_cat) and name the "
             "result " +
             std::string(kHexNames);
    case SourceNote::Kind::kElfFile:
      // The suggested output takes the source's stem with .hex, one of the names in kHexNames, so
      // the converted file is read as Intel HEX without another renaming.
      return name + " looks like an ELF file" + std::string(kAsRaw) +
             "to pack its firmware, convert it to Intel HEX first (e.g. objcopy -O ihex " + name +
             " " + Stem(name) + ".hex) and name the result " + std::string(kHexNames);
    case SourceNote::Kind::kContainer:
      return name + " looks like a container (it begins with " + std::string(kMagic) + ")" +
             std::string(kAsRaw) +
             "to pack the image it holds, write its banks back out with Krmunpack " + name + " (" +
             Stem(name) + ".bank0.bin, " + Stem(name) + ".bank1.bin) and pack those";
    case SourceNote::Kind::kLastAddressNotPacked:
      // The number in note.line counts segments for an ELF file and lines for the text formats;
      // note.unit tells which word belongs to it.
      return name + (note.unit == RecordUnit::kSegment ? " segment " : " line ") +
             std::to_string(note.line) + ": the byte at 0xFFFF was not packed into " + bank;
    case SourceNote::Kind::kWrittenAgain: {
      const std::string range = note.first == note.last
                                    ? Address(note.first)
                                    : Address(note.first) + "-" + Address(note.last);
      const std::string earlier = note.firstLine != 0 ? "line " + std::to_string(note.firstLine)
                                                      : std::string("an earlier record");
      return name + " line " + std::to_string(note.line) + ": the record for " + range +
             " writes addresses that " + earlier + " wrote already; " +
             Grouped(static_cast<std::uint64_t>(note.size)) +
             (note.size == 1 ? " byte was" : " bytes were") +
             " written again in all, and the last write of each was packed into " + bank;
    }
    case SourceNote::Kind::kNothingLoaded:
      return name + (note.raw ? " is empty" : " holds no data bytes") + ", so " + bank +
             " is left erased";
    case SourceNote::Kind::kZeroFilled: {
      // Both ends belong to the gap, hence the 1: 0x0010 to 0x001F is 16 bytes. This is the
      // largest gap only, while note.size is the sum over all of them.
      const std::uint64_t largest = std::uint64_t{note.last} - note.first + 1;
      return name + " leaves " + Grouped(static_cast<std::uint64_t>(note.size)) +
             " bytes below its highest record that no record wrote, and Intel HEX has them packed "
             "into " +
             bank + " as 0x00 (the largest gap " + Address(note.first) + "-" + Address(note.last) +
             ", " + Grouped(largest) + (largest == 1 ? " byte" : " bytes") +
             "); to keep them erased (0xFF), pack the firmware as S-records (srec_cat " + name +
             " -intel -o " + Stem(name) + ".srec) or from its ELF file";
    }
  }
  return name;  // not reached: every kind has its case above
}

}  // namespace

[[gnu::cold]] std::string Warning(const Note& note, std::string_view arg,
                                  std::string_view objectArg) {
  const std::string name(arg);
  const std::string bank = "bank " + std::to_string(BankOf(note.source));
  std::string text;
  // Each case fills in text alone; the prefix and the line break are added once, after the switch.
  // That keeps every warning on one line that StrictError can reword.
  switch (note.kind) {
    case Note::Kind::kNotAFile:
      text = "SourceFile2 " + name + " is not an existing file; it was dropped and " + bank +
             " is left erased";
      break;
    case Note::Kind::kSignatureReplaces: {
      // Each set bit is one replaced byte, so the popcount picks between singular and plural:
      // 0x010F gives "5 bytes that" with the addresses 0xFFF0-0xFFF3, 0xFFF8.
      const int count = std::popcount(note.replaced);
      text = std::to_string(count) + (count == 1 ? " byte that " : " bytes that ") + name +
             " put at " + AddressRanges(note.replaced) + " of " + bank +
             (count == 1 ? " was" : " were") + " replaced by the signature block";
      break;
    }
    case Note::Kind::kLoad:
      text = LoadText(note.load, name, bank);
      break;
    case Note::Kind::kObjectIsSource: {
      const std::string object(objectArg);
      // Sources are numbered from 1 and banks from 0, hence the added 1: a note on bank 1 names
      // SourceFile2 and the file ending in .bank1.bin. That file's stem comes from the container's
      // name, not from the source's.
      text = "ObjectFile " + object + " leads to the same file as SourceFile" +
             std::to_string(BankOf(note.source) + 1) + " " + name +
             ", which was read before the container took its place; Krmunpack " + object +
             " writes " + bank + " back out as " + Stem(object) + ".bank" +
             std::to_string(BankOf(note.source)) + ".bin";
      break;
    }
  }
  return std::string(kWarning) + text + "\n";
}

[[gnu::cold]] std::string ArgumentsIgnored(std::size_t count, std::string_view first) {
  // A line is made for any count, 0 included, so whether there is something to warn about is for
  // the caller to decide. Only the first argument is shown, however many there are.
  return std::string(kWarning) + std::to_string(count) +
         (count == 1 ? " argument after SourceFile2 was ignored: "
                     : " arguments after SourceFile2 were ignored, the first: ") +
         std::string(first) +
         "; Krmpack takes its options, then ObjectFile and one or two sources\n";
}

int ExitStatus(Error error) {
  // Keeps a wrong command line apart from all other errors, so that a script can tell them apart
  // by the status. HelpText states the same numbers in words and has to change along with this.
  return error == Error::kUsage ? kExitUsage : kExitFailure;
}

std::string HelpText(std::string_view base) {
  // The literals are joined at compile time, and only base is put in at run time. The limit of 64
  // characters is typed out here, while ManifestOptionFaultText takes it from kUserTextLimit, so a
  // new limit has to be entered here by hand.
  return "Usage: Krmpack [OPTION]... ObjectFile SourceFile1 [SourceFile2]\n"
         "Packs SourceFile1 into bank 0 and SourceFile2, when given, into bank 1 of the\n"
         "container ObjectFile. A source named .hex, .h00 or .h01 is Intel HEX; .srec,\n"
         ".s19, .s28, .s37 or .mot, Motorola S-records; .elf or .axf, an ELF file; any\n"
         "other is raw binary.\n"
         "\n"
         "Options, before ObjectFile:\n"
         "  --strict   every warning is an error: exit status 1, no container written\n"
         "  --cwd      take names that are not full paths from the current folder\n"
         "  --manifest FILE\n"
         "             also write FILE, a manifest of the container, its image and its\n"
         "             sources (docs/manifest.md); FILE is named as ObjectFile is\n"
         "  --firmware-version VERSION\n"
         "             with --manifest: the firmware version the manifest records\n"
         "  --target TARGET\n"
         "             with --manifest: the target (a board, a device) it records;\n"
         "             VERSION and TARGET: 1 to 64 characters of printable ASCII\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "  --         end the options: a name after it may begin with -\n"
         "\n"
         "A full path names its file as it is; any other name is taken from the folder\n"
         "that holds Krmpack, " +
         std::string(base) +
         ", unless --cwd is given.\n"
         "\n"
         "Exit status: 0 the container was written; 1 an error (Error : 002. to 007.);\n"
         "2 a wrong command line (Error : 001.).\n"
         "\n"
         "The manual is docs/krmpack.md beside Krmpack's README.md: in share/doc/Krmpack/\n"
         "of an install, in the zip beside Krmpack.exe.\n";
}

std::string VersionText() {
  // KRM_VERSION has to be a string literal, since it is joined to its neighbours by the compiler
  // and not by an operator.
  return "Krmpack " KRM_VERSION "\n";
}

namespace {

// A firmware version or a target without --manifest, or not of the form the
// manifest takes.
[[gnu::cold]] std::string ManifestOptionFaultText(const OptionFault& fault) {
  const std::string option = "Krmpack's option " + fault.option;
  // Settled first because this fault is about the missing --manifest, not about the value:
  // fault.userText is read only further down.
  if (fault.kind == OptionFault::Kind::kNeedsManifest) {
    return option + " is a field of the manifest: give --manifest FILE with it\n";
  }
  const std::string allowed = ": it takes 1 to " + std::to_string(kUserTextLimit) +
                              " characters of printable ASCII (space to ~)\n";
  const UserTextFault& t = fault.userText;
  switch (t.kind) {
    case UserTextFault::Kind::kEmpty:
      return option + " is empty" + allowed;
    case UserTextFault::Kind::kTooLong:
      return option + " holds " + std::to_string(t.length) + " characters" + allowed;
    case UserTextFault::Kind::kNotPrintable: {
      char byte[8];
      std::snprintf(byte, sizeof byte, "0x%02X", t.byte);
      // The offset counts from 0 and the text from 1, so a bad byte at offset 0 is shown at
      // character 1. The byte is given in hexadecimal because it may have no visible form.
      return option + " holds the byte " + byte + " at character " + std::to_string(t.offset + 1) +
             ", which is not printable ASCII" + allowed;
    }
    case UserTextFault::Kind::kNone:
      break;
  }
  return option + allowed;
}

}  // namespace

std::string OptionFaultText(const OptionFault& fault) {
  // fault.option is the bare name and fault.argument the text to quote back: option --strict with
  // argument --strict=yes reads "give --strict, not --strict=yes". A fault of kind kNone gives an
  // empty text.
  switch (fault.kind) {
    case OptionFault::Kind::kUnknown:
      return "Krmpack has no option " + fault.argument +
             ": see Krmpack --help; a name that begins with - can follow -- (Krmpack -- NAME "
             "...)\n";
    case OptionFault::Kind::kMissingValue:
      return "Krmpack's option " + fault.option + " needs a value: " + fault.option + " VALUE or " +
             fault.option + "=VALUE\n";
    case OptionFault::Kind::kUnexpectedValue:
      return "Krmpack's option " + fault.option + " takes no value: give " + fault.option +
             ", not " + fault.argument + "\n";
    case OptionFault::Kind::kNeedsManifest:
    case OptionFault::Kind::kBadUserText:
      return ManifestOptionFaultText(fault);
    case OptionFault::Kind::kNone:
      break;
  }
  return "";
}

std::string LookedForButInCurrentFolder(std::string_view path, std::string_view arg) {
  const std::string line = LookedFor(path, false);
  // Drops the line break that LookedFor ends with, so that the hint continues the same line.
  // LookedFor is called with fullPath false because the hint is about a name that is not a full
  // path.
  return line.substr(0, line.size() - 1) + "; " + std::string(arg) +
         " is in the current folder: give its full path, or run Krmpack --cwd, which takes "
         "names from the current folder\n";
}

std::string LookedForInCurrentFolder(std::string_view path) {
  return "Krmpack: SourceFile1 was looked for at " + std::string(path) +
         " (with --cwd, a name that is not a full path is taken from the current folder)\n";
}

std::string StrictError(std::string_view warningLine) {
  // The view is a copy, so the caller's line stays as it was. A line without the prefix is kept
  // whole. The line break comes along from the warning, which is why none is added.
  if (warningLine.starts_with(kWarning)) warningLine.remove_prefix(kWarning.size());
  return "Krmpack: error (--strict): " + std::string(warningLine);
}

std::string NotWrittenUnderStrict(std::string_view objectArg, std::size_t count) {
  return std::string(objectArg) + " was not written: " + std::to_string(count) +
         (count == 1 ? " warning, which is an error" : " warnings, which are errors") +
         " under --strict (on standard error)\n";
}

[[gnu::cold]] std::string ManifestIsNamedFile(std::string_view manifestArg, std::string_view role,
                                              std::string_view arg) {
  // The role and the argument are both shown, since the two names may be spelled differently and
  // still lead to one file.
  return std::string(manifestArg) +
         " cannot be written: the manifest's name leads to the same file as " + std::string(role) +
         " " + std::string(arg) + "; give the manifest a name of its own\n";
}

[[gnu::cold]] std::string ManifestNotWrittenAfterContainer(std::string_view manifestArg,
                                                           std::string_view reason,
                                                           std::string_view objectArg) {
  return std::string(manifestArg) + " cannot be written: " + std::string(reason) + "; " +
         std::string(objectArg) +
         " was written without it, and an earlier manifest of that name does not match it\n";
}

[[gnu::cold]] std::string ManifestLeadsToContainer(std::string_view manifestArg,
                                                   std::string_view objectArg) {
  return std::string(manifestArg) +
         " cannot be written: the manifest's name leads to the same file as ObjectFile " +
         std::string(objectArg) +
         ", which was written without a manifest; give the manifest a name of its own\n";
}

[[gnu::cold]] std::string ContainerDoesNotDecode(std::string_view objectArg,
                                                 const krmr_fault& fault) {
  // The fault is given by its name and its offset in the container, so that a report of it can be
  // followed up without the container, which was not kept.
  return std::string(objectArg) +
         " was not written: the container made does not decode to a valid image (" +
         krmr_fault_name(fault.kind) + " at offset " + std::to_string(fault.offset) +
         "), a fault of Krmpack itself: please report it with the sources\n";
}

}  // namespace krm::packmsg
