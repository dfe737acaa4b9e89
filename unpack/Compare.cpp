/*
 * Checks both containers, even when the first one fails, and compares their images only when both
 * are valid.
 */
#include "unpack/Compare.h"

namespace krm {

CompareResult Compare(const std::string& oldPath, const std::string& newPath) {
  CompareResult r;
  r.older = CheckContainer(oldPath);
  r.newer = CheckContainer(newPath);
  if (r.older.Valid() && r.newer.Valid()) {
    r.difference = CompareImages(r.older.contents.image.data(), r.newer.contents.image.data());
  }
  return r;
}

}  // namespace krm
