#include "driver/Messages.h"

#include <cstdio>

namespace krm::msg {

std::string ErrorLine(Error error) {
  char line[32];
  std::snprintf(line, sizeof line, "Error : %03d.\n", static_cast<int>(error));
  return line;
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

std::string OutOfMemory() {
  return "Krmpack ran out of memory.\n";
}

std::string Success(std::string_view objectArg) {
  return "Create " + std::string(objectArg) + " success.\n";
}

int ExitStatus(Error error) {
  return error == Error::kUsage ? kExitUsage : kExitFailure;
}

}  // namespace krm::msg
