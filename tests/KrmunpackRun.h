// Krmunpack as its own process, from a scratch working directory: the
// fixture of its end-to-end tests, and the containers and texts they share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace krm::test {

inline Bytes ContainerOf(const Bytes& image) {
  return ReferenceContainer(image);
}

// The empty image's container (98,562 bytes): all 0xFF but the sum byte 0x72
// and the XOR byte 0xAA; its stream is 6D B6 DB repeated, ending in the five
// code bits of 0xAA's last nibble and three fill bits.
inline const Bytes& EmptyContainer() {
  static const Bytes c = ContainerOf(PackedImage({}));
  return c;
}

inline const std::string kWellFormed =
    ": well-formed: decodes to 131,072 bytes, signature block matches (no checksum covers the "
    "firmware; name its sources to compare)\n";

inline std::string LastByteWarning(const std::string& file, const std::string& value) {
  return "Krmunpack: " + file + ": warning: bank 1 byte 0xFFFF holds 0x" + value +
         ", which no Krmpack source can set; repacking leaves 0xFF there\n";
}

class KrmunpackRun : public ::testing::Test {
 protected:
  // Standard output and error are text streams: on Windows each line ends in
  // CR LF. That is checked here once; the cases then read lines ending in LF.
  ProcessResult Run(const std::vector<std::string>& args) {
    ProcessResult r = RunProcess(KRMUNPACK_EXE, args, dir_.path());
    for (std::string* text : {&r.out, &r.err}) {
      const std::string raw = *text;
      std::erase(*text, '\r');
      EXPECT_EQ(TextModeBytes(*text), raw);
    }
    return r;
  }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  std::vector<std::string> Files() const { return ListDir(dir_.path()); }
  TempDir dir_;
};

}  // namespace krm::test
