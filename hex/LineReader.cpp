/*
 * Refills the chunk for Next, sliding the unfinished line to the front so it stays contiguous.
 */
#include "hex/LineReader.h"

#include <cstring>

namespace krm {

LineReader::LineReader(platform::InputFile& file, std::size_t maxChars)
    : file_(file), maxChars_(maxChars), chunk_(new char[kChunk]) {}

bool LineReader::Fill() {
  // The two ranges may overlap.
  std::memmove(chunk_.get(), chunk_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  std::size_t got = 0;
  if (!file_.Read(chunk_.get() + end_, kChunk - end_, got)) {
    failed_ = true;
    reason_ = file_.Reason();
    return false;
  }
  // Next calls with fewer than kChunk bytes kept, so zero means end of file, not a full chunk.
  if (got == 0) atEnd_ = true;
  end_ += got;
  return true;
}

}  // namespace krm
