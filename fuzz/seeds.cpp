// krm_seeds TARGET DIR: writes into DIR the seeds of a fuzz target that come
// from a table of the unit tests, one file a row:
//   fuzz_hex  the Intel HEX files of hex/HexCases.h.
// A file is named after its row, as words in lower case joined by "_".
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "hex/HexCases.h"

namespace {

namespace fs = std::filesystem;

// "CR LF line ends" -> "cr_lf_line_ends".
std::string FileName(std::string_view rowName) {
  std::string name;
  bool newWord = false;
  for (const char c : rowName) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) == 0) {
      newWord = true;
      continue;
    }
    if (newWord && !name.empty()) name += '_';
    newWord = false;
    name += static_cast<char>(std::tolower(u));
  }
  return name;
}

// Writes bytes to dir/FileName(rowName); fails rather than overwrite a file,
// which would be the seed of another row of the same name.
bool WriteSeed(const fs::path& dir, std::string_view rowName, std::string_view bytes) {
  const fs::path path = dir / FileName(rowName);
  if (fs::exists(path)) {
    std::fprintf(stderr, "krm_seeds: %s already exists\n", path.string().c_str());
    return false;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "krm_seeds: %s: cannot write\n", path.string().c_str());
    return false;
  }
  return true;
}

bool WriteHexSeeds(const fs::path& dir) {
  for (const krm::test::HexCase& row : krm::test::HexCases()) {
    if (!WriteSeed(dir, row.name, row.text)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view target = argc == 3 ? argv[1] : "";
  if (target != "fuzz_hex") {
    std::fprintf(stderr, "usage: krm_seeds fuzz_hex DIR\n");
    return 2;
  }
  const fs::path dir = argv[2];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "krm_seeds: %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  return WriteHexSeeds(dir) ? 0 : 1;
}
