// The manifest: a small JSON document that travels beside a container and
// tells what it holds. The container's name as given, size and SHA-256; the
// image's size, SHA-256 and CRC-32s; each source's name as given, kind, size
// and SHA-256; the tool that made it; and the firmware version and target
// that the user gave. docs/manifest.md is its schema.
//
// Values in, text out, and back: ManifestText gives a manifest's exact bytes,
// ReadManifest parses them back (or says what is wrong), CompareManifest
// lists every check of a container, its image and its sources against one.
// Nothing here reads or writes a file or prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hex/SourceLoad.h"
#include "platform/sha256.h"

namespace krm {

inline constexpr std::string_view kManifestFormat = "krmpack-manifest";
inline constexpr std::uint64_t kManifestFormatVersion = 1;
// The most characters a firmware version or a target name holds.
inline constexpr std::size_t kUserTextLimit = 64;

// A source's kind as the manifest names it: a stable lower-case name for
// each format a source can be in.
std::string_view KindName(SourceFormat format);

struct ManifestContainer {
  std::string name;  // as given on the command line
  std::uint64_t size = 0;
  platform::Sha256Digest sha256{};
  bool operator==(const ManifestContainer&) const = default;
};

struct ManifestImage {
  std::uint64_t size = 0;
  platform::Sha256Digest sha256{};
  // zlib's CRC-32 of the whole image and of each 65,536-byte bank
  std::uint32_t crc32 = 0;
  std::uint32_t bank0Crc32 = 0;
  std::uint32_t bank1Crc32 = 0;
  bool operator==(const ManifestImage&) const = default;
};

struct ManifestSource {
  std::string name;  // as given
  std::string kind;  // KindName of its format
  std::uint64_t size = 0;
  platform::Sha256Digest sha256{};
  bool operator==(const ManifestSource&) const = default;
};

struct Manifest {
  std::uint64_t formatVersion = kManifestFormatVersion;
  std::string toolName;  // "Krmpack", or "Krmunpack" for a container made elsewhere
  std::string toolVersion;
  // What the user gave (CheckUserText), or nothing.
  std::optional<std::string> firmwareVersion;
  std::optional<std::string> target;
  ManifestContainer container;
  ManifestImage image;
  std::vector<ManifestSource> sources;  // in the order given, bank 0's first; maybe none
  bool operator==(const Manifest&) const = default;
};

// The manifest's bytes: keys in their fixed order, two spaces of indentation
// a level, LF after every line, the last included; printable ASCII only.
// Text is written with JSON's escapes: a character outside printable ASCII
// as \uXXXX (lower-case digits; \n, \t and the like as their short forms),
// the bytes of a name that are not UTF-8 as U+FFFD each. The same values
// give the same bytes on every host.
std::string ManifestText(const Manifest& manifest);

// What is wrong with a firmware version or a target name: it must hold 1 to
// kUserTextLimit characters, each printable ASCII (0x20 to 0x7E).
struct UserTextFault {
  enum class Kind {
    kNone,
    kEmpty,
    kTooLong,       // length: how many bytes it holds
    kNotPrintable,  // offset (from 0) and byte: the first byte outside 0x20-0x7E
  };
  Kind kind = Kind::kNone;
  std::size_t length = 0;
  std::size_t offset = 0;
  std::uint8_t byte = 0;
};
UserTextFault CheckUserText(std::string_view text);

// What a field of a manifest must hold.
enum class ManifestValue {
  kObject,
  kArray,
  kText,           // a string
  kSize,           // an unsigned integer
  kSha256,         // 64 lower-case hexadecimal digits
  kCrc32,          // 8 upper-case hexadecimal digits
  kKind,           // 1 to 32 of a-z, 0-9 and _
  kUserText,       // null, or a string that CheckUserText takes
  kFormat,         // the string kManifestFormat
  kFormatVersion,  // kManifestFormatVersion
};

// The type of a JSON value found.
enum class JsonType { kNull, kBoolean, kNumber, kString, kObject, kArray };

// Why a text is not a manifest that ReadManifest takes. field is the path
// of the field concerned, as in "image.crc32.bank0" or "sources[1].sha256"
// ("" for the document itself).
struct ManifestFault {
  enum class Kind {
    kNone,
    kNotJson,         // line and column (from 1) where the text stops being JSON; found:
                      // the parser's words
    kNotManifest,     // the document is not an object, or its "format" is missing or
                      // another: found holds it as JSON text
    kUnknownVersion,  // "format_version" is a number other than kManifestFormatVersion:
                      // found holds it
    kMissing,         // field, which must hold expected, is not there
    kUnknownKey,      // field is no key of its object
    kDuplicateKey,    // field is given twice
    kMistyped,        // field holds a value of type foundType, not expected
    kBadValue,        // field holds a value of the right type but not of the form of
                      // expected: found holds it as JSON text; for kUserText also userText
  };
  Kind kind = Kind::kNone;
  std::string field;
  ManifestValue expected = ManifestValue::kObject;
  JsonType foundType = JsonType::kNull;
  std::string found;  // at most 80 bytes of it, "..." after a cut
  std::size_t line = 0;
  std::size_t column = 0;
  UserTextFault userText;
};

struct ManifestRead {
  ManifestFault fault;  // kind kNone: manifest holds what the text says
  Manifest manifest;
  bool Read() const { return fault.kind == ManifestFault::Kind::kNone; }
};

// Parses a manifest's text: every key of the format version there must be
// present, once, with a value of its form, and no other key; keys may come
// in any order. The first fault is told, a text that is not JSON, not a
// manifest or of another format version before any fault of a field.
ManifestRead ReadManifest(std::string_view text);

// What a check of a container against a manifest found.
struct ManifestFound {
  ManifestContainer container;  // its name is not checked
  // Its image, once the container decodes; nothing when it does not.
  std::optional<ManifestImage> image;
  // The sources given, in order; nothing when none were given: their checks
  // are then left out.
  std::optional<std::vector<ManifestSource>> sources;
};

// One check: the field (as in ManifestFault), the manifest's value and the
// one found, as the manifest writes them (sizes in decimal digits, digests
// and CRC-32s in hexadecimal); found is nothing when there was nothing to
// find (an image that does not decode).
struct ManifestCheck {
  std::string field;
  std::string expected;
  std::optional<std::string> found;
  bool passed = false;
};

// Every check, in this order: container.size, container.sha256, image.size,
// image.sha256, image.crc32.image, .bank0, .bank1; then, with sources,
// "sources" (how many) and, for each source that both hold, its kind, size
// and sha256. Names are not compared: a container and its sources may be
// named otherwise where they are checked.
std::vector<ManifestCheck> CompareManifest(const Manifest& expected, const ManifestFound& found);

}  // namespace krm
