// Krmunpack's entry point: gathers the argument list and hands the run over.
#include <cstdio>
#include <string>
#include <vector>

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
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  if (args.empty()) args.emplace_back("Krmunpack");
  StreamConsole out(stdout);
  StreamConsole err(stderr);
  const int status = krm::RunKrmunpack(args, out, err);
  if (std::fflush(stdout) != 0 && status == 0) return 2;
  return status;
}
