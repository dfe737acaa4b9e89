// The tests' support: one library, krm_testsupport, that the unit and
// end-to-end tests, the benchmarks and the fuzz targets link (the tools never
// do). One function for each job, in one namespace, krm::test; the jobs in
// this header:
//   bytes and files  AsBytes, TempDir, WriteText, ListDir
//   texts            what the tools print that several tests expect
//   processes        RunProcess, TextModeBytes
//   code streams     Encode, Feed and Written (the encoder under test),
//                    CompressLiteral (step by step)
//   containers       PackedImage, PackedContainer, EmptyContainer,
//                    ReadContainer (Krmunpack's reading of a whole file)
//   Intel HEX        HexRecord, HexLines, IntelHex
//   S-records, ELF   SRecord, ElfFile
// The independent oracle that the reader library's own tests use is part of
// it too, under the same namespace (reader/test/oracle.h, the library
// krm_reader_oracle): Bytes, ReadFile, WriteFile, ReferenceEncode, FromBits,
// ReferenceDecode, ReferenceContainer, RandomBytes, ImageKind, MakeImage,
// Crc. Apart, each for a job of its own: ToolRun.h (the fixture that runs the
// built tools, which needs their paths from the build), FaultSeam.h (fault
// injection into the file layer), Failures.h (byte strings compared by their
// first difference, a case table's loop stopped after a few failures; on
// GoogleTest), the tables of cases HexCases.h and StreamCases.h, and
// reader/test/ReaderCases.h (damaged containers and the independent reading
// of one).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reader/test/oracle.h"
#include "unpack/ContainerReader.h"

namespace krm {
class TVLCCCompress;
}

namespace krm::test {

// The bytes of text.
Bytes AsBytes(std::string_view text);

// How every Krmpack run's output begins: the banner line and the rights
// notice, which the next message continues.
inline const std::string kKrmpackHead = "Krmpack V1.0\nCopyright (C) 2026 The Krmpack developers. ";

// What Krmunpack shows after a container's name for a well-formed one.
inline const std::string kWellFormed =
    ": well-formed: decodes to 131,072 bytes, signature block matches (no checksum covers the "
    "firmware; name its sources to compare)\n";

// Krmunpack's warning about bank 1's last byte, which no source sets.
inline std::string LastByteWarning(const std::string& file, const std::string& value) {
  return "Krmunpack: " + file + ": warning: bank 1 byte 0xFFFF holds 0x" + value +
         ", which no Krmpack source can set; repacking leaves 0xFF there\n";
}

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

void WriteText(const std::filesystem::path& path, const std::string& text);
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

// The code stream that the encoder under test (TVLCCCompress) makes of in:
// fed with Feed, compressed, and Written.
Bytes Encode(const Bytes& in);
// AddByte for each byte, in order.
void Feed(TVLCCCompress& encoder, const Bytes& bytes);
// What WriteTo writes, caught in memory.
Bytes Written(const TVLCCCompress& encoder);

// The code stream for the n bytes at in, appended to out, from the step-by-step
// encoder: the nibble code table searched for every nibble
// (TVLCCCompress::LookupCode) and at most one byte out per code. The
// yardstick that TVLCCCompress::Compress is tested and measured against
// (bench/CodecBench.cpp).
void CompressLiteral(const std::uint8_t* in, std::size_t n, Bytes& out);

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

// Krmunpack's reading of a whole container file held in memory.
inline ContainerContents ReadContainer(const Bytes& file) {
  ContainerReading reading;
  reading.Feed(file.data(), file.size());
  return reading.Finish(file.size());
}

// One Intel HEX record with a correct checksum, without its line end.
std::string HexRecord(unsigned address, unsigned type, const Bytes& data);
// The lines, each followed by end.
std::string HexLines(const std::vector<std::string>& lines, const std::string& end = "\r\n");
// bytes from address 0 as Intel HEX the way objcopy writes it: data records of
// 16 bytes, then the end-of-file record, every line ending in CR LF.
std::string IntelHex(const Bytes& bytes);

// One Motorola S-record of type ('0' to '9') with a correct checksum (the
// ones' complement of the sum of the count, address and data bytes), its
// address in as many bytes as the type has (S1, S5, S9 and S0: 2; S2, S6, S8:
// 3; S3, S7: 4), without its line end.
std::string SRecord(char type, std::uint32_t address, const Bytes& data);

// An ELF file made byte by byte from its headers' fields, for the ELF reader's
// tests: the ELF header, the program headers right after it, then each
// segment's bytes at its offset.
struct ElfSegmentLayout {
  std::uint32_t type = 1;            // PT_LOAD
  std::uint64_t address = 0;         // p_paddr, the load address
  Bytes data;                        // its bytes in the file (p_filesz of them)
  std::uint64_t memorySize = 0;      // p_memsz; 0: data's size
  std::uint64_t fileOffset = 0;      // p_offset; 0: after what comes before it
  std::uint64_t virtualAddress = 0;  // p_vaddr; 0: the load address
};
struct ElfLayout {
  bool wide = false;           // ELFCLASS64 rather than ELFCLASS32
  bool bigEndian = false;      // ELFDATA2MSB rather than ELFDATA2LSB
  std::uint16_t machine = 40;  // EM_ARM
  std::vector<ElfSegmentLayout> segments;
};
Bytes ElfFile(const ElfLayout& layout);

}  // namespace krm::test
