/*
 * Turns the fault data of the source loaders into English phrases, working only from the values
 * stored in the fault. SourceFaultText is the way in for a failed source: it goes to ElfFaultText
 * for bad ELF headers and otherwise to RecordFaultText, which splits into faults of a record's
 * text and faults of its placement. RecordPlaceText gives the place separately, so that a caller
 * can put it in front, and LooksLikeText gives a tail to append. The functions share no state and
 * can be called in any order.
 */
#include "common/RecordFaultText.h"

#include <cstdio>

#include "platform/platform.h"
#include "reader/krm_format.h"

namespace krm {

namespace {

// width is a minimum, filled with zeros: 0xA at width 2 gives "0A", while 0x10007 at width 4 would
// still show all five digits. A 32-bit value takes at most eight digits, so the buffer is ample
// for the widths used here.
std::string Hex(std::uint32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", width, static_cast<unsigned>(value));
  return text;
}

std::string Hex64(std::uint64_t value, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llX", width, static_cast<unsigned long long>(value));
  return text;
}

// How a character that should be a digit is shown.
std::string Shown(std::uint32_t c) {
  // The blank is named because it would be hard to see between quotes. Control characters and
  // values from 0x7F up are shown as numbers, so a tab becomes "byte 09" and never reaches the
  // terminal raw.
  if (c == ' ') return "a blank";
  if (c > ' ' && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  return "byte " + Hex(c, 2);
}

// "1 data record", "4 data records".
std::string Records(std::uint32_t n) {
  return std::to_string(n) + (n == 1 ? " data record" : " data records");
}

// "1 data byte", "4 data bytes".
std::string DataBytes(std::uint32_t n) {
  return std::to_string(n) + (n == 1 ? " data byte" : " data bytes");
}

const char* FieldName(SyntaxFault::Field field) {
  switch (field) {
    case SyntaxFault::Field::kByteCount:
      return "byte count";
    case SyntaxFault::Field::kAddress:
      return "address";
    case SyntaxFault::Field::kRecordType:
      return "record type";
    case SyntaxFault::Field::kData:
      return "data";
    case SyntaxFault::Field::kChecksum:
      return "checksum";
  }
  return "field";  // not reached: every field has its case above
}

// What found and expected mean depends on the kind: lengths in characters, a character code, a
// checksum, a type or a count. For kCutShort with found 17, expected 19 and dataBytes 4 the text
// is "record is 17 characters long, expected 19 for 4 data bytes".
std::string SyntaxFaultText(const SyntaxFault& f) {
  using Kind = SyntaxFault::Kind;
  switch (f.kind) {
    case Kind::kTooShort:
      return "record is " + std::to_string(f.found) + " characters long, expected at least " +
             std::to_string(f.expected);
    case Kind::kNotHexDigit:
      return std::string(FieldName(f.field)) + " at column " + std::to_string(f.column) +
             " holds " + Shown(f.found) + ", expected a hexadecimal digit";
    case Kind::kCutShort:
      return "record is " + std::to_string(f.found) + " characters long, expected " +
             std::to_string(f.expected) + " for " + DataBytes(f.dataBytes);
    case Kind::kChecksum:
      return "checksum " + Hex(f.found, 2) + " does not match, expected " + Hex(f.expected, 2);
    case Kind::kUnknownType:
      // A non-zero typeMark means the type is a letter and one character, not a number. With mark
      // S, '4' gives "S4" and a tab gives "S followed by byte 09". Without a mark the valid types
      // are a range, shown as its first and last number.
      if (f.typeMark != 0) {
        // A mark and one character: "S4".
        const bool printable = f.found > ' ' && f.found < 0x7F;
        return "record type " + std::string(1, f.typeMark) +
               (printable ? std::string(1, static_cast<char>(f.found))
                          : " followed by byte " + Hex(f.found, 2)) +
               " is unknown, expected " + std::string(f.types);
      }
      return "record type " + Hex(f.found, 2) + " is unknown, expected " + Hex(f.expected, 2) +
             " to " + Hex(f.expectedLast, 2);
    case Kind::kWrongCount:
      return std::string(f.record) + " has " + DataBytes(f.found) + ", expected " +
             std::to_string(f.expected);
    case Kind::kRecordMark:
      // Here expected is a character too, so both sides go through Shown.
      return "record mark at column " + std::to_string(f.column) + " holds " + Shown(f.found) +
             ", expected " + Shown(f.expected);
    // The article is fixed, so the record names used with this kind must read well after "an", as
    // "S1 record" does.
    case Kind::kShortCount:
      return "byte count " + Hex(f.found, 2) + " is too small for an " + std::string(f.record) +
             ", expected at least " + Hex(f.expected, 2);
    case Kind::kRecordCount:
      return std::string(f.record) + " counts " + Records(f.found) + ", expected " +
             std::to_string(f.expected) + ", the data records before it";
  }
  return "record";  // not reached: every kind has its case above
}

// Offsets are inclusive, hence the two subtractions of 1, and count must be at least 1. Data at
// FFF8 of 16 bytes reaches 10007, which is why the end has five digits where the limit has four.
std::string PlacementFaultText(const PlacementFault& f, RecordUnit unit) {
  switch (f.kind) {
    case PlacementFault::Kind::kPastTheBank:
      return "data at " + Hex(f.offset, 4) + " of " + std::to_string(f.count) + " bytes reaches " +
             Hex(f.offset + f.count - 1, 5) + ", expected at most " + Hex(KRMR_BANK_SIZE - 1, 4);
    // firstLine holds a segment number or a line number depending on unit, so a wrong unit would
    // send the user to the wrong place.
    case PlacementFault::Kind::kOtherWindow:
      return "data under upper address " + Hex(f.window, 8) + ", expected " +
             Hex(f.firstWindow, 8) +
             (unit == RecordUnit::kSegment
                  ? " as for the first segment (segment " + std::to_string(f.firstLine) + ")"
                  : " as for the first data record (line " + std::to_string(f.firstLine) + ")");
  }
  return "record";  // not reached: every kind has its case above
}

// 0x08000400, or 0x0000000100000000 beyond 32 bits: an ELF address or offset.
std::string ElfHex(std::uint64_t value) {
  return "0x" + Hex64(value, value > 0xFFFFFFFFull ? 16 : 8);
}

// "256 bytes", "1 byte".
std::string Bytes(std::uint64_t n) {
  return platform::Grouped(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace

// Cold, as the texts of the messages files are.
[[gnu::cold]] std::string RecordFaultText(const RecordFault& fault, RecordUnit unit) {
  // The last line takes whatever is not a SyntaxFault to be a PlacementFault; std::get throws for
  // anything else, so a further alternative in RecordFault needs its own branch here.
  if (const auto* syntax = std::get_if<SyntaxFault>(&fault)) return SyntaxFaultText(*syntax);
  return PlacementFaultText(std::get<PlacementFault>(fault), unit);
}

[[gnu::cold]] std::string SegmentText(const ElfSegment& s) {
  return "segment " + std::to_string(s.index) + " (load address " + ElfHex(s.address) + ", " +
         Bytes(s.fileSize) + ")";
}

// As in SyntaxFaultText, found and expected change meaning with the kind: sizes, single header
// bytes or file offsets. The kinds about segments take their figures from f.segment, and an
// overlap also from f.other.
[[gnu::cold]] std::string ElfFaultText(const ElfFault& f) {
  using Kind = ElfFault::Kind;
  switch (f.kind) {
    case Kind::kNotElf:
      return "the file does not begin as an ELF file does (7F 45 4C 46, 0x7F \"ELF\")";
    case Kind::kShortHeader:
      return "the file is " + Bytes(f.found) + " long, expected at least " + Bytes(f.expected) +
             " for its ELF header: it is cut short, build it again";
    case Kind::kClass:
      return "ELF class at offset 4 is " + Hex(static_cast<std::uint32_t>(f.found), 2) +
             ", expected 01 (32-bit) or 02 (64-bit)";
    case Kind::kByteOrder:
      return "ELF byte order at offset 5 is " + Hex(static_cast<std::uint32_t>(f.found), 2) +
             ", expected 01 (little-endian) or 02 (big-endian)";
    case Kind::kVersion:
      return "ELF version at offset 6 is " + Hex(static_cast<std::uint32_t>(f.found), 2) +
             ", expected 01";
    case Kind::kEntrySize:
      return "program headers of " + Bytes(f.found) + " each, expected " + Bytes(f.expected) +
             " for the file's class";
    case Kind::kHeadersPastEnd:
      return "the program headers end at offset " + ElfHex(f.found) + ", past the file's end at " +
             ElfHex(f.expected) + ": the file is cut short, build it again";
    case Kind::kTooManyHeaders:
      return "the count of program headers is 0xFFFF, which keeps the true count elsewhere: "
             "more segments than a firmware has";
    // The second offset is the first one after the segment's bytes: offset 0x1000 with 0x200 bytes
    // shows 0x00001000 to 0x00001200. It can be compared directly with the file's size in
    // expected.
    case Kind::kSegmentPastEnd:
      return SegmentText(f.segment) + " has its bytes at file offset " +
             ElfHex(f.segment.fileOffset) + " to " +
             ElfHex(f.segment.fileOffset + f.segment.fileSize) + ", past the file's end at " +
             ElfHex(f.expected) + ": the file is cut short, build it again";
    // The reverse, fewer bytes in the file than in memory, is ordinary in ELF: the rest is
    // zero-filled.
    case Kind::kFileOverMemory:
      return SegmentText(f.segment) + " has more bytes in the file than the " +
             Bytes(f.segment.memorySize) + " it takes in memory";
    case Kind::kBeyond32Bits:
      return SegmentText(f.segment) + " reaches past address 0xFFFFFFFF";
    case Kind::kOverlap:
      return SegmentText(f.segment) + " overlaps " + SegmentText(f.other) +
             ": their bytes would land on the same addresses; link them apart";
  }
  return "ELF file";  // not reached: every kind has its case above
}

[[gnu::cold]] std::string RecordPlaceText(const SourceError& error) {
  if (error.unit == RecordUnit::kSegment) return SegmentText(error.segment);
  return "line " + std::to_string(error.line);
}

// Every kind but kBadElf is read as a record fault, so this is for sources that failed on their
// contents. The unit goes along so that firstLine is named rightly.
[[gnu::cold]] std::string SourceFaultText(const SourceError& error) {
  if (error.kind == SourceError::Kind::kBadElf) return ElfFaultText(error.elf);
  return RecordFaultText(error.record, error.unit);
}

namespace {

// What a format is called where a file of that name holds another.
const char* FormatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::kIntelHex:
      return "Intel HEX";
    case SourceFormat::kSRecord:
      return "S-records";
    case SourceFormat::kElf:
      return "ELF";
    case SourceFormat::kRaw:
      break;
  }
  return "raw";
}

}  // namespace

// The result begins with "; " so that it can follow a fault text directly. The content decides the
// advice, and error.format, the format the name stands for, only fills the "not ..." part.
[[gnu::cold]] std::string LooksLikeText(const SourceError& error, std::string_view name) {
  using Kind = Content::Kind;
  const Content& c = error.looksLike;
  const std::string instead = std::string(", not ") + FormatName(error.format) + ": ";
  switch (c.kind) {
    case Kind::kIntelHex:
      return "; the file looks like Intel HEX text" + instead +
             "name it .hex, .h00 or .h01 to have it read as Intel HEX";
    case Kind::kSRecord:
      return "; the file looks like Motorola S-record text" + instead +
             "name it .srec, .s19, .s28, .s37 or .mot to have it read as S-records";
    case Kind::kElf:
      return "; the file looks like an ELF file" + instead +
             "name it .elf or .axf to have it read as ELF";
    // The magic is copied by its size, so it needs no terminating NUL. This is the one case that
    // uses name, to spell out the command to run.
    case Kind::kContainer:
      return "; the file looks like a container (it begins with " +
             std::string(KRMR_MAGIC, KRMR_MAGIC_SIZE) +
             "), not a source: write its banks back out with Krmunpack " + std::string(name) +
             " and pack those";
    // Width 1 leaves the offset unpadded: 0x0 or 0x1A3.
    case Kind::kBinary:
      return "; the file holds byte " + Hex(c.byte, 2) + " at offset 0x" + Hex(c.offset, 1) +
             ", which no text holds: it looks like binary" + instead +
             "to pack it byte for byte, give it a name that no record format has (e.g. .bin)";
    // Nothing recognised gives an empty text, so callers can append the result without a test.
    case Kind::kUnknown:
      break;
  }
  return "";
}

}  // namespace krm
