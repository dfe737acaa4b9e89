// Lines of a text source, read through an open platform::InputFile in chunks
// of 64 KiB: the line work of the text formats, apart from their records.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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
  // holds.
  static constexpr std::size_t kChunk = 1 << 16;

  struct Line {
    std::string_view text;  // valid until the next call of Next
    long number = 0;        // counted from 1
  };

  // maxChars: at least 1 and less than kChunk.
  LineReader(platform::InputFile& file, std::size_t maxChars);

  // The next line. False at the end of the file, and when a read fails:
  // Failed() then tells which, and Reason() why.
  bool Next(Line& line);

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

}  // namespace krm
