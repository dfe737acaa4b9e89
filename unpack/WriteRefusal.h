// Why Krmunpack wrote no file of a name it was to write: a bank file or a
// manifest. The messages word it (unpackmsg::Refused).
#pragma once

#include <string>

namespace krm {

struct WriteRefusal {
  enum class Kind {
    kIsTheContainer,  // the name leads to the container being read
    kExists,          // the name is taken and --force was not given
    kCannotWrite,     // the file could not be written or put in place: reason
  };
  Kind kind = Kind::kCannotWrite;
  std::string reason;
};

}  // namespace krm
