#include "unpack/Krmunpack.h"

#include <new>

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

// What a group of bank files left where it should not be, one line each.
void ReportStrays(const platform::FileGroup& group, const std::string (&names)[2], Console& err) {
  using Kind = platform::FileGroup::Stray::Kind;
  for (const platform::FileGroup::Stray& s : group.Strays()) {
    const std::string& name = names[s.file];
    switch (s.kind) {
      case Kind::kOldSetAside:
        err.Print(umsg::OldNotPutBack(name, s.reason, s.path));
        break;
      case Kind::kNewLeftBehind:
        err.Print(umsg::NewNotTakenOut(name, s.reason));
        break;
      case Kind::kOldNotRemoved:
        err.Print(umsg::OldNotRemoved(name, s.reason, s.path));
        break;
    }
  }
}

int Extract(const Options& o, const ContainerContents& c, Console& out, Console& err) {
  std::string names[2];
  for (int bank = 0; bank < 2; ++bank) {
    names[bank] = BankFileName(o.container, bank, o.hex);
    // Writing over the container being read would destroy it, whatever name
    // or link leads to it.
    if (platform::SameFile(names[bank], o.container)) {
      err.Print(umsg::IsTheContainer(names[bank]));
      return umsg::kExitUsage;
    }
  }
  for (const std::string& name : names) {
    if (!o.force && platform::NameTaken(name)) {
      err.Print(umsg::Exists(name));
      return umsg::kExitUsage;
    }
  }
  // Both files are complete beside their targets before either goes in
  // place, and then they go in place as a pair: never a new bank file beside
  // an old one.
  platform::OutputFile files[2];
  std::size_t lengths[2] = {};
  for (int bank = 0; bank < 2; ++bank) {
    const std::uint8_t* data = c.image.data() + (bank == 0 ? 0 : kBank1Offset);
    lengths[bank] = SourceLength(data, SourceLimit(bank));
    const std::string bytes = BankFile(c.image.data(), bank, o.hex ? o.recordSize : 0);
    platform::OutputFile& f = files[bank];
    if (!f.Create(names[bank]) || !f.Write(bytes.data(), bytes.size())) {
      err.Print(umsg::CannotWrite(names[bank], f.Reason()));
      return umsg::kExitUsage;
    }
  }
  platform::FileGroup group({&files[0], &files[1]});
  if (!group.Commit()) {
    err.Print(umsg::CannotWrite(names[group.Failed()], group.Reason()));
    ReportStrays(group, names, err);
    return umsg::kExitUsage;
  }
  for (int bank = 0; bank < 2; ++bank) out.Print(umsg::Wrote(names[bank], bank, lengths[bank]));
  ReportStrays(group, names, err);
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
