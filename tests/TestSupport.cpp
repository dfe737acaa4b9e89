#include "tests/TestSupport.h"

#include "common/Container.h"
#include "vlc/Vlcunit.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>

namespace krm::test {

namespace fs = std::filesystem;

#ifdef _WIN32

// CreateDirectoryA fails on a name that exists, so success means the directory is new and belongs
// to this object. The counter moves on with each attempt, so a retry within the same tick still
// gets another name.
TempDir::TempDir() {
  static unsigned counter = 0;
  const fs::path base = fs::temp_directory_path();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const fs::path candidate =
        base / ("krmtest-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount()) + "-" + std::to_string(counter++));
    if (CreateDirectoryA(candidate.string().c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

#else

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "krmtest-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's and creates the directory in one step, so
  // pattern has to be a writable string and is the path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

#endif

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code keeps a failed removal from throwing out of a destructor,
  // which would end the test program; the directory then stays behind.
  fs::remove_all(path_, ec);
}

// Stops the build if the tests' byte vector and the program's own ever become different types; the
// helpers here pass one as the other.
static_assert(std::is_same_v<Bytes, ByteBuffer>);

Bytes AsBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, AsBytes(text));
}

std::vector<std::string> ListDir(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to let a test compare them
  // with a plain list.
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32

namespace {

// One argument as the C runtime's command-line splitting gives it back:
// quoted when it holds blanks or quotes, backslashes doubled before a quote.
std::string QuoteArgument(const std::string& arg) {
  // Backslashes alone need no quoting, since they are special only before a quote. An empty
  // argument must be quoted or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // The count held back is settled here: before a quote, one backslash becomes three, two for
    // itself and one to escape the quote; before any other character it stays one.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  // Trailing backslashes stand before the closing quote, so they are doubled too; otherwise the
  // last one would escape that quote and the next argument would run into this one.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

// Reads until the last write handle of the pipe is closed, when ReadFile fails. The :: picks the
// Windows call over this namespace's own ReadFile.
std::string Drain(HANDLE pipe) {
  std::string text;
  std::array<char, 4096> buffer{};
  DWORD n = 0;
  while (::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0) {
    text.append(buffer.data(), n);
  }
  return text;
}

}  // namespace

// Starts exe in cwd, feeds it input, or nothing when input is null, and returns its two outputs
// and exit code. A program that cannot be started throws here, while the POSIX version reports it
// as a status.
ProcessResult RunProcess(const fs::path& exe, const std::vector<std::string>& args,
                         const fs::path& cwd, StandardOutput output, const Bytes* input) {
  if (output == StandardOutput::kFull) throw std::runtime_error("Windows has no /dev/full");
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  HANDLE errRead = nullptr;
  HANDLE errWrite = nullptr;
  HANDLE inRead = nullptr;
  HANDLE inWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0) ||
      (input != nullptr && !CreatePipe(&inRead, &inWrite, &inherit, 0))) {
    throw std::runtime_error("CreatePipe failed");
  }
  // Only the child's ends are inherited.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  // A child that inherited the writing end of its own input would hold that pipe open itself and
  // wait for an end of input that cannot come.
  if (input != nullptr) SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nul = input != nullptr
                         ? inRead
                         : CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr);

  std::string commandLine = QuoteArgument(exe.string());
  for (const std::string& arg : args) {
    commandLine += ' ';
    commandLine += QuoteArgument(arg);
  }
  // The wide call: the narrow one refuses paths longer than MAX_PATH.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = output == StandardOutput::kClosed ? nullptr : outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  // A character takes at least as many narrow bytes as wide units, so the narrow length plus the
  // terminator is room enough. CreateProcessW may write into this buffer, hence a mutable string.
  std::wstring wideLine(commandLine.size() + 1, L'\0');
  wideLine.resize(static_cast<std::size_t>(MultiByteToWideChar(
      CP_ACP, 0, commandLine.c_str(), -1, wideLine.data(), static_cast<int>(wideLine.size()))));
  const std::wstring exePath = exe.wstring();
  const std::wstring dir = cwd.wstring();
  const BOOL started = CreateProcessW(exePath.c_str(), wideLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, dir.c_str(), &startup, &process);
  // The parent must let go of the writing ends before draining: while it holds them, Drain would
  // wait on even after the child has ended.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    if (input != nullptr) CloseHandle(inWrite);
    throw std::runtime_error("cannot start " + exe.string());
  }
  // The input goes in beside the draining, then its end closes the pipe (a
  // child that stops reading early fails the writes, which is fine).
  std::thread feeder;
  if (input != nullptr) {
    feeder = std::thread([inWrite, input] {
      for (std::size_t at = 0; at < input->size();) {
        DWORD wrote = 0;
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(input->size() - at, 65536));
        if (!::WriteFile(inWrite, input->data() + at, n, &wrote, nullptr)) break;
        at += wrote;
      }
      CloseHandle(inWrite);
    });
  }
  // Standard error is small in every test, so draining one pipe after the
  // other cannot block the child.
  ProcessResult result;
  result.out = Drain(outRead);
  result.err = Drain(errRead);
  // The thread reads the caller's input through a pointer, so it has to finish before this
  // function returns.
  if (feeder.joinable()) feeder.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
  // Waiting comes after draining. A child with more output than the pipe holds blocks until
  // someone reads, so waiting first could leave both sides stuck.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  result.status = GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

#else

namespace {

std::string Drain(int fd) {
  std::string text;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    // A signal that interrupts the read is no end of the output, so it is tried again; a result of
    // 0 means every writing end is closed.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

// Forks, connects descriptors 0 to 2 in the child and executes exe there. The child changes to cwd
// first, so a relative exe is looked up from cwd. A failure after the fork shows only as status
// 126 (no such cwd) or 127 (not executable).
ProcessResult RunProcess(const fs::path& exe, const std::vector<std::string>& args,
                         const fs::path& cwd, StandardOutput output, const Bytes* input) {
  int out[2];
  int err[2];
  int in[2] = {-1, -1};
  if (pipe(out) != 0 || pipe(err) != 0 || (input != nullptr && pipe(in) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (input != nullptr) {
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
    } else {
      const int devnull = open("/dev/null", O_RDONLY);
      dup2(devnull, 0);
    }
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (output == StandardOutput::kFull) {
      // Every write to /dev/full fails with "no space left", which lets a test see how a program
      // handles output it cannot write.
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      close(full);
    }
    if (output == StandardOutput::kClosed) close(1);
    close(out[0]);
    close(err[0]);
    // _exit leaves without flushing the stream buffers copied from the parent, whose text would
    // otherwise come out twice.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<std::string> owned;
    owned.push_back(exe.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once owned is complete: a later push_back could move the strings
    // and leave them dangling. execv needs the null at the end.
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // As long as the parent holds a writing end, Drain sees no end of output, so both are closed
  // before reading starts.
  close(out[1]);
  close(err[1]);
  // The input goes in beside the draining, then its end closes the pipe. A
  // child that stops reading early fails the writes (EPIPE, not a signal).
  std::thread feeder;
  if (input != nullptr) {
    close(in[0]);
    // Without this, writing to a child that has already gone would kill the whole test program.
    // The setting covers the process and stays after the call.
    signal(SIGPIPE, SIG_IGN);
    feeder = std::thread([fd = in[1], input] {
      for (std::size_t at = 0; at < input->size();) {
        const ssize_t n = write(fd, input->data() + at, input->size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(fd);
    });
  }
  // Standard error is small in every test, so draining one pipe after the
  // other cannot block the child.
  ProcessResult result;
  result.out = Drain(out[0]);
  result.err = Drain(err[0]);
  if (feeder.joinable()) feeder.join();
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit status and gives -1, which no normal exit can, since
  // those are 0 to 255.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

#endif

std::string TextModeBytes(const std::string& text) {
#ifdef _WIN32
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return text;
#endif
}

namespace {

// Adds one nibble's code to the pending bits, right-aligned in accumulator,
// and moves out the byte they complete: a code is at most 8 bits, so at most
// one.
void EmitCode(std::int32_t& accumulator, std::uint8_t nibble, std::int32_t& bitCount, Bytes& out) {
  std::uint8_t code = 0;
  std::int32_t length = 0;
  TVLCCCompress::LookupCode(nibble, code, length);
  bitCount += length;
  accumulator = (accumulator << length) | code;
  if (bitCount < 8) return;
  out.push_back(static_cast<std::uint8_t>(accumulator >> (bitCount - 8)));
  bitCount -= 8;
  accumulator &= (1 << bitCount) - 1;
}

}  // namespace

// Appends to out without clearing it. The codes come from the encoder's LookupCode, not from
// kCodes, so this checks how the encoder joins codes and not the codes themselves.
void CompressLiteral(const std::uint8_t* in, std::size_t n, Bytes& out) {
  std::int32_t accumulator = 0;
  std::int32_t bitCount = 0;
  for (const std::uint8_t* end = in + n; in != end; ++in) {
    EmitCode(accumulator, static_cast<std::uint8_t>(*in >> 4), bitCount, out);
    EmitCode(accumulator, static_cast<std::uint8_t>(*in & 0x0F), bitCount, out);
  }
  // The last 1 to 7 bits at the top of one more byte, zeros below.
  if (bitCount != 0)
    out.push_back(static_cast<std::uint8_t>((accumulator & 0xFF) << (8 - bitCount)));
}

// Each source is cut at kMaxLoad, and what it does not reach stays 0xFF. The signature is stamped
// last, so source data cannot overwrite it.
Bytes PackedImage(const Bytes& source1, const Bytes& source2) {
  Bytes image(kImageSize, 0xFF);
  std::copy_n(source1.begin(), std::min(source1.size(), kMaxLoad), image.begin());
  std::copy_n(source2.begin(), std::min(source2.size(), kMaxLoad),
              image.begin() + static_cast<std::ptrdiff_t>(kBank1Offset));
  StampSignature(image.data());
  return image;
}

Bytes PackedContainer(const Bytes& source1, const Bytes& source2) {
  return ReferenceContainer(PackedImage(source1, source2));
}

const Bytes& EmptyContainer() {
  static const Bytes c = PackedContainer({});
  return c;
}

void Feed(TVLCCCompress& encoder, const Bytes& bytes) {
  for (const std::uint8_t b : bytes) encoder.AddByte(b);
}

// Collects what WriteTo hands over, in however many pieces, by appending each to the last.
Bytes Written(const TVLCCCompress& encoder) {
  struct Memory {
    Bytes bytes;
    bool Write(const void* data, std::size_t n) {
      const auto* p = static_cast<const std::uint8_t*>(data);
      bytes.insert(bytes.end(), p, p + n);
      return true;
    }
  } memory;
  encoder.WriteTo(memory);
  // A member of a local variable is not moved on return by itself; without std::move the whole
  // stream would be copied.
  return std::move(memory.bytes);
}

// The real encoder from start to end: all bytes are added, then Compress runs, and only then is
// the stream taken out.
Bytes Encode(const Bytes& in) {
  TVLCCCompress c;
  Feed(c, in);
  c.Compress();
  return Written(c);
}

// address must fit 4 hex digits and data hold at most 255 bytes, or the fields grow wider than the
// format allows.
std::string HexRecord(unsigned address, unsigned type, const Bytes& data) {
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  char field[16];
  std::string line = ":";
  std::snprintf(field, sizeof field, "%02X%04X%02X", static_cast<unsigned>(data.size()), address,
                type);
  line += field;
  for (const std::uint8_t b : data) {
    std::snprintf(field, sizeof field, "%02X", b);
    line += field;
    sum += b;
  }
  // The checksum brings the sum of all bytes to 0 modulo 256. Two zero bytes of type 4 at address
  // 0 sum to 6, giving FA. The outer mask turns 0x100, from a sum of 0, into 00.
  std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + field;
}

std::string HexLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const auto& l : lines) text += l + end;
  return text;
}

// Writes 16-byte data records from address 0, a shorter last one if needed, and the end record.
// There are no extended address records, so bytes may hold at most 65,536.
std::string IntelHex(const Bytes& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    const auto n = static_cast<std::ptrdiff_t>(std::min<std::size_t>(16, bytes.size() - at));
    lines.push_back(HexRecord(static_cast<unsigned>(at), 0, Bytes(from, from + n)));
  }
  lines.push_back(HexRecord(0, 1, {}));
  return HexLines(lines);
}

std::string SRecord(char type, std::uint32_t address, const Bytes& data) {
  static constexpr unsigned kAddressBytes[] = {2, 2, 3, 4, 2, 2, 3, 4, 3, 2};
  const unsigned addressBytes = kAddressBytes[type - '0'];
  Bytes bytes;
  bytes.push_back(static_cast<std::uint8_t>(addressBytes + data.size() + 1));
  for (unsigned i = addressBytes; i-- > 0;)
    bytes.push_back(static_cast<std::uint8_t>(address >> (8 * i)));
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  bytes.push_back(static_cast<std::uint8_t>(~sum & 0xFF));
  std::string line = "S";
  line += type;
  char field[4];
  for (const std::uint8_t b : bytes) {
    std::snprintf(field, sizeof field, "%02X", b);
    line += field;
  }
  return line;
}

namespace {

// Appends value in n bytes in the byte order asked for.
void Put(Bytes& out, std::uint64_t value, std::size_t n, bool bigEndian) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t shift = 8 * (bigEndian ? n - 1 - i : i);
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

}  // namespace

Bytes ElfFile(const ElfLayout& layout) {
  const bool w = layout.wide;
  const bool be = layout.bigEndian;
  const std::size_t word = w ? 8 : 4;
  const std::size_t headerSize = w ? 64 : 52;
  const std::size_t entrySize = w ? 56 : 32;
  // e_ident: the magic, the class, the byte order, the version, zeros. Made
  // at its full 16 bytes at once: growing an 8-byte vector to 16 made gcc 12
  // at -O3 warn of a copy out of bounds that is not there (-Warray-bounds).
  Bytes out(16, 0);
  const std::uint8_t ident[] = {0x7F,
                                'E',
                                'L',
                                'F',
                                static_cast<std::uint8_t>(w ? 2 : 1),
                                static_cast<std::uint8_t>(be ? 2 : 1),
                                1};
  std::copy(std::begin(ident), std::end(ident), out.begin());
  Put(out, 2, 2, be);                                            // e_type: ET_EXEC
  Put(out, layout.machine, 2, be);                               // e_machine
  Put(out, 1, 4, be);                                            // e_version
  Put(out, 0, word, be);                                         // e_entry
  Put(out, layout.segments.empty() ? 0 : headerSize, word, be);  // e_phoff
  Put(out, 0, word, be);                                         // e_shoff: no sections
  Put(out, 0, 4, be);                                            // e_flags
  Put(out, headerSize, 2, be);                                   // e_ehsize
  Put(out, entrySize, 2, be);                                    // e_phentsize
  Put(out, layout.segments.size(), 2, be);                       // e_phnum
  Put(out, 0, 2, be);                                            // e_shentsize
  Put(out, 0, 2, be);                                            // e_shnum
  Put(out, 0, 2, be);                                            // e_shstrndx
  // Each segment's bytes after the headers, at its offset or the next free one.
  std::uint64_t next = headerSize + entrySize * layout.segments.size();
  std::vector<std::uint64_t> offsets;
  for (const ElfSegmentLayout& s : layout.segments) {
    offsets.push_back(s.fileOffset != 0 ? s.fileOffset : next);
    next = std::max<std::uint64_t>(next, offsets.back() + s.data.size());
  }
  for (std::size_t i = 0; i < layout.segments.size(); ++i) {
    const ElfSegmentLayout& s = layout.segments[i];
    const std::uint64_t memory = s.memorySize != 0 ? s.memorySize : s.data.size();
    const std::uint64_t vaddr = s.virtualAddress != 0 ? s.virtualAddress : s.address;
    Put(out, s.type, 4, be);
    if (w) {
      Put(out, 5, 4, be);  // p_flags: read, execute
      Put(out, offsets[i], 8, be);
      Put(out, vaddr, 8, be);
      Put(out, s.address, 8, be);
      Put(out, s.data.size(), 8, be);
      Put(out, memory, 8, be);
      Put(out, 4, 8, be);  // p_align
    } else {
      Put(out, offsets[i], 4, be);
      Put(out, vaddr, 4, be);
      Put(out, s.address, 4, be);
      Put(out, s.data.size(), 4, be);
      Put(out, memory, 4, be);
      Put(out, 5, 4, be);
      Put(out, 4, 4, be);
    }
  }
  out.resize(static_cast<std::size_t>(next), 0);
  for (std::size_t i = 0; i < layout.segments.size(); ++i) {
    const Bytes& d = layout.segments[i].data;
    std::copy(d.begin(), d.end(), out.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
  }
  return out;
}

}  // namespace krm::test
