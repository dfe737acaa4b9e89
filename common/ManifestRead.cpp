#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>

#include "common/Manifest.h"
#include "common/ManifestForms.h"

namespace krm {

namespace {

using Json = nlohmann::json;
using manifest_forms::Crc32Text;
using manifest_forms::Quoted;

bool IsCrc32Text(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::uint32_t Crc32Of(std::string_view text) {
  std::uint32_t crc = 0;
  for (char c : text)
    crc = crc << 4 | static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  return crc;
}

bool IsKind(std::string_view text) {
  if (text.empty() || text.size() > 32) return false;
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

}  // namespace

namespace {

// Where a value of the document goes.
enum class Slot {
  kDocument,
  kFormat,
  kFormatVersion,
  kTool,
  kFirmwareVersion,
  kTarget,
  kContainer,
  kImage,
  kSources,
  kToolName,
  kToolVersion,
  kContainerName,
  kContainerSize,
  kContainerSha256,
  kImageSize,
  kImageSha256,
  kImageCrc32,
  kCrc32Image,
  kCrc32Bank0,
  kCrc32Bank1,
  kSource,
  kSourceName,
  kSourceKind,
  kSourceSize,
  kSourceSha256,
};

struct Key {
  std::string_view name;
  Slot slot;
  ManifestValue holds;
};

using V = ManifestValue;

// Each object's keys, in the order ManifestText writes them.
constexpr Key kRootKeys[] = {
    {"format", Slot::kFormat, V::kFormat},
    {"format_version", Slot::kFormatVersion, V::kFormatVersion},
    {"tool", Slot::kTool, V::kObject},
    {"firmware_version", Slot::kFirmwareVersion, V::kUserText},
    {"target", Slot::kTarget, V::kUserText},
    {"container", Slot::kContainer, V::kObject},
    {"image", Slot::kImage, V::kObject},
    {"sources", Slot::kSources, V::kArray},
};
constexpr Key kToolKeys[] = {
    {"name", Slot::kToolName, V::kText},
    {"version", Slot::kToolVersion, V::kText},
};
constexpr Key kContainerKeys[] = {
    {"name", Slot::kContainerName, V::kText},
    {"size", Slot::kContainerSize, V::kSize},
    {"sha256", Slot::kContainerSha256, V::kSha256},
};
constexpr Key kImageKeys[] = {
    {"size", Slot::kImageSize, V::kSize},
    {"sha256", Slot::kImageSha256, V::kSha256},
    {"crc32", Slot::kImageCrc32, V::kObject},
};
constexpr Key kCrc32Keys[] = {
    {"image", Slot::kCrc32Image, V::kCrc32},
    {"bank0", Slot::kCrc32Bank0, V::kCrc32},
    {"bank1", Slot::kCrc32Bank1, V::kCrc32},
};
constexpr Key kSourceKeys[] = {
    {"name", Slot::kSourceName, V::kText},
    {"kind", Slot::kSourceKind, V::kKind},
    {"size", Slot::kSourceSize, V::kSize},
    {"sha256", Slot::kSourceSha256, V::kSha256},
};
constexpr Key kDocumentKey = {"", Slot::kDocument, V::kObject};
constexpr Key kSourceElement = {"", Slot::kSource, V::kObject};

// The objects and arrays of a manifest; kOther for any value that is
// skipped (under an unknown key, a key given twice, a value of another type).
enum class Node { kRoot, kTool, kContainer, kImage, kCrc32, kSources, kSource, kOther };

std::span<const Key> KeysOf(Node node) {
  switch (node) {
    case Node::kRoot:
      return kRootKeys;
    case Node::kTool:
      return kToolKeys;
    case Node::kContainer:
      return kContainerKeys;
    case Node::kImage:
      return kImageKeys;
    case Node::kCrc32:
      return kCrc32Keys;
    case Node::kSource:
      return kSourceKeys;
    case Node::kSources:
    case Node::kOther:
      break;
  }
  return {};
}

Node NodeOf(Slot slot) {
  switch (slot) {
    case Slot::kDocument:
      return Node::kRoot;
    case Slot::kTool:
      return Node::kTool;
    case Slot::kContainer:
      return Node::kContainer;
    case Slot::kImage:
      return Node::kImage;
    case Slot::kImageCrc32:
      return Node::kCrc32;
    case Slot::kSources:
      return Node::kSources;
    case Slot::kSource:
      return Node::kSource;
    default:
      return Node::kOther;
  }
}

// Faults that say the text is no manifest of this format version come before
// any fault of a field, wherever in the text they stand.
int Rank(ManifestFault::Kind kind) {
  switch (kind) {
    case ManifestFault::Kind::kNotJson:
      return 0;
    case ManifestFault::Kind::kNotManifest:
      return 1;
    case ManifestFault::Kind::kUnknownVersion:
      return 2;
    default:
      return 3;
  }
}

std::string Cut(std::string text, std::size_t kMost = 80) {
  if (text.size() > kMost) {
    text.resize(kMost);
    text += "...";
  }
  return text;
}

// The reading, as nlohmann-json's SAX events: each value is checked and
// stored where it goes as it arrives; no document tree is built. The parse
// always runs to the end of the text (a JSON fault stops it), so that the
// faults of highest rank are found wherever they stand.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  ManifestRead Result() {
    ManifestRead read;
    read.fault = fault_;
    if (read.Read()) read.manifest = std::move(manifest_);
    return read;
  }

  // The SAX interface.
  bool null() { return Scalar(JsonType::kNull, nullptr); }
  bool boolean(bool) { return Scalar(JsonType::kBoolean, nullptr); }
  bool number_integer(Json::number_integer_t value) {
    const std::string text = std::to_string(value);
    return Scalar(JsonType::kNumber, nullptr, &text);
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    const std::string text = std::to_string(value);
    return Scalar(JsonType::kNumber, nullptr, &text, &value);
  }
  bool number_float(Json::number_float_t, const Json::string_t& text) {
    return Scalar(JsonType::kNumber, nullptr, &text);
  }
  bool string(Json::string_t& value) { return Scalar(JsonType::kString, &value); }
  bool binary(Json::binary_t&) { return Scalar(JsonType::kString, nullptr); }
  bool start_object(std::size_t) { return Open(JsonType::kObject); }
  bool start_array(std::size_t) { return Open(JsonType::kArray); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool key(Json::string_t& name) {
    Frame& frame = frames_.back();
    frame.pending = nullptr;
    if (frame.node == Node::kOther) return true;
    const std::span<const Key> keys = KeysOf(frame.node);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].name != name) continue;
      const std::uint32_t bit = 1U << i;
      if ((frame.seen & bit) != 0) {
        Fault(ManifestFault::Kind::kDuplicateKey, Join(frame.path, name));
        return true;
      }
      frame.seen |= bit;
      frame.pending = &keys[i];
      return true;
    }
    Fault(ManifestFault::Kind::kUnknownKey, Join(frame.path, name));
    return true;
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& error) {
    ManifestFault fault;
    fault.kind = ManifestFault::Kind::kNotJson;
    // The byte the parser stopped at: position counts the bytes read.
    const std::size_t at = std::min(position == 0 ? 0 : position - 1, text_.size());
    fault.line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (text_[i] == '\n') {
        ++fault.line;
        lineStart = i + 1;
      }
    }
    fault.column = at - lineStart + 1;
    // nlohmann-json's words without their code and place: "syntax error while
    // parsing object key - ...".
    std::string words = error.what();
    if (const std::size_t column = words.find(", column "); column != std::string::npos) {
      if (const std::size_t colon = words.find(": ", column); colon != std::string::npos)
        words.erase(0, colon + 2);
    }
    fault.found = Cut(std::move(words), 200);
    fault_ = std::move(fault);
    return false;
  }

 private:
  struct Frame {
    Node node = Node::kOther;
    std::string path;
    std::uint32_t seen = 0;        // an object's keys found, a bit each
    const Key* pending = nullptr;  // an object's key whose value comes next
    std::size_t next = 0;          // an array's next index
    std::size_t depth = 0;         // kOther: the objects and arrays open within it
  };

  static std::string Join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

  // The key of the value that comes now and its path; nullptr when it is
  // skipped.
  const Key* Target(std::string& path) {
    if (frames_.empty()) {
      path.clear();
      return &kDocumentKey;
    }
    Frame& frame = frames_.back();
    if (frame.node == Node::kSources) {
      path = frame.path + "[" + std::to_string(frame.next++) + "]";
      return &kSourceElement;
    }
    if (frame.node == Node::kOther || frame.pending == nullptr) return nullptr;
    path = Join(frame.path, frame.pending->name);
    return frame.pending;
  }

  void Fault(ManifestFault::Kind kind, std::string field, ManifestValue expected = V::kObject,
             JsonType foundType = JsonType::kNull, std::string found = {}) {
    if (fault_.kind != ManifestFault::Kind::kNone && Rank(kind) >= Rank(fault_.kind)) return;
    fault_ = ManifestFault{};
    fault_.kind = kind;
    fault_.field = std::move(field);
    fault_.expected = expected;
    fault_.foundType = foundType;
    fault_.found = Cut(std::move(found));
  }

  // A value of type that is not an object or an array, of the right type
  // for key (that was checked): its form and where it goes.
  bool Store(const Key& key, const std::string& path, JsonType type, const std::string* text,
             const std::string& json, const Json::number_unsigned_t* number) {
    const auto bad = [&] {
      Fault(ManifestFault::Kind::kBadValue, path, key.holds, type, json);
      return true;
    };
    const auto digest = [&](platform::Sha256Digest& into) {
      const auto d = platform::DigestOfHex(*text);
      if (!d) return bad();
      into = *d;
      return true;
    };
    const auto crc = [&](std::uint32_t& into) {
      if (!IsCrc32Text(*text)) return bad();
      into = Crc32Of(*text);
      return true;
    };
    const auto size = [&](std::uint64_t& into) {
      if (number == nullptr) return bad();  // negative, or not an integer
      into = *number;
      return true;
    };
    const auto user = [&](std::optional<std::string>& into) {
      if (type == JsonType::kNull) {
        into.reset();
        return true;
      }
      const UserTextFault fault = CheckUserText(*text);
      if (fault.kind != UserTextFault::Kind::kNone) {
        bad();
        if (fault_.field == path) fault_.userText = fault;
        return true;
      }
      into = *text;
      return true;
    };
    ManifestSource* source = manifest_.sources.empty() ? nullptr : &manifest_.sources.back();
    switch (key.slot) {
      case Slot::kFormat:
        if (*text != kManifestFormat)
          Fault(ManifestFault::Kind::kNotManifest, path, key.holds, type, json);
        return true;
      case Slot::kFormatVersion:
        if (number == nullptr || *number != kManifestFormatVersion)
          Fault(ManifestFault::Kind::kUnknownVersion, path, key.holds, type, json);
        else
          manifest_.formatVersion = *number;
        return true;
      case Slot::kFirmwareVersion:
        return user(manifest_.firmwareVersion);
      case Slot::kTarget:
        return user(manifest_.target);
      case Slot::kToolName:
        manifest_.toolName = *text;
        return true;
      case Slot::kToolVersion:
        manifest_.toolVersion = *text;
        return true;
      case Slot::kContainerName:
        manifest_.container.name = *text;
        return true;
      case Slot::kContainerSize:
        return size(manifest_.container.size);
      case Slot::kContainerSha256:
        return digest(manifest_.container.sha256);
      case Slot::kImageSize:
        return size(manifest_.image.size);
      case Slot::kImageSha256:
        return digest(manifest_.image.sha256);
      case Slot::kCrc32Image:
        return crc(manifest_.image.crc32);
      case Slot::kCrc32Bank0:
        return crc(manifest_.image.bank0Crc32);
      case Slot::kCrc32Bank1:
        return crc(manifest_.image.bank1Crc32);
      case Slot::kSourceName:
        source->name = *text;
        return true;
      case Slot::kSourceKind:
        if (!IsKind(*text)) return bad();
        source->kind = *text;
        return true;
      case Slot::kSourceSize:
        return size(source->size);
      case Slot::kSourceSha256:
        return digest(source->sha256);
      default:
        return true;
    }
  }

  // The JSON type that a field's values have.
  static JsonType TypeOf(ManifestValue holds) {
    switch (holds) {
      case V::kObject:
        return JsonType::kObject;
      case V::kArray:
        return JsonType::kArray;
      case V::kSize:
      case V::kFormatVersion:
        return JsonType::kNumber;
      default:
        return JsonType::kString;
    }
  }

  // A value of another type than its field holds: the document itself or
  // its "format" so is no manifest, and its "format_version" no version known.
  static ManifestFault::Kind MistypedKind(Slot slot) {
    if (slot == Slot::kDocument || slot == Slot::kFormat) return ManifestFault::Kind::kNotManifest;
    if (slot == Slot::kFormatVersion) return ManifestFault::Kind::kUnknownVersion;
    return ManifestFault::Kind::kMistyped;
  }

  bool Scalar(JsonType type, const std::string* text, const std::string* numberText = nullptr,
              const Json::number_unsigned_t* number = nullptr) {
    std::string path;
    const Key* key = Target(path);
    if (key == nullptr) return true;
    std::string json;
    if (text != nullptr) {
      json = Quoted(*text);
    } else if (numberText != nullptr) {
      json = *numberText;
    } else if (type == JsonType::kNull) {
      json = "null";
    }
    const bool nullTaken = key->holds == V::kUserText && type == JsonType::kNull;
    if (TypeOf(key->holds) != type && !nullTaken) {
      Fault(MistypedKind(key->slot), path, key->holds, type, json);
      return true;
    }
    return Store(*key, path, type, text, json, number);
  }

  bool Open(JsonType type) {
    // Within a value skipped, only the depth is kept.
    if (!frames_.empty() && frames_.back().node == Node::kOther) {
      ++frames_.back().depth;
      return true;
    }
    std::string path;
    const Key* key = Target(path);
    Frame frame;
    frame.path = path;
    if (key != nullptr && TypeOf(key->holds) == type) {
      frame.node = NodeOf(key->slot);
      if (frame.node == Node::kSource) manifest_.sources.emplace_back();
    } else if (key != nullptr) {
      Fault(MistypedKind(key->slot), path, key->holds, type);
    }
    frames_.push_back(std::move(frame));
    return true;
  }

  bool Close() {
    if (frames_.back().node == Node::kOther && frames_.back().depth > 0) {
      --frames_.back().depth;
      return true;
    }
    const Frame frame = std::move(frames_.back());
    frames_.pop_back();
    const std::span<const Key> keys = KeysOf(frame.node);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if ((frame.seen & (1U << i)) != 0) continue;
      if (keys[i].slot == Slot::kFormat) {
        Fault(ManifestFault::Kind::kNotManifest, "format", V::kFormat);
      } else {
        Fault(ManifestFault::Kind::kMissing, Join(frame.path, keys[i].name), keys[i].holds);
      }
    }
    return true;
  }

  std::string_view text_;
  std::vector<Frame> frames_;
  Manifest manifest_;
  ManifestFault fault_;
};

}  // namespace

ManifestRead ReadManifest(std::string_view text) {
  Reader reader(text);
  Json::sax_parse(text.begin(), text.end(), &reader);
  return reader.Result();
}

std::vector<ManifestCheck> CompareManifest(const Manifest& expected, const ManifestFound& found) {
  std::vector<ManifestCheck> checks;
  const auto check = [&checks](std::string field, std::string want,
                               std::optional<std::string> got) {
    const bool passed = got && *got == want;
    checks.push_back({std::move(field), std::move(want), std::move(got), passed});
  };
  const auto image = [&found](auto part) -> std::optional<std::string> {
    if (!found.image) return std::nullopt;
    return part(*found.image);
  };
  const ManifestImage& e = expected.image;
  check("container.size", std::to_string(expected.container.size),
        std::to_string(found.container.size));
  check("container.sha256", platform::HexText(expected.container.sha256),
        platform::HexText(found.container.sha256));
  check("image.size", std::to_string(e.size),
        image([](const ManifestImage& i) { return std::to_string(i.size); }));
  check("image.sha256", platform::HexText(e.sha256),
        image([](const ManifestImage& i) { return platform::HexText(i.sha256); }));
  check("image.crc32.image", Crc32Text(e.crc32),
        image([](const ManifestImage& i) { return Crc32Text(i.crc32); }));
  check("image.crc32.bank0", Crc32Text(e.bank0Crc32),
        image([](const ManifestImage& i) { return Crc32Text(i.bank0Crc32); }));
  check("image.crc32.bank1", Crc32Text(e.bank1Crc32),
        image([](const ManifestImage& i) { return Crc32Text(i.bank1Crc32); }));
  if (!found.sources) return checks;
  const std::vector<ManifestSource>& given = *found.sources;
  check("sources", std::to_string(expected.sources.size()), std::to_string(given.size()));
  for (std::size_t i = 0; i < expected.sources.size() && i < given.size(); ++i) {
    const std::string field = "sources[" + std::to_string(i) + "].";
    const ManifestSource& want = expected.sources[i];
    const ManifestSource& got = given[i];
    check(field + "kind", want.kind, got.kind);
    check(field + "size", std::to_string(want.size), std::to_string(got.size));
    check(field + "sha256", platform::HexText(want.sha256), platform::HexText(got.sha256));
  }
  return checks;
}

}  // namespace krm
