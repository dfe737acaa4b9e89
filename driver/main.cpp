// Krmpack's entry point: hands the command line over to the run.
#include <cstdio>

#include "driver/Krmpack.h"

namespace {

class StdoutConsole final : public krm::Console {
 public:
  void Print(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
};

// Standard output is flushed first, so that where both streams reach one
// terminal or file, the lines stand in the order they were printed.
class StderrConsole final : public krm::Console {
 public:
  void Print(std::string_view text) override {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  StdoutConsole console;
  StderrConsole errors;
  const int status = krm::RunKrmpackMain(argc, argv, console, errors);
  // The status reports the container: once it is in place, a success line
  // that could not be written (standard output closed or full) changes
  // nothing about it.
  std::fflush(stdout);
  return status;
}
