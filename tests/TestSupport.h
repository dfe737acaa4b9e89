// Helpers shared by the test files: scratch directories, whole-file I/O,
// running a built tool as its own process, an independent reference encoder
// and decoder of the code stream, and the step-by-step encoder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "reader/krm_reader.h"

namespace krm::test {

using Bytes = std::vector<std::uint8_t>;

// How every Krmpack run's output begins: the banner line and the rights
// notice, which the next message continues.
inline const std::string kKrmpackHead = "Krmpack V1.0\nCopyright (C) 2026 The Krmpack developers. ";

// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
Bytes ReadFile(const std::filesystem::path& path);
// The names in a directory, sorted.
std::vector<std::string> ListDir(const std::filesystem::path& dir);

struct ProcessResult {
  int status = -1;  // exit status; -1 when the process did not exit normally
  std::string out;  // everything written to standard output
  std::string err;  // everything written to standard error
};

// What a tool's text-mode standard output or error holds after it printed
// text: on Windows every line feed arrives as CR LF; elsewhere text unchanged.
std::string TextModeBytes(const std::string& text);

// Where a child's standard output goes.
enum class StandardOutput {
  kPipe,    // a pipe that the test reads (ProcessResult::out)
  kFull,    // /dev/full, where every write fails for lack of room (POSIX only)
  kClosed,  // nowhere: closed (POSIX), no handle at all (Windows)
};

// Runs exe with args (not including argv[0]) in the working directory cwd.
// Its standard input is the null device, or with input a pipe that those
// bytes are written into, then closed.
ProcessResult RunProcess(const std::filesystem::path& exe, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd,
                         StandardOutput output = StandardOutput::kPipe,
                         const Bytes* input = nullptr);

// The code stream for bytes, built one bit at a time from the codes written
// out as strings of 0 and 1: slow on purpose and independent of the encoder.
Bytes ReferenceEncode(const Bytes& bytes);

// The code stream for the n bytes at in, appended to out, from the step-by-step
// encoder: the nibble code table searched for every nibble
// (TVLCCCompress::LookupCode) and at most one byte out per code. The
// yardstick that TVLCCCompress::Compress is tested and measured against
// (bench/CodecBench.cpp).
void CompressLiteral(const std::uint8_t* in, std::size_t n, Bytes& out);

// The container of an image: the header, then the reference encoder's stream.
Bytes ReferenceContainer(const Bytes& image);

// The image that packing two raw sources gives: each copied to its bank's
// first byte, at most 65,535 bytes of it, and the signature block stamped.
Bytes PackedImage(const Bytes& source1, const Bytes& source2 = {});

// The container that packing two raw sources gives: the reference container
// of their PackedImage.
Bytes PackedContainer(const Bytes& source1, const Bytes& source2 = {});

// The empty image's container (98,562 bytes): all 0xFF but the sum byte 0x72
// and the XOR byte 0xAA; its stream is 6D B6 DB repeated, ending in the five
// code bits of 0xAA's last nibble and three fill bits.
const Bytes& EmptyContainer();

// Where a code stream sits in a container: the offset of its first byte, and
// the image bytes that come before its first code.
struct StreamPlace {
  std::size_t offset = 0;
  std::size_t image = 0;
};

// The outcome of reading count image bytes back from a code stream that
// stands at place and ends with the stream's last byte, found one bit at a
// time from the same written-out codes: the reader library's oracle in the
// tests and in fuzz_decode. The fault is the reader's krmr_fault, field by
// field: the kind (KRMR_FAULT_NONE when the stream holds exactly count bytes),
// the container offset and bit where it starts, the image bytes before it,
// and for a dead pattern the 8 bits found; the other fields 0.
struct ReferenceResult {
  krmr_fault fault{};
  Bytes bytes;  // whole bytes decoded before the fault
};
ReferenceResult ReferenceDecode(const Bytes& stream, std::size_t count, StreamPlace place = {});

Bytes RandomBytes(std::size_t n, std::uint32_t seed);

}  // namespace krm::test
