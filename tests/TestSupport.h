// Helpers shared by the test files: scratch directories, whole-file I/O,
// running a built tool as its own process, and an independent reference
// encoder of the code stream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace krm::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
Bytes ReadFile(const std::filesystem::path& path);
// The names in a directory, sorted.
std::vector<std::string> ListDir(const std::filesystem::path& dir);

struct ProcessResult {
  int status = -1;  // exit status; -1 when the process did not exit normally
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// Runs exe with args (not including argv[0]) in the working directory cwd.
ProcessResult RunProcess(const std::filesystem::path& exe, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd);

// The code stream for bytes, built one bit at a time from the codes written
// out as strings of 0 and 1: slow on purpose and independent of the encoder.
Bytes ReferenceEncode(const Bytes& bytes);

Bytes RandomBytes(std::size_t n, std::uint32_t seed);

}  // namespace krm::test
