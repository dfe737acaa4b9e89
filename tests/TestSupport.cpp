#include "tests/TestSupport.h"

#include "driver/Container.h"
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
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>

namespace krm::test {

namespace fs = std::filesystem;

#ifdef _WIN32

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
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

#endif

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

static_assert(std::is_same_v<Bytes, ByteBuffer>);

Bytes AsBytes(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteFile(path, AsBytes(text));
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // In one read: the round trip reads thousands of containers.
  Bytes bytes(static_cast<std::size_t>(fs::file_size(path)));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return bytes;
}

std::vector<std::string> ListDir(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

#ifdef _WIN32

namespace {

// One argument as the C runtime's command-line splitting gives it back:
// quoted when it holds blanks or quotes, backslashes doubled before a quote.
std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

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
  std::wstring wideLine(commandLine.size() + 1, L'\0');
  wideLine.resize(static_cast<std::size_t>(MultiByteToWideChar(
      CP_ACP, 0, commandLine.c_str(), -1, wideLine.data(), static_cast<int>(wideLine.size()))));
  const std::wstring exePath = exe.wstring();
  const std::wstring dir = cwd.wstring();
  const BOOL started = CreateProcessW(exePath.c_str(), wideLine.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, dir.c_str(), &startup, &process);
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
  if (feeder.joinable()) feeder.join();
  CloseHandle(outRead);
  CloseHandle(errRead);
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
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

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
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      close(full);
    }
    if (output == StandardOutput::kClosed) close(1);
    close(out[0]);
    close(err[0]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<std::string> owned;
    owned.push_back(exe.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // The input goes in beside the draining, then its end closes the pipe. A
  // child that stops reading early fails the writes (EPIPE, not a signal).
  std::thread feeder;
  if (input != nullptr) {
    close(in[0]);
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

// The reference encoder and decoder are oracles of the fuzz targets, not what
// the fuzzer explores: they give it no coverage feedback.
#if defined(__clang__)
#define KRM_ORACLE __attribute__((no_sanitize("coverage")))
#else
#define KRM_ORACLE
#endif

namespace {

// The code of each nibble value 0..F, first bit first.
constexpr std::array<std::string_view, 16> kCodes = {
    "1",    "010",     "0010",     "00001000", "0000110", "00001011", "00000101", "00011",
    "0011", "0000111", "00001010", "00001001", "00010",   "00000111", "00000110", "011"};

// The same codes as a binary tree, grown from their written-out bits: from
// the root, each bit leads to a child; a code's last bit leads to a leaf that
// holds its nibble.
struct CodeTree {
  struct Node {
    std::array<int, 2> child = {-1, -1};
    int nibble = -1;
  };
  std::vector<Node> nodes = std::vector<Node>(1);

  CodeTree() {
    for (std::size_t n = 0; n < kCodes.size(); ++n) {
      std::size_t node = 0;
      for (const char bit : kCodes[n]) {
        const std::size_t way = bit == '1' ? 1 : 0;
        if (nodes[node].child[way] < 0) {
          nodes[node].child[way] = static_cast<int>(nodes.size());
          nodes.emplace_back();
        }
        node = static_cast<std::size_t>(nodes[node].child[way]);
      }
      nodes[node].nibble = static_cast<int>(n);
    }
  }
};

}  // namespace

KRM_ORACLE Bytes ReferenceEncode(const Bytes& bytes) {
  // Each character of each code sets or leaves the next bit, first bit at the
  // top of its byte; the fill bits stay 0.
  std::size_t bits = 0;
  for (const std::uint8_t byte : bytes) {
    bits += kCodes[byte >> 4].size() + kCodes[byte & 0x0F].size();
  }
  Bytes stream((bits + 7) / 8);
  std::uint8_t* out = stream.data();
  std::size_t bit = 0;
  for (const std::uint8_t byte : bytes) {
    for (const int nibble : {byte >> 4, byte & 0x0F}) {
      for (const char c : kCodes[static_cast<std::size_t>(nibble)]) {
        if (c == '1') out[bit / 8] = static_cast<std::uint8_t>(out[bit / 8] | 0x80 >> bit % 8);
        ++bit;
      }
    }
  }
  return stream;
}

KRM_ORACLE ReferenceResult ReferenceDecode(const Bytes& stream, std::size_t count,
                                           StreamPlace place) {
  const std::size_t bits = stream.size() * 8;
  const auto bitAt = [&stream](std::size_t i) {
    return ((stream[i / 8] >> (7 - i % 8)) & 1) != 0 ? '1' : '0';
  };
  ReferenceResult r;
  const auto fail = [&r, &place](krmr_fault_kind kind, std::size_t at) {
    r.fault.kind = kind;
    r.fault.offset = static_cast<std::uint32_t>(place.offset + at / 8);
    r.fault.bit = static_cast<unsigned>(at % 8);
    r.fault.image_offset = static_cast<std::uint32_t>(place.image + r.bytes.size());
    return r;
  };
  static const CodeTree tree;
  std::size_t at = 0;
  int high = -1;
  while (r.bytes.size() < count) {
    // Down the tree, one stream bit at a time from at, to a code's leaf; or
    // off it, or out of bits, where no code starts.
    int node = 0;
    std::size_t next = at;
    while (node >= 0 && tree.nodes[static_cast<std::size_t>(node)].nibble < 0 && next < bits) {
      node = tree.nodes[static_cast<std::size_t>(node)].child[bitAt(next++) == '1' ? 1 : 0];
    }
    const int nibble = node < 0 ? -1 : tree.nodes[static_cast<std::size_t>(node)].nibble;
    if (nibble < 0) {
      if (bits - at >= 8) {
        for (std::size_t i = 0; i < 8; ++i) {
          r.fault.found = static_cast<std::uint8_t>(r.fault.found << 1 | (bitAt(at + i) - '0'));
        }
        return fail(KRMR_FAULT_DEAD_PATTERN, at);
      }
      // Fewer than 8 bits, which start no code: zeros could be fill bits, and
      // the stream stops before the count; a 1 begins a code cut off.
      for (std::size_t i = at; i < bits; ++i) {
        if (bitAt(i) == '1') return fail(KRMR_FAULT_END_INSIDE_CODE, at);
      }
      return fail(KRMR_FAULT_END_BEFORE_IMAGE, at);
    }
    at = next;
    if (high < 0) {
      high = nibble;
    } else {
      r.bytes.push_back(static_cast<std::uint8_t>(high << 4 | nibble));
      high = -1;
    }
  }
  // The rest of the last code's byte: fill bits of 0; then nothing.
  const std::size_t end = (at + 7) / 8 * 8;
  for (std::size_t i = at; i < end; ++i) {
    if (bitAt(i) == '1') return fail(KRMR_FAULT_FILL_BIT, i);
  }
  if (bits > end) return fail(KRMR_FAULT_LEFT_OVER, end);
  return r;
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

Bytes ReferenceContainer(const Bytes& image) {
  const ContainerHeader header = MakeContainerHeader();
  Bytes container(header.begin(), header.end());
  const Bytes stream = ReferenceEncode(image);
  container.insert(container.end(), stream.begin(), stream.end());
  return container;
}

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

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

void Feed(TVLCCCompress& encoder, const Bytes& bytes) {
  for (const std::uint8_t b : bytes) encoder.AddByte(b);
}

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
  return std::move(memory.bytes);
}

Bytes Encode(const Bytes& in) {
  TVLCCCompress c;
  Feed(c, in);
  c.Compress();
  return Written(c);
}

Bytes FromBits(const std::string& text) {
  Bytes out;
  int n = 0;
  for (const char c : text) {
    if (c == ' ') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<std::uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

std::string_view KindName(ImageKind kind) {
  switch (kind) {
    case ImageKind::kErased:
      return "erased";
    case ImageKind::kZeros:
      return "zeros";
    case ImageKind::kLongest:
      return "longest";
    case ImageKind::kRandom:
      return "random";
    case ImageKind::kFirmware:
      return "firmware";
    case ImageKind::kNearlyErased:
      return "nearly-erased";
    case ImageKind::kSparse:
      return "sparse";
    case ImageKind::kSourceEnds:
      return "source-ends";
    case ImageKind::kRuns:
      break;
  }
  return "runs";
}

namespace {

// The draws of one image.
class ImageDraws {
 public:
  explicit ImageDraws(std::uint32_t seed) : rng_(seed) {}
  std::size_t Below(std::size_t n) { return rng_() % n; }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(rng_()); }
  // A byte as they come in machine code: 0x00 a quarter of the time, 0xFF an
  // eighth, a value below 16 a quarter, any value the rest.
  std::uint8_t CodeByte() {
    const auto r = static_cast<std::uint32_t>(rng_());
    switch (r % 8) {
      case 0:
      case 1:
        return 0x00;
      case 2:
        return 0xFF;
      case 3:
      case 4:
        return static_cast<std::uint8_t>((r >> 8) & 0x0F);
      default:
        return static_cast<std::uint8_t>(r >> 8);
    }
  }
  // code code-like bytes from bank, then tables bytes of tables: every
  // fourth byte 0x00.
  void Firmware(std::uint8_t* bank, std::size_t code, std::size_t tables) {
    for (std::size_t i = 0; i < code; ++i) bank[i] = CodeByte();
    for (std::size_t i = code; i < code + tables; ++i) {
      bank[i] = (i % 4 == 3) ? 0x00 : static_cast<std::uint8_t>(rng_() >> 24);
    }
  }

 private:
  std::mt19937 rng_;
};

}  // namespace

Bytes MakeImage(ImageKind kind, std::uint32_t seed) {
  Bytes image(kImageSize, kErased);
  ImageDraws draw(seed);
  switch (kind) {
    case ImageKind::kErased:
      break;
    case ImageKind::kZeros:
      std::fill(image.begin(), image.end(), 0x00);
      break;
    case ImageKind::kLongest:
      std::fill(image.begin(), image.end(), 0x33);
      break;
    case ImageKind::kRandom:
      for (auto& b : image) b = draw.Byte();
      break;
    case ImageKind::kFirmware:
      draw.Firmware(image.data(), 40 * 1024, 8 * 1024);
      draw.Firmware(image.data() + kBank1Offset, 24 * 1024, 8 * 1024);
      break;
    case ImageKind::kNearlyErased:
      for (std::size_t n = draw.Below(4); n > 0; --n) image[draw.Below(kImageSize)] = draw.Byte();
      break;
    case ImageKind::kSparse:
      for (std::size_t n = 1 + draw.Below(8); n > 0; --n) {
        const std::size_t at = draw.Below(kImageSize);
        const std::size_t length = std::min<std::size_t>(1 + draw.Below(3000), kImageSize - at);
        for (std::size_t i = 0; i < length; ++i) image[at + i] = draw.CodeByte();
      }
      break;
    case ImageKind::kSourceEnds:
      image[kSignatureOffset - 1] = draw.Byte();
      image[kBank1Offset + kBankSize - 2] = draw.Byte();
      image[draw.Below(kSignatureOffset)] = 0x00;
      break;
    case ImageKind::kRuns:
      for (std::size_t at = 0; at < kImageSize;) {
        const std::size_t length = std::min<std::size_t>(1 + draw.Below(20000), kImageSize - at);
        const std::uint8_t value = draw.Below(3) == 0 ? 0x00 : draw.Byte();
        std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), length, value);
        at += length;
      }
      break;
  }
  StampSignature(image.data());
  return image;
}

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
  std::snprintf(field, sizeof field, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + field;
}

std::string HexLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const auto& l : lines) text += l + end;
  return text;
}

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

Bytes ElfFile(const ElfSpec& spec) {
  const bool w = spec.wide;
  const bool be = spec.bigEndian;
  const std::size_t word = w ? 8 : 4;
  const std::size_t headerSize = w ? 64 : 52;
  const std::size_t entrySize = w ? 56 : 32;
  Bytes out = {0x7F,
               'E',
               'L',
               'F',
               static_cast<std::uint8_t>(w ? 2 : 1),
               static_cast<std::uint8_t>(be ? 2 : 1),
               1,
               0};
  out.resize(16, 0);
  Put(out, 2, 2, be);                                          // e_type: ET_EXEC
  Put(out, spec.machine, 2, be);                               // e_machine
  Put(out, 1, 4, be);                                          // e_version
  Put(out, 0, word, be);                                       // e_entry
  Put(out, spec.segments.empty() ? 0 : headerSize, word, be);  // e_phoff
  Put(out, 0, word, be);                                       // e_shoff: no sections
  Put(out, 0, 4, be);                                          // e_flags
  Put(out, headerSize, 2, be);                                 // e_ehsize
  Put(out, entrySize, 2, be);                                  // e_phentsize
  Put(out, spec.segments.size(), 2, be);                       // e_phnum
  Put(out, 0, 2, be);                                          // e_shentsize
  Put(out, 0, 2, be);                                          // e_shnum
  Put(out, 0, 2, be);                                          // e_shstrndx
  // Each segment's bytes after the headers, at its offset or the next free one.
  std::uint64_t next = headerSize + entrySize * spec.segments.size();
  std::vector<std::uint64_t> offsets;
  for (const ElfSegmentSpec& s : spec.segments) {
    offsets.push_back(s.fileOffset != 0 ? s.fileOffset : next);
    next = std::max<std::uint64_t>(next, offsets.back() + s.data.size());
  }
  for (std::size_t i = 0; i < spec.segments.size(); ++i) {
    const ElfSegmentSpec& s = spec.segments[i];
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
  for (std::size_t i = 0; i < spec.segments.size(); ++i) {
    const Bytes& d = spec.segments[i].data;
    std::copy(d.begin(), d.end(), out.begin() + static_cast<std::ptrdiff_t>(offsets[i]));
  }
  return out;
}

}  // namespace krm::test
