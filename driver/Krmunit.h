// The packer: BuildContainer does the packing job of one run; RunKrmpack is the
// whole run behind the entry point, the only place that talks to the user.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/Messages.h"
#include "platform/console.h"

namespace krm {

// Which command-line file a build failure concerns.
enum class FileRole { kObject = 1, kSource1 = 2, kSource2 = 3 };

struct BuildError {
  msg::Error error = msg::Error::kUnwritable;
  FileRole file = FileRole::kObject;
  std::string reason;  // the system's reason, or what is wrong with a record
  long line = 0;       // for a bad Intel HEX record
};

// The image that the sources give: 131,072 bytes, all 0xFF, source1 loaded
// into bank 0 and source2, when it passes the existence test, into bank 1,
// then the signature block stamped. What Krmpack packs, and what Krmunpack
// compares a container with. False, with error filled in, when a source
// cannot be read or an Intel HEX record fails.
bool BuildImage(const std::string& source1Path, const std::string& source2Path,
                std::vector<std::uint8_t>& image, BuildError& error);

// Lays the sources into the image (BuildImage), compresses the image and
// writes the container. The container is put in place only when it
// is complete; on failure it returns false and the ObjectFile path is as it
// was. An empty or non-existent source2 leaves bank 1 erased.
bool BuildContainer(const std::string& objectPath, const std::string& source1Path,
                    const std::string& source2Path, BuildError& error);

// One run of Krmpack. args[0] is the full path of the executable; the rest are
// the command-line arguments as the system split them. Returns the exit status.
int RunKrmpack(const std::vector<std::string>& args, Console& console);

}  // namespace krm
