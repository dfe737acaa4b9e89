// Krmunpack's checking modes: --info, --verify (with or without the sources)
// and --compare, each as text or as JSON. Extraction is in Extract.h.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "unpack/ContainerReader.h"
#include "unpack/Options.h"

namespace krm {

// A container read and checked, with what standard error is to say of it:
// what every mode starts from.
struct Checked {
  bool read = false;  // false: it could not be read at all
  ContainerContents c;
  std::string error;  // the error line; empty when the container is valid
  std::vector<std::string> warnings;

  bool Valid() const { return read && c.Valid(); }
  // 0 valid, 1 invalid, 2 unreadable.
  int Status() const;
};

Checked Check(const std::string& path);

// Each reads what it needs, reports on out and err, and returns the exit
// status.
int RunInfo(const Options& o, Console& out, Console& err);
int RunVerify(const Options& o, Console& out, Console& err);
int RunCompare(const Options& o, Console& out, Console& err);

}  // namespace krm
