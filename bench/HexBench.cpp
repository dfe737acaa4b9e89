// Loading a full bank from Intel HEX: 65,535 random bytes as about 180 KB of
// text, as objcopy writes them.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/Container.h"
#include "hex/Hextobin.h"
#include "hex/IntelHexSource.h"
#include "tests/TestSupport.h"

namespace krm::test {
namespace {

// The bank's HEX file, written once to a fresh directory and removed at exit.
class HexBankFile {
 public:
  HexBankFile() {
    char pattern[] = "/tmp/krmbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    dir_ = pattern;
    path_ = dir_ + "/bank.h00";
    text_ = test::IntelHex(test::RandomBytes(kMaxLoad, 3));
    std::ofstream(path_, std::ios::binary) << text_;
  }
  ~HexBankFile() {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& Path() const { return path_; }
  const std::string& Text() const { return text_; }

 private:
  std::string dir_;
  std::string path_;
  std::string text_;
};

const HexBankFile& BankFile() {
  static const HexBankFile file;
  return file;
}

// What a run does per Intel HEX source: LoadSource, from the file into a bank.
void LoadHexBank(benchmark::State& state) {
  const HexBankFile& file = BankFile();
  Bytes bank(kBankSize, 0xFF);
  for (auto _ : state) {
    const SourceLoad load = LoadSource(file.Path(), bank.data());
    if (!load.Loaded()) {
      state.SkipWithError("the bank's Intel HEX file did not load");
      break;
    }
    benchmark::DoNotOptimize(bank.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.Text().size()));
}
BENCHMARK(LoadHexBank);

// The records alone, from text in memory: no file, no chunking.
void ParseHexRecords(benchmark::State& state) {
  const std::string& text = BankFile().Text();
  Bytes bank(kBankSize, 0xFF);
  DyHexToBin reader(bank.data());
  for (auto _ : state) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t lf = text.find('\n', at);
      SourceError error;
      if (!reader.ParseRecord(std::string_view(text).substr(at, lf + 1 - at), error)) {
        state.SkipWithError("a record of the bank's Intel HEX file failed");
        break;
      }
      at = lf + 1;
    }
    benchmark::DoNotOptimize(bank.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ParseHexRecords);

}  // namespace
}  // namespace krm::test
