// Whether a name is taken: extraction's test before it writes a bank file.
#include "platform/host.h"
#include "platform/platform.h"

namespace krm::platform {

bool NameTaken(const std::string& path) {
  host::Entry entry;
  host::Error error = 0;
  // Anything but a clear "not there" counts as taken: never guess over a file.
  // A name too long for the system is no file's name.
  return host::Look(path, false, entry, error) ||
         !(host::NotFound(error) || host::NameTooLong(error));
}

}  // namespace krm::platform
