// The packer: BuildContainer does the packing job of one run; RunKrmpack is the
// whole run behind the entry point, the only place that talks to the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Messages.h"
#include "driver/Notes.h"
#include "platform/console.h"

namespace krm {

struct BuildError {
  msg::Error error = msg::Error::kUnwritable;
  FileRole file = FileRole::kObject;
  std::string reason;          // the system's reason, or what is wrong with a record
  long line = 0;               // for a bad Intel HEX record
  bool byteOrderMark = false;  // a bad record at line 1 of a file that begins with a UTF-8 BOM
};

// The image that the sources give: 131,072 bytes, all 0xFF, source1 loaded
// into bank 0 and source2, when it passes the existence test, into bank 1,
// then the signature block stamped. What Krmpack packs, and what Krmunpack
// compares a container with. False, with error filled in, when a source
// cannot be read or an Intel HEX record fails.
// When notes is given, what the build noticed and went on with is appended to
// it, source1's notes first: what LoadSource notes of each source, a source2
// that is named (not empty) but fails the existence test (kNotAFile), and the
// bytes that source1 put below its loaded count at 0xFFF0 to 0xFFFE whose
// value the signature block changes (kSignatureReplaces). Nothing is printed.
bool BuildImage(const std::string& source1Path, const std::string& source2Path,
                std::vector<std::uint8_t>& image, BuildError& error,
                std::vector<Note>* notes = nullptr);

// Compresses image (which it releases once the compressor holds it) and
// writes the container. The container is put in place only when it is
// complete; on failure it returns false and the ObjectFile path is as it was.
bool WriteContainer(const std::string& objectPath, std::vector<std::uint8_t> image,
                    BuildError& error);

// Lays the sources into the image (BuildImage) and writes its container
// (WriteContainer). An empty or non-existent source2 leaves bank 1 erased.
bool BuildContainer(const std::string& objectPath, const std::string& source1Path,
                    const std::string& source2Path, BuildError& error);

// One run of Krmpack. args[0] is the full path of the executable; the rest are
// the command-line arguments as the system split them. Messages go to out,
// warnings to err. Returns the exit status.
int RunKrmpack(const std::vector<std::string>& args, Console& out, Console& err);

}  // namespace krm
