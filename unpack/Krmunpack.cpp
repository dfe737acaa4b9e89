#include "unpack/Krmunpack.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "platform/platform.h"
#include "unpack/Banks.h"
#include "unpack/ContainerReader.h"
#include "unpack/UnpackMessages.h"

namespace krm {

namespace {

namespace umsg = unpackmsg;

enum class Mode { kExtract, kInfo, kVerify };

struct Options {
  Mode mode = Mode::kExtract;
  bool modeGiven = false;
  bool hex = false;
  std::size_t recordSize = 16;
  bool force = false;
  std::string container;
  std::string extractOnly;  // the first extraction option seen, for a misuse
};

// Parses the command line; on a mistake returns the message to show.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error,
                  bool& helpOrVersion, std::string& text) {
  bool endOfOptions = false;
  bool haveContainer = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!endOfOptions && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        endOfOptions = true;
      } else if (a == "--help" || a == "-h") {
        helpOrVersion = true;
        text = umsg::Help();
        return true;
      } else if (a == "--version") {
        helpOrVersion = true;
        text = umsg::Version();
        return true;
      } else if (a == "--info" || a == "--verify") {
        const Mode mode = a == "--info" ? Mode::kInfo : Mode::kVerify;
        if (o.modeGiven && o.mode != mode) {
          error = umsg::ConflictingModes();
          return false;
        }
        o.mode = mode;
        o.modeGiven = true;
      } else if (a == "--force") {
        o.force = true;
        if (o.extractOnly.empty()) o.extractOnly = a;
      } else if (a == "--hex" || a.rfind("--hex=", 0) == 0) {
        o.hex = true;
        if (a != "--hex") {
          const std::string value = a.substr(6);
          if (value != "16" && value != "32") {
            error = umsg::BadRecordSize(value);
            return false;
          }
          o.recordSize = value == "16" ? 16 : 32;
        }
        if (o.extractOnly.empty()) o.extractOnly = a;
      } else {
        error = umsg::UnknownOption(a);
        return false;
      }
      continue;
    }
    if (haveContainer) {
      error = umsg::TooManyContainers(a);
      return false;
    }
    o.container = a;
    haveContainer = true;
  }
  if (!haveContainer) {
    error = umsg::NoContainer();
    return false;
  }
  if (o.mode != Mode::kExtract && !o.extractOnly.empty()) {
    error = umsg::ExtractOnlyOption(o.extractOnly);
    return false;
  }
  return true;
}

bool PathTaken(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  // Anything but a clear "not there" counts as taken: never guess over a file.
  return !(ec ? ec == std::errc::no_such_file_or_directory
              : status.type() == std::filesystem::file_type::not_found);
}

// Gives an existing file at name a second name, kept, by a hard link, so that
// it can be put back after name has been replaced. kept stays empty when
// nothing is at name, or a directory, which no file can replace.
bool KeepOld(const std::string& name, std::string& kept, std::string& reason) {
  kept.clear();
  std::error_code ec;
  if (!PathTaken(name) ||
      std::filesystem::is_directory(std::filesystem::symlink_status(name, ec))) {
    return true;
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = name + ".krmold" + std::to_string(attempt);
    std::filesystem::create_hard_link(name, candidate, ec);
    if (!ec) {
      kept = std::move(candidate);
      return true;
    }
    if (ec != std::errc::file_exists) {
      reason = "cannot keep the old file: " + ec.message();
      return false;
    }
  }
  reason = "cannot keep the old file: no free name beside it";
  return false;
}

// Undoes the replacement of name: the kept file goes back in place, or, when
// there was none, the new file is removed.
void PutBack(const std::string& name, const std::string& kept) {
  std::error_code ec;
  if (kept.empty()) {
    std::filesystem::remove(name, ec);
  } else {
    std::filesystem::rename(kept, name, ec);
  }
}

void DropKept(std::string& kept) {
  std::error_code ec;
  if (!kept.empty()) std::filesystem::remove(kept, ec);
  kept.clear();
}

int Extract(const Options& o, const ContainerContents& c, Console& out, Console& err) {
  struct Output {
    std::string name;
    std::string bytes;
    std::size_t length = 0;
    platform::OutputFile file;
    std::string kept;  // a second name for the file that this one replaces
  };
  Output files[2];
  for (int bank = 0; bank < 2; ++bank) {
    Output& f = files[bank];
    f.name = BankFileName(o.container, bank, o.hex);
    if (!o.force && PathTaken(f.name)) {
      err.Print(umsg::Exists(f.name));
      return umsg::kExitUsage;
    }
    const std::uint8_t* data = c.image.data() + (bank == 0 ? 0 : kBank1Offset);
    f.length = SourceLength(data, SourceLimit(bank));
    f.bytes = BankFile(c.image.data(), bank, o.hex ? o.recordSize : 0);
  }
  // Both files are complete beside their targets before either is put in place.
  for (Output& f : files) {
    if (!f.file.Create(f.name) || !f.file.Write(f.bytes.data(), f.bytes.size())) {
      err.Print(umsg::CannotWrite(f.name, f.file.Reason()));
      return umsg::kExitUsage;
    }
  }
  // The two files are a pair: should the second fail to go in place, the
  // first is taken back out, and a file that it replaced is put back, so that
  // a failure never leaves a new bank file beside an old one.
  std::string reason;
  for (Output& f : files) {
    if (!KeepOld(f.name, f.kept, reason)) {
      for (Output& g : files) DropKept(g.kept);
      err.Print(umsg::CannotWrite(f.name, reason));
      return umsg::kExitUsage;
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    if (!files[i].file.Commit()) {
      for (std::size_t j = 0; j < i; ++j) PutBack(files[j].name, files[j].kept);
      for (Output& g : files) DropKept(g.kept);
      err.Print(umsg::CannotWrite(files[i].name, files[i].file.Reason()));
      return umsg::kExitUsage;
    }
  }
  for (Output& f : files) DropKept(f.kept);
  for (int bank = 0; bank < 2; ++bank)
    out.Print(umsg::Wrote(files[bank].name, bank, files[bank].length));
  const std::uint8_t last = c.image[kBank1Offset + kBankBytes - 1];
  if (last != kErased) err.Print(umsg::LastByteWarning(o.container, last));
  return umsg::kExitOk;
}

}  // namespace

std::string BankFileName(const std::string& containerPath, int bank, bool hex) {
  const std::string extension = platform::ExtractExtension(containerPath);
  const std::string base = containerPath.substr(0, containerPath.size() - extension.size());
  if (hex) return base + (bank == 0 ? ".h00" : ".h01");
  return base + (bank == 0 ? ".bank0.bin" : ".bank1.bin");
}

int RunKrmunpack(const std::vector<std::string>& args, Console& out, Console& err) {
  Options o;
  std::string error;
  bool helpOrVersion = false;
  std::string text;
  if (!ParseOptions(args, o, error, helpOrVersion, text)) {
    err.Print(error);
    return umsg::kExitUsage;
  }
  if (helpOrVersion) {
    out.Print(text);
    return umsg::kExitOk;
  }
  try {
    std::vector<std::uint8_t> bytes;
    std::size_t fileSize = 0;
    std::string reason;
    if (!LoadContainerFile(o.container, bytes, fileSize, reason)) {
      err.Print(umsg::CannotRead(o.container, reason));
      return umsg::kExitUsage;
    }
    const ContainerContents c = ReadContainer(bytes.data(), bytes.size(), fileSize);
    if (o.mode == Mode::kInfo) out.Print(umsg::Info(o.container, c));
    if (!c.Valid()) {
      err.Print(umsg::Invalid(o.container, c));
      return umsg::kExitInvalid;
    }
    if (o.mode == Mode::kVerify) out.Print(umsg::Verified(o.container));
    if (o.mode != Mode::kExtract) return umsg::kExitOk;
    return Extract(o, c, out, err);
  } catch (const std::bad_alloc&) {
    err.Print(umsg::CannotRead(o.container, "out of memory"));
    return umsg::kExitUsage;
  }
}

}  // namespace krm
