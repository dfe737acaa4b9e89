#include "driver/Messages.h"

namespace krm::msg {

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

std::string CannotRead(std::string_view arg, std::string_view reason) {
  return std::string(arg) + " cannot be read: " + std::string(reason) + "\n";
}

std::string CannotWrite(std::string_view arg, std::string_view reason) {
  return std::string(arg) + " cannot be written: " + std::string(reason) + "\n";
}

std::string BadRecord(std::string_view arg, long line, std::string_view what) {
  return std::string(arg) + " line " + std::to_string(line) + ": " + std::string(what) + ".\n";
}

std::string_view OutOfMemory() {
  return "Krmpack ran out of memory.\n";
}

std::string Success(std::string_view objectArg) {
  return "Create " + std::string(objectArg) + " success.\n";
}

int ExitStatus(Error error) {
  return error == Error::kUsage ? kExitUsage : kExitFailure;
}

}  // namespace krm::msg
