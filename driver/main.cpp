// Krmpack's entry point: gathers the argument list and hands the run over.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "driver/Krmpack.h"
#include "driver/Messages.h"
#include "platform/platform.h"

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
  krm::platform::KeepFreedMemory();
  StdoutConsole console;
  std::vector<std::string> args;
  try {
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 1));
    // Entry 0 is the executable's full path, not the command as typed.
    args.push_back(krm::platform::ExecutablePath(argc > 0 ? argv[0] : nullptr));
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  } catch (const std::bad_alloc&) {
    console.Print(krm::packmsg::kBanner);
    console.Print(krm::packmsg::kRights);
    console.Print(krm::packmsg::ErrorLine(krm::packmsg::Error::kOutOfMemory));
    console.Print(krm::packmsg::OutOfMemory());
    std::fflush(stdout);
    return krm::packmsg::ExitStatus(krm::packmsg::Error::kOutOfMemory);
  }
  StderrConsole errors;
  const int status = krm::RunKrmpack(args, console, errors);
  // The status reports the container: once it is in place, a success line
  // that could not be written (standard output closed or full) changes
  // nothing about it.
  std::fflush(stdout);
  return status;
}
