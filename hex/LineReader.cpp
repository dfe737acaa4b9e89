#include "hex/LineReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace krm {

namespace {

// The first CR or LF in [from, to), or nullptr.
const char* FindLineEnd(const char* from, const char* to) {
  const auto* lf =
      static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
  const char* limit = lf != nullptr ? lf : to;
  const auto* cr =
      static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(limit - from)));
  return cr != nullptr ? cr : lf;
}

}  // namespace

LineReader::LineReader(platform::InputFile& file, std::size_t maxChars)
    : file_(file), maxChars_(maxChars), chunk_(new char[kChunk]) {}

bool LineReader::Next(Line& line) {
  for (;;) {
    const char* const data = chunk_.get();
    if (leftover_ == Leftover::kLineFeed && begin_ < end_) {
      leftover_ = Leftover::kNone;
      if (data[begin_] == '\n') ++begin_;
    }
    if (const char* lineEnd = FindLineEnd(data + begin_, data + end_)) {
      std::size_t next = static_cast<std::size_t>(lineEnd - data) + 1;
      if (*lineEnd == '\n' || next < end_ || atEnd_) {
        // The line and its whole line end are at hand.
        if (*lineEnd == '\r' && next < end_ && data[next] == '\n') ++next;
        const bool skipped = std::exchange(leftover_, Leftover::kNone) == Leftover::kRestOfLine;
        const std::size_t from = std::exchange(begin_, next);
        if (!skipped) return Give(line, from, next);
        continue;
      }
      // A CR is the last byte read: whether a LF follows is not known yet.
      if (leftover_ == Leftover::kRestOfLine) {
        begin_ = next - 1;  // of the line being skipped only its CR is kept
      } else if (next - begin_ >= maxChars_) {
        // What is given of this line is the same whatever follows.
        leftover_ = Leftover::kLineFeed;
        return Give(line, std::exchange(begin_, next), next);
      }
      // A shorter line is kept whole for the next read.
    } else if (leftover_ == Leftover::kRestOfLine) {
      begin_ = end_;  // all of it belongs to the line being skipped
    } else if (end_ - begin_ >= maxChars_) {
      // No line end in sight: the line's first characters are given and the
      // rest of it is skipped.
      leftover_ = Leftover::kRestOfLine;
      return Give(line, std::exchange(begin_, end_), end_);
    }
    if (atEnd_) {
      // What is left is the last line, without a line end.
      if (begin_ == end_) return false;
      return Give(line, std::exchange(begin_, end_), end_);
    }
    if (!Fill()) return false;
  }
}

bool LineReader::Give(Line& line, std::size_t from, std::size_t to) {
  line.text = std::string_view(chunk_.get() + from, std::min(to - from, maxChars_));
  line.number = ++number_;
  return true;
}

bool LineReader::Fill() {
  std::memmove(chunk_.get(), chunk_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  std::size_t got = 0;
  if (!file_.Read(chunk_.get() + end_, kChunk - end_, got)) {
    failed_ = true;
    reason_ = file_.Reason();
    return false;
  }
  if (got == 0) atEnd_ = true;
  end_ += got;
  return true;
}

}  // namespace krm
