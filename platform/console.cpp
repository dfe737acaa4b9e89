#include "platform/console.h"

#include <cerrno>
#include <cstring>

namespace krm {

void StreamConsole::Print(std::string_view text) {
  if (first_ != nullptr) first_->Flush();
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) Failed();
}

bool StreamConsole::Flush() {
  errno = 0;
  if (std::fflush(stream_) != 0) Failed();
  return error_ == 0;
}

void StreamConsole::Failed() {
  // A stream that fails without saying why is told as an input/output error.
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

std::string_view StreamConsole::Reason() const {
  return error_ == 0 ? std::string_view() : std::string_view(std::strerror(error_));
}

}  // namespace krm
