// Lines of a text source, read through an open platform::InputFile in chunks
// of 32 KiB: the line work of the text formats, apart from their records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace krm {

// Gives the lines of a file one at a time. A line ends in LF, CR LF or a lone
// CR; the last line may have no line end. A line is given with its line end
// when the two together are at most maxChars characters long; a longer line
// is given as its first maxChars characters and the rest of it is skipped, so
// memory stays bounded (one chunk) whatever the input.
//
// Reading is lazy: a chunk is read only when the next line is asked for and
// the bytes at hand do not settle it. The reader neither opens nor closes the
// file.
class LineReader {
 public:
  // How much is asked of the file at a time, and all the memory the reader
  // holds. Each page of it costs a fault the first time it is touched, each
  // read a system call: 32 KiB reads a full bank's Intel HEX text in 6.
  static constexpr std::size_t kChunk = 1 << 15;

  struct Line {
    std::string_view text;  // valid until the next call of Next
    long number = 0;        // counted from 1
  };

  // maxChars: at least 1 and less than kChunk.
  LineReader(platform::InputFile& file, std::size_t maxChars);

  // The next line. False at the end of the file, and when a read fails:
  // Failed() then tells which, and Reason() why.
  bool Next(Line& line);

  // The bytes read and not yet given, which the next line begins with: for a
  // caller that can tell from a line's text where it ends. (Next leaves a line
  // end to be settled or the rest of a line to be skipped only when it has
  // given every byte at hand.)
  std::string_view Ahead() const { return {chunk_.get() + begin_, end_ - begin_}; }
  // Gives the first n bytes of Ahead() as the next line, as Next would: they
  // must end in a line end and hold no CR or LF before it, and a lone CR at
  // their end must have a byte other than LF after it in Ahead().
  void Take(std::size_t n, Line& line) {
    Give(line, begin_, begin_ + n);
    begin_ += n;
  }

  bool Failed() const { return failed_; }
  const std::string& Reason() const { return reason_; }

 private:
  // What of the line given last has still to be dropped from the input.
  enum class Leftover {
    kNone,
    kLineFeed,    // it ended in a CR that was the last byte read: a LF next is its own
    kRestOfLine,  // it was given cut: everything up to its line end
  };

  // Gives chunk_[from, to) as the next line, cut to maxChars_.
  bool Give(Line& line, std::size_t from, std::size_t to);
  // Moves the bytes not yet given to the front and reads after them.
  bool Fill();
  // The first CR or LF in [from, to), or nullptr.
  static const char* FindLineEnd(const char* from, const char* to);

  platform::InputFile& file_;
  const std::size_t maxChars_;
  const std::unique_ptr<char[]> chunk_;
  std::size_t begin_ = 0;  // the bytes read and not yet given: [begin_, end_)
  std::size_t end_ = 0;
  bool atEnd_ = false;  // the file has no more bytes
  Leftover leftover_ = Leftover::kNone;
  long number_ = 0;
  bool failed_ = false;
  std::string reason_;
};

// Next runs once a line: it is defined here, with what it calls on every
// line, so that the compiler can build it into the caller's loop.

inline const char* LineReader::FindLineEnd(const char* from, const char* to) {
  const auto* lf =
      static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(to - from)));
  const char* limit = lf != nullptr ? lf : to;
  const auto* cr =
      static_cast<const char*>(std::memchr(from, '\r', static_cast<std::size_t>(limit - from)));
  return cr != nullptr ? cr : lf;
}

inline bool LineReader::Next(Line& line) {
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

inline bool LineReader::Give(Line& line, std::size_t from, std::size_t to) {
  line.text = std::string_view(chunk_.get() + from, std::min(to - from, maxChars_));
  line.number = ++number_;
  return true;
}

}  // namespace krm
