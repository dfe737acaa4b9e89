#include "unpack/Extract.h"

#include <span>

namespace krm {

std::string BankFileName(const std::string& containerPath, const std::string& outputDir, int bank,
                         BankFormat format) {
  std::string base(kStandardInputBase);
  if (containerPath != kStandardInput) {
    const std::string extension = platform::ExtractExtension(containerPath);
    base = containerPath.substr(0, containerPath.size() - extension.size());
    if (!outputDir.empty()) base.erase(0, platform::FolderOf(base).size());
  }
  if (!outputDir.empty()) {
    // "out" or "out/": the folder, then the name.
    const bool separated = platform::FolderOf(outputDir).size() == outputDir.size();
    base = outputDir + (separated ? "" : "/") + base;
  }
  if (format == BankFormat::kSRecord16 || format == BankFormat::kSRecord32) {
    return base + (bank == 0 ? ".bank0.srec" : ".bank1.srec");
  }
  if (format != BankFormat::kRaw) return base + (bank == 0 ? ".h00" : ".h01");
  return base + (bank == 0 ? ".bank0.bin" : ".bank1.bin");
}

ExtractResult Extract(const std::string& containerPath, const std::string& outputDir,
                      BankFormat format, bool force, std::uint32_t base) {
  ExtractResult r;
  r.container = CheckContainer(containerPath);
  if (!r.container.Valid()) return r;
  using Kind = WriteRefusal::Kind;
  const auto refuse = [&r](Kind kind, int bank, std::string reason = "") {
    r.refusal = WriteRefusal{.kind = kind, .reason = std::move(reason)};
    r.refusedBank = bank;
  };
  // Writing over the container being read would destroy it, whatever name
  // or link leads to it; standard input too, when it is a file, which was
  // read whole but is still the user's.
  platform::SameFileTest container = ContainerFileTest(containerPath);
  for (int bank = 0; bank < 2; ++bank) {
    r.names[bank] = BankFileName(containerPath, outputDir, bank, format);
    if (container.Matches(r.names[bank])) {
      refuse(Kind::kIsTheContainer, bank);
      return r;
    }
  }
  for (int bank = 0; bank < 2; ++bank) {
    if (!force && platform::NameTaken(r.names[bank])) {
      refuse(Kind::kExists, bank);
      return r;
    }
  }
  // Both files are complete beside their targets before either goes in
  // place, and then they go in place as a pair: never a new bank file beside
  // an old one.
  const std::vector<std::uint8_t>& image = r.container.contents.image;
  platform::OutputFile files[2];
  for (int bank = 0; bank < 2; ++bank) {
    const std::span<const std::uint8_t> raw = RawBankFile(image.data(), bank);
    r.lengths[bank] = raw.size();
    // A raw bank file is written straight from the image; only Intel HEX
    // text is made apart.
    std::string text;
    std::span<const char> bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
    if (format != BankFormat::kRaw) {
      text = BankFile(image.data(), bank, format, base);
      bytes = text;
    }
    platform::OutputFile& f = files[bank];
    if (!f.Create(r.names[bank]) || !f.Write(bytes.data(), bytes.size())) {
      refuse(Kind::kCannotWrite, bank, f.Reason());
      return r;
    }
  }
  platform::FileGroup group({&files[0], &files[1]});
  if (!group.Commit()) {
    refuse(Kind::kCannotWrite, static_cast<int>(group.Failed()), group.Reason());
  }
  r.strays = group.Strays();
  return r;
}

}  // namespace krm
