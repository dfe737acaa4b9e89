// Where a tool's messages go: standard output or error in the tools, a
// string in the tests. Only the entry points talk to the user, through this.
#pragma once

#include <string_view>

namespace krm {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Print(std::string_view text) = 0;
};

}  // namespace krm
