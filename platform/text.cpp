// Text and file-name services shared by every host.
#include "platform/platform.h"

namespace krm::platform {

namespace {

// The characters that end a directory name in the names the tools take apart.
// On Windows a forward slash is not one of them, although the file system
// takes it as one.
#ifdef _WIN32
constexpr std::string_view kSeparators = "\\:";
constexpr std::string_view kFileSystemSeparators = "\\/:";
#else
constexpr std::string_view kSeparators = "/";
constexpr std::string_view kFileSystemSeparators = "/";
#endif

std::string UpToLast(std::string_view path, std::string_view separators) {
  const std::size_t sep = path.find_last_of(separators);
  if (sep == std::string_view::npos) return std::string();
  return std::string(path.substr(0, sep + 1));
}

}  // namespace

std::string DirectoryPart(std::string_view path) {
  return UpToLast(path, kSeparators);
}

std::string FolderOf(std::string_view path) {
  return UpToLast(path, kFileSystemSeparators);
}

bool NamesAFolder(std::string_view path) {
#ifdef _WIN32
  constexpr std::string_view kFolderEnds = "\\/";
#else
  constexpr std::string_view kFolderEnds = "/";
#endif
  return !path.empty() && kFolderEnds.find(path.back()) != std::string_view::npos;
}

bool IsFullPath(std::string_view name) {
#ifdef _WIN32
  const auto drive = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (name.starts_with("\\\\")) return true;
  return name.size() >= 3 && drive(name[0]) && name[1] == ':' &&
         (name[2] == '\\' || name[2] == '/');
#else
  return name.starts_with('/');
#endif
}

std::string ExtractExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::string();
  if (path.find_first_of(kSeparators, dot) != std::string_view::npos) return std::string();
  return std::string(path.substr(dot));
}

std::string Grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace krm::platform
