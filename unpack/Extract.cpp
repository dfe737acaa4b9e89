#include "unpack/Extract.h"

#include "platform/platform.h"
#include "unpack/Banks.h"
#include "unpack/UnpackMessages.h"

namespace krm {

std::string BankFileName(const std::string& containerPath, int bank, BankFormat format) {
  const std::string extension = platform::ExtractExtension(containerPath);
  const std::string base = containerPath.substr(0, containerPath.size() - extension.size());
  if (format != BankFormat::kRaw) return base + (bank == 0 ? ".h00" : ".h01");
  return base + (bank == 0 ? ".bank0.bin" : ".bank1.bin");
}

namespace {

// What a group of bank files left where it should not be, one line each.
void ReportStrays(const platform::FileGroup& group, const std::string (&names)[2], Console& err) {
  using Kind = platform::FileGroup::Stray::Kind;
  for (const platform::FileGroup::Stray& s : group.Strays()) {
    const std::string& name = names[s.file];
    switch (s.kind) {
      case Kind::kOldSetAside:
        err.Print(unpackmsg::OldNotPutBack(name, s.reason, s.path));
        break;
      case Kind::kNewLeftBehind:
        err.Print(unpackmsg::NewNotTakenOut(name, s.reason));
        break;
      case Kind::kOldNotRemoved:
        err.Print(unpackmsg::OldNotRemoved(name, s.reason, s.path));
        break;
    }
  }
}

}  // namespace

int Extract(const Options& o, const ContainerContents& c, Console& out, Console& err) {
  std::string names[2];
  for (int bank = 0; bank < 2; ++bank) {
    names[bank] = BankFileName(o.container, bank, o.format);
    // Writing over the container being read would destroy it, whatever name
    // or link leads to it.
    if (platform::SameFile(names[bank], o.container)) {
      err.Print(unpackmsg::IsTheContainer(names[bank]));
      return unpackmsg::kExitUsage;
    }
  }
  for (const std::string& name : names) {
    if (!o.force && platform::NameTaken(name)) {
      err.Print(unpackmsg::Exists(name));
      return unpackmsg::kExitUsage;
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
    const std::string bytes = BankFile(c.image.data(), bank, o.format);
    platform::OutputFile& f = files[bank];
    if (!f.Create(names[bank]) || !f.Write(bytes.data(), bytes.size())) {
      err.Print(unpackmsg::CannotWrite(names[bank], f.Reason()));
      return unpackmsg::kExitUsage;
    }
  }
  platform::FileGroup group({&files[0], &files[1]});
  if (!group.Commit()) {
    err.Print(unpackmsg::CannotWrite(names[group.Failed()], group.Reason()));
    ReportStrays(group, names, err);
    return unpackmsg::kExitUsage;
  }
  for (int bank = 0; bank < 2; ++bank)
    out.Print(unpackmsg::Wrote(names[bank], bank, lengths[bank]));
  ReportStrays(group, names, err);
  return unpackmsg::kExitOk;
}

}  // namespace krm
