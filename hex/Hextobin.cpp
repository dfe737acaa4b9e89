#include "hex/Hextobin.h"

#include "hex/ElfSource.h"
#include "hex/IntelHexSource.h"
#include "hex/RawSource.h"
#include "hex/SRecordSource.h"
#include "platform/platform.h"

namespace krm {

SourceFormat SourceFormatOf(std::string_view path) {
  const std::string ext = platform::LowerCase(platform::ExtractExtension(path));
  if (ext == ".hex" || ext == ".h00" || ext == ".h01") return SourceFormat::kIntelHex;
  if (ext == ".srec" || ext == ".s19" || ext == ".s28" || ext == ".s37" || ext == ".mot") {
    return SourceFormat::kSRecord;
  }
  if (ext == ".elf" || ext == ".axf") return SourceFormat::kElf;
  return SourceFormat::kRaw;
}

SourceLoad LoadSource(const std::string& path, std::uint8_t* bank) {
  SourceLoad load;
  const SourceFormat format = SourceFormatOf(path);
  switch (format) {
    case SourceFormat::kRaw:
      LoadRawSource(path, bank, load);
      break;
    case SourceFormat::kIntelHex:
      LoadIntelHexSource(path, bank, load);
      break;
    case SourceFormat::kSRecord:
      LoadSRecordSource(path, bank, load);
      break;
    case SourceFormat::kElf:
      LoadElfSource(path, bank, load);
      break;
  }
  load.error.format = format;
  if (load.Loaded() && load.loadedCount == 0) {
    load.notes.push_back(
        SourceNote{.kind = SourceNote::Kind::kNothingLoaded, .raw = format == SourceFormat::kRaw});
  }
  return load;
}

}  // namespace krm
