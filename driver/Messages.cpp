#include "driver/Messages.h"

#include <bit>
#include <cstdio>

#include "driver/Container.h"
#include "driver/RecordFaultText.h"
#include "platform/platform.h"

namespace krm::packmsg {

namespace {

constexpr std::string_view kWarning = "Krmpack: warning: ";

std::string Grouped(std::int64_t n) {
  return platform::Grouped(static_cast<std::uint64_t>(n < 0 ? 0 : n));
}

std::string Address(std::size_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(address));
  return text;
}

}  // namespace

std::string_view ErrorLine(Error error) {
  static constexpr std::string_view kLines[] = {
      "",
      "Error : 001.\n",  // kUsage
      "Error : 002.\n",  // kSourceMissing
      "Error : 003.\n",  // kUnreadable
      "Error : 004.\n",  // kUnwritable
      "Error : 005.\n",  // kBadRecord
      "Error : 006.\n",  // kOutOfMemory
  };
  return kLines[static_cast<int>(error)];
}

std::string UsageText() {
  return "Krmpack ObjectFile SoueceFile1 SourceFile2\n";
}

// No line break after this one: the run's output ends with it.
std::string NotExists(std::string_view arg) {
  return std::string(arg) + " not exists.";
}

std::string LookedFor(std::string_view path, bool fullPath) {
  return "Krmpack: SourceFile1 was looked for at " + std::string(path) +
         (fullPath ? ""
                   : " (a name that is not a full path is taken from the folder that holds "
                     "Krmpack)") +
         "\n";
}

std::string CannotRead(std::string_view arg, std::string_view reason) {
  return std::string(arg) + " cannot be read: " + std::string(reason) + "\n";
}

std::string CannotWrite(std::string_view arg, std::string_view reason) {
  return std::string(arg) + " cannot be written: " + std::string(reason) + "\n";
}

std::string BadRecord(std::string_view arg, const SourceError& error) {
  std::string text = std::string(arg) + " line " + std::to_string(error.line) + ": " +
                     RecordFaultText(error.record);
  if (error.byteOrderMark) {
    text += "; the file begins with a UTF-8 byte-order mark (EF BB BF): save it without one";
  }
  return text + ".\n";
}

std::string_view OutOfMemory() {
  return "Krmpack ran out of memory.\n";
}

std::string Success(std::string_view objectArg) {
  return "Create " + std::string(objectArg) + " success.\n";
}

std::string AddressRanges(std::uint16_t replaced) {
  std::string text;
  for (std::size_t k = 0; k < kSignatureSize; ++k) {
    if ((replaced >> k & 1u) == 0) continue;
    std::size_t last = k;
    while (last + 1 < kSignatureSize && (replaced >> (last + 1) & 1u) != 0) ++last;
    if (!text.empty()) text += ", ";
    text += Address(kSignatureOffset + k);
    if (last != k) {
      text += '-';
      text += Address(kSignatureOffset + last);
    }
    k = last;
  }
  return text;
}

namespace {

constexpr std::string_view kAsRaw = ", but it was packed byte for byte as a raw source; ";
constexpr std::string_view kHexNames = ".hex, .h00 or .h01";

// What loading the source noticed, for the source named name in bank.
std::string LoadText(const SourceNote& note, const std::string& name, const std::string& bank) {
  switch (note.kind) {
    case SourceNote::Kind::kTailNotPacked: {
      const std::int64_t rest = note.size - note.packed;
      return name + " holds " + Grouped(note.size) + " bytes; its first " + Grouped(note.packed) +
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
    case SourceNote::Kind::kLastAddressNotPacked:
      return name + " line " + std::to_string(note.line) +
             ": the byte at 0xFFFF was not packed into " + bank;
  }
  return name;  // not reached: every kind has its case above
}

}  // namespace

std::string Warning(const Note& note, std::string_view arg) {
  const std::string name(arg);
  const std::string bank = "bank " + std::to_string(BankOf(note.source));
  std::string text;
  switch (note.kind) {
    case Note::Kind::kNotAFile:
      text = "SourceFile2 " + name + " is not an existing file; it was dropped and " + bank +
             " is left erased";
      break;
    case Note::Kind::kSignatureReplaces: {
      const int count = std::popcount(note.replaced);
      text = std::to_string(count) + (count == 1 ? " byte that " : " bytes that ") + name +
             " put at " + AddressRanges(note.replaced) + " of " + bank +
             (count == 1 ? " was" : " were") + " replaced by the signature block";
      break;
    }
    case Note::Kind::kLoad:
      text = LoadText(note.load, name, bank);
      break;
  }
  return std::string(kWarning) + text + "\n";
}

int ExitStatus(Error error) {
  return error == Error::kUsage ? kExitUsage : kExitFailure;
}

}  // namespace krm::packmsg
