#include "common/RecordFaultText.h"

#include <cstdio>

#include "reader/krm_format.h"

namespace krm {

namespace {

std::string Hex(std::uint32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", width, static_cast<unsigned>(value));
  return text;
}

// How a character that should be a digit is shown.
std::string Shown(std::uint32_t c) {
  if (c == ' ') return "a blank";
  if (c > ' ' && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  return "byte " + Hex(c, 2);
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
      return "record type " + Hex(f.found, 2) + " is unknown, expected " + Hex(f.expected, 2) +
             " to " + Hex(f.expectedLast, 2);
    case Kind::kWrongCount:
      return std::string(f.record) + " has " + DataBytes(f.found) + ", expected " +
             std::to_string(f.expected);
  }
  return "record";  // not reached: every kind has its case above
}

std::string PlacementFaultText(const PlacementFault& f) {
  switch (f.kind) {
    case PlacementFault::Kind::kPastTheBank:
      return "data at " + Hex(f.offset, 4) + " of " + std::to_string(f.count) + " bytes reaches " +
             Hex(f.offset + f.count - 1, 5) + ", expected at most " + Hex(KRMR_BANK_SIZE - 1, 4);
    case PlacementFault::Kind::kOtherWindow:
      return "data under upper address " + Hex(f.window, 8) + ", expected " +
             Hex(f.firstWindow, 8) + " as for the first data record (line " +
             std::to_string(f.firstLine) + ")";
  }
  return "record";  // not reached: every kind has its case above
}

}  // namespace

// Cold, as the texts of the messages files are.
[[gnu::cold]] std::string RecordFaultText(const RecordFault& fault) {
  if (const auto* syntax = std::get_if<SyntaxFault>(&fault)) return SyntaxFaultText(*syntax);
  return PlacementFaultText(std::get<PlacementFault>(fault));
}

}  // namespace krm
