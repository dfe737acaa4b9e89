// What a run found wrong, and what it warns of, as facts, in the order
// standard error tells them: the problems first, then the warnings. A JSON
// report holds the first problem as its "fault" (and, when it is a
// container's fault, that fault's values) and every warning. UnpackMessages.h
// words them.
#pragma once

#include <string>
#include <vector>

#include "hex/SourceLoad.h"
#include "unpack/Compare.h"
#include "unpack/ContainerReader.h"
#include "unpack/Verify.h"

namespace krm {

// A container that cannot be read or is invalid, or a source of --verify
// that gives no image. It points into the result it was found in.
struct Problem {
  const CheckedContainer* container = nullptr;  // the container's, or else
  const std::string* source = nullptr;          // the source's, named so,
  const SourceError* error = nullptr;           // with what failed

  // The fault of a container that was read: its values stand beside the
  // words.
  const CheckedContainer* FaultyContainer() const {
    return container != nullptr && container->read ? container : nullptr;
  }
};

// A warning, and the container it is about.
struct FileWarning {
  const CheckedContainer* container = nullptr;
  const ContainerWarning* warning = nullptr;
};

struct Findings {
  std::vector<Problem> problems;
  std::vector<FileWarning> warnings;
};

Findings FindingsOf(const CheckedContainer& container);
Findings FindingsOf(const VerifyResult& r);
Findings FindingsOf(const CompareResult& r);

}  // namespace krm
