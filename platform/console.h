// Where a tool's messages go: standard output or error in the tools, a
// string in the tests. Only the entry points talk to the user, through this.
#pragma once

#include <cstdio>
#include <string_view>

namespace krm {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Print(std::string_view text) = 0;
  // Writes out what Print may have held back. False when anything printed
  // could not be written; Reason() then says why.
  virtual bool Flush() { return true; }
  // Why something printed could not be written, in the system's words; a
  // constant text, so that telling it needs no memory.
  virtual std::string_view Reason() const { return {}; }
};

// Standard output or error of the process, through the C library's stream,
// which buffers what is printed. A failing write is kept, with its reason.
class StreamConsole final : public Console {
 public:
  // first: a console flushed before each Print, so that where both reach one
  // terminal or file, the lines stand in the order they were printed.
  explicit StreamConsole(std::FILE* stream, StreamConsole* first = nullptr)
      : stream_(stream), first_(first) {}
  void Print(std::string_view text) override;
  bool Flush() override;
  std::string_view Reason() const override;

 private:
  // Keeps the first failure's reason.
  void Failed();

  std::FILE* stream_;
  StreamConsole* first_;
  int error_ = 0;  // errno of the first failing write; 0: none failed
};

}  // namespace krm
