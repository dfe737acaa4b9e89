// The built tools as processes, from a scratch folder: the fixture of the
// tests that run Krmpack or Krmunpack. bin/ holds a copy of Krmpack, since
// Krmpack takes every name relative to its executable's folder; work/ is the
// working folder of both tools, where Krmunpack takes its names from.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace krm::test {

class ToolRun : public ::testing::Test {
 public:
  // The file name of Krmpack's copy in bin().
  static inline const std::string kPackExe = std::filesystem::path(KRMPACK_EXE).filename().string();

 protected:
  void SetUp() override {
    std::filesystem::create_directory(bin());
    std::filesystem::create_directory(work());
    std::filesystem::copy_file(KRMPACK_EXE, bin() / kPackExe);
  }

  std::filesystem::path bin() const { return dir_ / "bin"; }
  std::filesystem::path work() const { return dir_ / "work"; }
  // A file of the working folder.
  std::filesystem::path operator/(const std::string& name) const { return work() / name; }
  // The names in the working folder, sorted.
  std::vector<std::string> Files() const { return ListDir(work()); }

  // Krmpack from bin(), run in work().
  ProcessResult Pack(const std::vector<std::string>& args) { return Run(bin() / kPackExe, args); }
  // Krmunpack as built, run in work().
  ProcessResult Unpack(const std::vector<std::string>& args,
                       StandardOutput output = StandardOutput::kPipe) {
    return Run(KRMUNPACK_EXE, args, work(), output);
  }
  // Krmunpack with input in a pipe on its standard input.
  ProcessResult UnpackFrom(const Bytes& input, const std::vector<std::string>& args) {
    return Run(KRMUNPACK_EXE, args, work(), StandardOutput::kPipe, &input);
  }

  // Any copy of a tool, run in work(). Standard output and error are text
  // streams: on Windows every line ends in CR LF. That is checked here once;
  // the results hold lines ending in LF.
  static ProcessResult Run(const std::filesystem::path& exe, const std::vector<std::string>& args,
                           const std::filesystem::path& cwd,
                           StandardOutput output = StandardOutput::kPipe,
                           const Bytes* input = nullptr) {
    ProcessResult r = RunProcess(exe, args, cwd, output, input);
    for (std::string* text : {&r.out, &r.err}) {
      const std::string raw = *text;
      std::erase(*text, '\r');
      EXPECT_EQ(TextModeBytes(*text), raw) << "a line that does not end as a text stream's";
    }
    return r;
  }
  ProcessResult Run(const std::filesystem::path& exe, const std::vector<std::string>& args) {
    return Run(exe, args, work());
  }

  TempDir dir_;
};

}  // namespace krm::test
