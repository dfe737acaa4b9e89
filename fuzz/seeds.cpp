// krm_seeds TARGET DIR: writes into DIR the seeds of a fuzz target that come
// from a table of the unit tests, one file a row:
//   fuzz_hex     the Intel HEX files of tests/HexCases.h;
//   fuzz_srec    the S-record files of tests/SRecordCases.h;
//   fuzz_elf     the ELF files of tests/ElfCases.h;
//   fuzz_decode  the code streams of tests/StreamCases.h, each after the two
//                bytes of its count, as fuzz_decode reads its input.
// A file is named after its row, as words in lower case joined by "_".
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/ElfCases.h"
#include "tests/HexCases.h"
#include "tests/SRecordCases.h"
#include "tests/StreamCases.h"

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
  try {
    krm::test::WriteText(path, std::string(bytes));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "krm_seeds: %s\n", e.what());
    return false;
  }
  return true;
}

bool WriteHexSeeds(const fs::path& dir) {
  for (const krm::test::RecordCase& row : krm::test::HexCases()) {
    if (!WriteSeed(dir, row.name, row.text)) return false;
  }
  return true;
}

bool WriteSRecordSeeds(const fs::path& dir) {
  for (const krm::test::RecordCase& row : krm::test::SRecordCases()) {
    if (!WriteSeed(dir, row.name, row.text)) return false;
  }
  return true;
}

bool WriteElfSeeds(const fs::path& dir) {
  for (const krm::test::ElfCase& row : krm::test::ElfCases()) {
    if (!WriteSeed(dir, row.name, std::string(row.bytes.begin(), row.bytes.end()))) return false;
  }
  return true;
}

// The count, high byte first, then the stream.
std::string DecodeInput(std::size_t count, const krm::test::Bytes& stream) {
  std::string bytes;
  bytes += static_cast<char>((count >> 8) & 0xFF);
  bytes += static_cast<char>(count & 0xFF);
  bytes.append(stream.begin(), stream.end());
  return bytes;
}

bool WriteDecodeSeeds(const fs::path& dir) {
  for (const krm::test::StreamCase& row : krm::test::StreamCases()) {
    if (!WriteSeed(dir, std::string("good ") + row.name, DecodeInput(row.in.size(), row.stream))) {
      return false;
    }
  }
  for (const krm::test::FaultCase& row : krm::test::FaultCases()) {
    if (!WriteSeed(dir, std::string("fault ") + row.name, DecodeInput(row.count, row.stream))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view target = argc == 3 ? argv[1] : "";
  const auto write = target == "fuzz_hex"      ? WriteHexSeeds
                     : target == "fuzz_srec"   ? WriteSRecordSeeds
                     : target == "fuzz_elf"    ? WriteElfSeeds
                     : target == "fuzz_decode" ? WriteDecodeSeeds
                                               : nullptr;
  if (write == nullptr) {
    std::fprintf(stderr, "usage: krm_seeds fuzz_hex|fuzz_srec|fuzz_elf|fuzz_decode DIR\n");
    return 2;
  }
  const fs::path dir = argv[2];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "krm_seeds: %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }
  return write(dir) ? 0 : 1;
}
