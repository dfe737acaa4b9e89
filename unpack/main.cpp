// Krmunpack's entry point: hands the command line over to the run.
#include <cstdio>

#include "unpack/Krmunpack.h"

namespace {

class StreamConsole final : public krm::Console {
 public:
  explicit StreamConsole(std::FILE* stream) : stream_(stream) {}
  void Print(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stream_); }

 private:
  std::FILE* stream_;
};

}  // namespace

int main(int argc, char** argv) {
  StreamConsole out(stdout);
  StreamConsole err(stderr);
  const int status = krm::RunKrmunpackMain(argc, argv, out, err);
  if (std::fflush(stdout) != 0 && status == 0) return 2;
  return status;
}
