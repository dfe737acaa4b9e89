// Standard input as an InputFile: Krmunpack's container "-".
#include "platform/host.h"
#include "platform/platform.h"

namespace krm::platform {

void InputFile::OpenStandardInput(const std::string& name) {
  path_ = name;
  handle_ = host::StandardInput();
  borrowed_ = true;
}

}  // namespace krm::platform
