/*
 * Words one record fault as a sentence fragment, choosing the text by the fault's kind. Each kind
 * reads its own subset of the fields, and found and expected change meaning with it: characters,
 * data bytes, checksums or addresses. The small helpers turn these numbers into hex, a shown
 * character, a counted noun or a name.
 */
#include "driver/RecordFaultText.h"

#include <cstdio>

#include "hex/IntelHexSource.h"

namespace krm {

namespace {

// Pads with zeros to width but never cuts a longer value. A 32-bit value has at most 8 digits and
// the callers ask for no more than 8, so the buffer is large enough.
std::string Hex(std::uint32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", width, static_cast<unsigned>(value));
  return text;
}

// How a character that should be a digit is shown.
std::string Shown(std::uint32_t c) {
  if (c == ' ') return "a blank";
  // Printable ASCII stands in quotes; control characters and bytes from 7F up go by their hex
  // value, so a carriage return reads as byte 0D.
  if (c > ' ' && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  return "byte " + Hex(c, 2);
}

// "1 data byte", "4 data bytes".
std::string DataBytes(std::uint32_t n) {
  return std::to_string(n) + (n == 1 ? " data byte" : " data bytes");
}

const char* FieldName(RecordFault::Field field) {
  switch (field) {
    case RecordFault::Field::kByteCount:
      return "byte count";
    case RecordFault::Field::kAddress:
      return "address";
    case RecordFault::Field::kRecordType:
      return "record type";
    case RecordFault::Field::kData:
      return "data";
    case RecordFault::Field::kChecksum:
      return "checksum";
  }
  return "field";  // not reached: every field has its case above
}

const char* TypeName(std::uint8_t type) {
  switch (type) {
    case DyHexToBin::kEndOfFile:
      return "end-of-file record";
    case DyHexToBin::kExtendedSegment:
      return "extended segment address record";
    case DyHexToBin::kStartSegment:
      return "start segment address record";
    case DyHexToBin::kExtendedLinear:
      return "extended linear address record";
    case DyHexToBin::kStartLinear:
      return "start linear address record";
    default:
      return "record";
  }
}

}  // namespace

// Cold, as the texts of Messages.cpp are.
[[gnu::cold]] std::string RecordFaultText(const RecordFault& f) {
  using Kind = RecordFault::Kind;
  switch (f.kind) {
    case Kind::kTooShort:
      return "record is " + std::to_string(f.found) + " characters long, expected at least 11";
    case Kind::kNotHexDigit:
      return std::string(FieldName(f.field)) + " at column " + std::to_string(f.column) +
             " holds " + Shown(f.found) + ", expected a hexadecimal digit";
    case Kind::kCutShort:
      // A record without data has 11 characters: the colon and ten digits for count, address, type
      // and checksum. Each data byte adds two, so 19 expected characters mean (19 - 11) / 2 = 4
      // data bytes.
      return "record is " + std::to_string(f.found) + " characters long, expected " +
             std::to_string(f.expected) + " for " + DataBytes((f.expected - 11) / 2);
    case Kind::kChecksum:
      return "checksum " + Hex(f.found, 2) + " does not match, expected " + Hex(f.expected, 2);
    case Kind::kUnknownType:
      return "record type " + Hex(f.found, 2) + " is unknown, expected 00 to 05";
    case Kind::kWrongCount:
      return std::string(TypeName(f.type)) + " has " + DataBytes(f.found) + ", expected " +
             std::to_string(f.expected);
    // The end shown is the last byte's address, hence the minus 1, in five digits because it lies
    // past FFFF: 16 bytes at FFF8 reach 10007.
    case Kind::kPastTheBank:
      return "data at " + Hex(f.address, 4) + " of " + std::to_string(f.found) + " bytes reaches " +
             Hex(f.address + f.found - 1, 5) + ", expected at most FFFF";
    case Kind::kOtherUpperAddress:
      return "data under upper address " + Hex(f.found, 8) + ", expected " + Hex(f.expected, 8) +
             " as for the first data record (line " + std::to_string(f.firstLine) + ")";
  }
  return "record";  // not reached: every kind has its case above
}

}  // namespace krm
