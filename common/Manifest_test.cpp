/*
 * Pins down how a manifest is written, read back and compared with what was found. TwoSources()
 * and kTwoSourcesText are the same manifest as a struct and as text, so a change to one needs the
 * same change in the other. Writer tests go from struct to text; reader tests go the other way,
 * often from a copy of the text that Replaced() has altered. Comparison tests start from
 * FoundOf(), which agrees with the manifest, and spoil it case by case. The shared text is const
 * and the helpers return copies, so no test depends on another having run.
 */
#include "common/Manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace krm {
namespace {

// EXPECT_TRUE records a failure without ending the test, so a mistyped constant still needs
// something to return: an all-default digest, with the test already marked failed.
platform::Sha256Digest DigestOf(std::string_view hex) {
  const auto digest = platform::DigestOfHex(hex);
  EXPECT_TRUE(digest) << hex;
  return digest.value_or(platform::Sha256Digest{});
}

// A manifest of two sources, with both of the user's fields.
Manifest TwoSources() {
  Manifest m;
  m.toolName = "Krmpack";
  m.toolVersion = "1.0";
  m.firmwareVersion = "2.4.1-rc1";
  m.target = "board r3";
  m.container = {"/tmp/fw/app.krm", 90849,
                 DigestOf("4b2f7d1c0c8a3e9d5f6a7b8c9d0e1f20312233445566778899aabbccddeeff00")};
  // After size and digest come the CRC-32s of the image, bank 0 and bank 1. The text below writes
  // them as eight digits, so 0x077943CD keeps its leading zero.
  m.image = {131072, DigestOf("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"),
             0x36432682, 0x5B88C7C8, 0x077943CD};
  m.sources = {
      {"app.h00", std::string(KindName(SourceFormat::kIntelHex)), 4711,
       DigestOf("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
      {"data.bin", std::string(KindName(SourceFormat::kRaw)), 16412,
       DigestOf("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
  };
  return m;
}

// The document docs/manifest.md shows: the bytes every host writes.
const std::string kTwoSourcesText = R"({
  "format": "krmpack-manifest",
  "format_version": 1,
  "tool": {
    "name": "Krmpack",
    "version": "1.0"
  },
  "firmware_version": "2.4.1-rc1",
  "target": "board r3",
  "container": {
    "name": "/tmp/fw/app.krm",
    "size": 90849,
    "sha256": "4b2f7d1c0c8a3e9d5f6a7b8c9d0e1f20312233445566778899aabbccddeeff00"
  },
  "image": {
    "size": 131072,
    "sha256": "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff",
    "crc32": {
      "image": "36432682",
      "bank0": "5B88C7C8",
      "bank1": "077943CD"
    }
  },
  "sources": [
    {
      "name": "app.h00",
      "kind": "intel_hex",
      "size": 4711,
      "sha256": "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
    },
    {
      "name": "data.bin",
      "kind": "raw",
      "size": 16412,
      "sha256": "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"
    }
  ]
}
)";

// Swaps the first occurrence only, so from must be long enough to hit the intended place: "size"
// alone would hit the container's, while "size": 4711 hits the first source's. If from is not
// there, the text comes back unchanged with a recorded failure; otherwise a case could quietly
// test the unaltered document.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ManifestText, FixedKeysOrderAndLayout) {
  EXPECT_EQ(ManifestText(TwoSources()), kTwoSourcesText);

  // A container made elsewhere: no sources, neither of the user's fields, and
  // a CRC-32 with leading zeros.
  Manifest m = TwoSources();
  m.toolName = "Krmunpack";
  m.firmwareVersion.reset();
  m.target.reset();
  m.container.name = "-";
  m.image.bank1Crc32 = 0xAB;
  m.sources.clear();
  // The same edits are made to the text as to the struct. Absent user fields are written as null,
  // not left out, and the quotes are part of what is replaced because null has none.
  std::string expected = kTwoSourcesText;
  expected = Replaced(expected, "\"Krmpack\"", "\"Krmunpack\"");
  expected = Replaced(expected, "\"2.4.1-rc1\"", "null");
  expected = Replaced(expected, "\"board r3\"", "null");
  expected = Replaced(expected, "\"/tmp/fw/app.krm\"", "\"-\"");
  expected = Replaced(expected, "077943CD", "000000AB");
  // Cuts just before the sources key and closes the document again, since an empty array is
  // written as [] on the key's own line.
  expected = expected.substr(0, expected.find("  \"sources\": [")) + "  \"sources\": []\n}\n";
  EXPECT_EQ(ManifestText(m), expected);
}

// Names are bytes as given; the document is printable ASCII and LF whatever
// they hold.
TEST(ManifestText, NamesInJsonEscapes) {
  // Bytes in, exact quoted text out. For the surrogate pair, U+1F600 less 0x10000 is 0xF600: its
  // upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give DE00.
  const struct {
    // A std::string because one name holds a NUL: the length 8 counts "nul", the NUL, "one" and
    // 0x1F, where a plain literal would end after three bytes.
    std::string name;
    const char* json;
  } kCases[] = {
      {"C:\\fw\\app.krm", R"("C:\\fw\\app.krm")"},
      {"say \"hi\".bin", R"("say \"hi\".bin")"},
      {"tab\there\nnl\r", R"("tab\there\nnl\r")"},
      {std::string("nul\0one\x1f", 8), R"("nul\u0000one\u001f")"},
      {"del\x7f", R"("del\u007f")"},
      {"caf\xC3\xA9.hex", R"("caf\u00e9.hex")"},          // UTF-8 é
      {"\xF0\x9F\x98\x80.bin", R"("\ud83d\ude00.bin")"},  // beyond the BMP: a surrogate pair
      {"caf\xE9.hex", R"("caf\ufffd.hex")"},              // Latin-1 é: not UTF-8
      {"\xC3", R"("\ufffd")"},                            // a sequence cut short
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    Manifest m = TwoSources();
    m.sources[1].name = c.name;
    const std::string text = ManifestText(m);
    // The key in front and the comma and line end behind pin the whole value, so a name with
    // something extra before or after it does not match. The comma is there because kind follows
    // name.
    EXPECT_NE(text.find(std::string("\"name\": ") + c.json + ",\n"), std::string::npos) << text;
    for (char ch : text) {
      const auto byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte <= 0x7E)) << int{byte};
    }
  }
}

TEST(ReadManifest, ReadsBackWhatIsWritten) {
  Manifest escaped = TwoSources();
  escaped.sources[0].name = "tab\there \"caf\xC3\xA9\" del\x7f";
  escaped.container.name = std::string("C:\\a\0b.krm", 10);
  // Absent user fields must come back absent, not as empty strings, and an empty source list as an
  // empty list.
  Manifest bare = TwoSources();
  bare.firmwareVersion.reset();
  bare.target.reset();
  bare.sources.clear();
  for (const Manifest& m : {TwoSources(), escaped, bare}) {
    const ManifestRead read = ReadManifest(ManifestText(m));
    ASSERT_TRUE(read.Read()) << read.fault.field;
    EXPECT_EQ(read.manifest, m);
  }
}

// Order means nothing among keys but does in the sources array: app.h00 must still come out first
// to equal TwoSources().
TEST(ReadManifest, KeysInAnyOrderAndOtherLayout) {
  // The line break and tab are in an ordinary literal because a raw one would keep the backslashes
  // as characters, and the text would not be JSON.
  const std::string text =
      R"({"sources":[{"sha256":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",)"
      R"("size":4711,"kind":"intel_hex","name":"app.h00"},{"name":"data.bin","kind":"raw",)"
      R"("size":16412,"sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}],)"
      R"("image":{"crc32":{"bank1":"077943CD","bank0":"5B88C7C8","image":"36432682"},)"
      R"("sha256":"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff","size":131072},)"
      "\r\n\t"
      R"("container":{"sha256":"4b2f7d1c0c8a3e9d5f6a7b8c9d0e1f20312233445566778899aabbccddeeff00",)"
      R"("size":90849,"name":"/tmp/fw/app.krm"},"target":"board r3","firmware_version":"2.4.1-rc1",)"
      R"("tool":{"version":"1.0","name":"Krmpack"},"format_version":1,"format":"krmpack-manifest"})";
  const ManifestRead read = ReadManifest(text);
  ASSERT_TRUE(read.Read()) << read.fault.field;
  EXPECT_EQ(read.manifest, TwoSources());
}

using Kind = ManifestFault::Kind;

// Each case changes the written document once; the first fault is told, with
// the field it concerns.
TEST(ReadManifest, Faults) {
  // The rows also fix which fault wins when there are several. A missing format is told even
  // though a source's size is mistyped as well, and version 2 is told as an unknown version even
  // when a key that version 1 does not know stands before or after it.
  const struct {
    const char* what;
    // Outside the kNotJson rows an edit has to leave valid JSON. So where image becomes an array,
    // its old contents move under a key x, and where sources becomes an object, a closing brace is
    // added at its end.
    std::string text;
    Kind kind;
    // The path from the top, with sources counted from 0: the digest of data.bin is
    // sources[1].sha256. Empty when the fault concerns the whole document.
    const char* field;
    // The kNotJson rows hold kObject only to fill the column; the loop moves on before comparing
    // it.
    ManifestValue expected;
    // The value as JSON shows it, quotes included, which tells "90849" from 90849. The size past
    // 64 bits is 2 to the power 64, one more than an unsigned 64-bit integer holds, and must be
    // told digit for digit, not rounded.
    const char* found;
  } kCases[] = {
      {"empty", "", Kind::kNotJson, "", ManifestValue::kObject, ""},
      {"cut", kTwoSourcesText.substr(0, 300), Kind::kNotJson, "", ManifestValue::kObject, ""},
      {"text after it", kTwoSourcesText + "{}", Kind::kNotJson, "", ManifestValue::kObject, ""},
      {"an array", "[]", Kind::kNotManifest, "", ManifestValue::kObject, ""},
      {"another format", Replaced(kTwoSourcesText, "krmpack-manifest", "other"), Kind::kNotManifest,
       "format", ManifestValue::kFormat, "\"other\""},
      {"no format", Replaced(kTwoSourcesText, "  \"format\": \"krmpack-manifest\",\n", ""),
       Kind::kNotManifest, "format", ManifestValue::kFormat, ""},
      {"no format, and a field fault before",
       Replaced(Replaced(kTwoSourcesText, "\"size\": 4711", "\"size\": \"4711\""),
                "  \"format\": \"krmpack-manifest\",\n", ""),
       Kind::kNotManifest, "format", ManifestValue::kFormat, ""},
      {"version 2", Replaced(kTwoSourcesText, "\"format_version\": 1", "\"format_version\": 2"),
       Kind::kUnknownVersion, "format_version", ManifestValue::kFormatVersion, "2"},
      {"version 2 with a new key before it",
       Replaced(Replaced(kTwoSourcesText, "\"format_version\": 1", "\"format_version\": 2"), "{\n",
                "{\n  \"signer\": {\"key\": [1, 2]},\n"),
       Kind::kUnknownVersion, "format_version", ManifestValue::kFormatVersion, "2"},
      {"version 2, its new keys after",
       Replaced(Replaced(kTwoSourcesText, "\"format_version\": 1", "\"format_version\": 2"),
                "  \"sources\"", "  \"signer\": null,\n  \"sources\""),
       Kind::kUnknownVersion, "format_version", ManifestValue::kFormatVersion, "2"},
      {"version as text",
       Replaced(kTwoSourcesText, "\"format_version\": 1", "\"format_version\": \"1\""),
       Kind::kUnknownVersion, "format_version", ManifestValue::kFormatVersion, "\"1\""},
      {"a CRC-32 missing", Replaced(kTwoSourcesText, ",\n      \"bank1\": \"077943CD\"", ""),
       Kind::kMissing, "image.crc32.bank1", ManifestValue::kCrc32, ""},
      {"a source's digest missing",
       Replaced(kTwoSourcesText,
                ",\n      \"sha256\": "
                "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\"",
                ""),
       Kind::kMissing, "sources[1].sha256", ManifestValue::kSha256, ""},
      {"the user's field missing", Replaced(kTwoSourcesText, "  \"target\": \"board r3\",\n", ""),
       Kind::kMissing, "target", ManifestValue::kUserText, ""},
      {"a digest in upper case",
       Replaced(kTwoSourcesText, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
                "BA7684446E0BCB012D62784FB209533A2F64ABB3F60A81CB822C81F7BB11AE55"),
       Kind::kBadValue, "sources[1].sha256", ManifestValue::kSha256,
       "\"BA7684446E0BCB012D62784FB209533A2F64ABB3F60A81CB822C81F7BB11AE55\""},
      {"a CRC-32 in lower case", Replaced(kTwoSourcesText, "5B88C7C8", "5b88c7c8"), Kind::kBadValue,
       "image.crc32.bank0", ManifestValue::kCrc32, "\"5b88c7c8\""},
      {"a size as text", Replaced(kTwoSourcesText, "\"size\": 90849", "\"size\": \"90849\""),
       Kind::kMistyped, "container.size", ManifestValue::kSize, "\"90849\""},
      {"a negative size", Replaced(kTwoSourcesText, "\"size\": 90849", "\"size\": -1"),
       Kind::kBadValue, "container.size", ManifestValue::kSize, "-1"},
      {"a fraction", Replaced(kTwoSourcesText, "\"size\": 90849", "\"size\": 90849.5"),
       Kind::kBadValue, "container.size", ManifestValue::kSize, "90849.5"},
      {"a size past 64 bits",
       Replaced(kTwoSourcesText, "\"size\": 90849", "\"size\": 18446744073709551616"),
       Kind::kBadValue, "container.size", ManifestValue::kSize, "18446744073709551616"},
      {"a kind in capitals", Replaced(kTwoSourcesText, "\"raw\"", "\"RAW\""), Kind::kBadValue,
       "sources[1].kind", ManifestValue::kKind, "\"RAW\""},
      {"the image an array", Replaced(kTwoSourcesText, "\"image\": {", "\"image\": [], \"x\": {"),
       Kind::kMistyped, "image", ManifestValue::kObject, ""},
      {"the tool a string",
       Replaced(kTwoSourcesText, "{\n    \"name\": \"Krmpack\",\n    \"version\": \"1.0\"\n  }",
                "\"Krmpack 1.0\""),
       Kind::kMistyped, "tool", ManifestValue::kObject, ""},
      {"sources an object",
       Replaced(Replaced(kTwoSourcesText, "\"sources\": [", "\"sources\": {\"a\": ["), "  ]\n}",
                "  ]}\n}"),
       Kind::kMistyped, "sources", ManifestValue::kArray, ""},
      {"a source a number",
       Replaced(kTwoSourcesText, "\"sources\": [\n", "\"sources\": [\n    7,\n"), Kind::kMistyped,
       "sources[0]", ManifestValue::kObject, ""},
      {"a key of its own",
       Replaced(kTwoSourcesText, "\"size\": 4711,", "\"size\": 4711, \"crc\": 1,"),
       Kind::kUnknownKey, "sources[0].crc", ManifestValue::kObject, ""},
      {"a key twice",
       Replaced(kTwoSourcesText, "\"target\": \"board r3\",",
                "\"target\": \"board r3\", \"target\": \"other\","),
       Kind::kDuplicateKey, "target", ManifestValue::kObject, ""},
      {"a firmware version empty", Replaced(kTwoSourcesText, "\"2.4.1-rc1\"", "\"\""),
       Kind::kBadValue, "firmware_version", ManifestValue::kUserText, "\"\""},
      {"a target with a tab", Replaced(kTwoSourcesText, "\"board r3\"", "\"board\\tr3\""),
       Kind::kBadValue, "target", ManifestValue::kUserText, "\"board\\tr3\""},
      {"a target a number", Replaced(kTwoSourcesText, "\"board r3\"", "3"), Kind::kMistyped,
       "target", ManifestValue::kUserText, "3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const ManifestRead read = ReadManifest(c.text);
    ASSERT_FALSE(read.Read());
    EXPECT_EQ(read.fault.kind, c.kind);
    EXPECT_EQ(read.fault.field, c.field);
    // A syntax fault has a place in the text instead of a wanted value. Exact lines and columns
    // are checked in the next test.
    if (c.kind == Kind::kNotJson) {
      EXPECT_GE(read.fault.line, 1u);
      EXPECT_NE(read.fault.found, "");
      continue;
    }
    EXPECT_EQ(read.fault.expected, c.expected);
    // Outside bad values and unknown versions, an empty found in a row means "not compared", not
    // "expected to be empty", as for a missing key or an image that is an array.
    if (c.kind == Kind::kBadValue || c.kind == Kind::kUnknownVersion || *c.found != '\0') {
      EXPECT_EQ(read.fault.found, c.found);
    }
  }
}

// Where the text stops being JSON: the line and column of the byte the
// parser could not take, from 1.
TEST(ReadManifest, NotJsonTellsTheLineAndColumn) {
  // Columns count bytes. In the third row two blanks, the quoted key, the colon and a blank fill
  // columns 1 to 12, so the k of krm is at 13. In the last row 0xE9 is at 11, but the fault shows
  // only at the quote after it, at 12.
  const struct {
    std::string text;
    std::size_t line;
    std::size_t column;
  } kCases[] = {
      {"", 1, 1},
      {"x", 1, 1},
      {"{\n  \"format\": krm\n}", 2, 13},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}\n", 3, 7},
      // a string that is not UTF-8: 0xE9 begins a sequence of three bytes, and
      // the quote after it is no continuation byte
      {"{\"a\": \"caf\xE9\"}", 1, 12},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const ManifestRead read = ReadManifest(c.text);
    ASSERT_EQ(read.fault.kind, Kind::kNotJson);
    EXPECT_EQ(read.fault.line, c.line);
    EXPECT_EQ(read.fault.column, c.column);
    // The JSON library's own exception prefix must not end up in the text that is shown.
    EXPECT_EQ(read.fault.found.find("[json.exception"), std::string::npos) << read.fault.found;
  }
}

// A value nested a million deep under a key of its own is skipped, not
// followed down the stack.
TEST(ReadManifest, DeepNestingIsSkipped) {
  // One stack frame per level would overrun an ordinary stack and crash the test run. The brackets
  // balance, so the document stays valid JSON and the fault is the unknown key, not kNotJson.
  const std::size_t depth = 1000000;
  const std::string text =
      Replaced(kTwoSourcesText, "{\n",
               "{\n  \"deep\": " + std::string(depth, '[') + std::string(depth, ']') + ",\n");
  const ManifestRead read = ReadManifest(text);
  EXPECT_EQ(read.fault.kind, Kind::kUnknownKey);
  EXPECT_EQ(read.fault.field, "deep");
}

TEST(ReadManifest, UserFieldFaultTold) {
  // The doubled backslash puts a JSON escape into the document, which the reader decodes to the
  // bytes C3 A9. Offset and byte refer to the decoded value: "board" fills offsets 0 to 4, so 0xC3
  // stands at 5.
  const ManifestRead read =
      ReadManifest(Replaced(kTwoSourcesText, "\"board r3\"", "\"board\\u00e9\""));
  ASSERT_EQ(read.fault.kind, Kind::kBadValue);
  EXPECT_EQ(read.fault.userText.kind, UserTextFault::Kind::kNotPrintable);
  EXPECT_EQ(read.fault.userText.offset, 5u);
  EXPECT_EQ(read.fault.userText.byte, 0xC3);
}

TEST(CheckUserText, PrintableAsciiUpToTheLimit) {
  using K = UserTextFault::Kind;
  // Blank (0x20) and tilde (0x7E), the ends of the range, pass, and their neighbours 0x1F and 0x7F
  // do not. Exactly kUserTextLimit characters pass and one more fails.
  const struct {
    std::string text;
    K kind;
    // Goes with kTooLong, as offset and byte go with kNotPrintable; fields that do not belong to
    // the kind must be 0. In the NUL row byte is 0 and still meaningful, so readers must go by
    // kind.
    std::size_t length;
    std::size_t offset;
    std::uint8_t byte;
  } kCases[] = {
      {"1.0.3", K::kNone, 0, 0, 0},
      {" ~!\"#$%&'()*+,-./0123456789:;<=>?@AZ[\\]^_`az{|}", K::kNone, 0, 0, 0},
      {std::string(kUserTextLimit, 'v'), K::kNone, 0, 0, 0},
      {"", K::kEmpty, 0, 0, 0},
      {std::string(kUserTextLimit + 1, 'v'), K::kTooLong, kUserTextLimit + 1, 0, 0},
      {"v1\n", K::kNotPrintable, 0, 2, 0x0A},
      {"v1\x1f", K::kNotPrintable, 0, 2, 0x1F},
      {"v1\x7f", K::kNotPrintable, 0, 2, 0x7F},
      {std::string("v\0", 2), K::kNotPrintable, 0, 1, 0x00},
      {"caf\xC3\xA9", K::kNotPrintable, 0, 3, 0xC3},
      // The first byte outside is told before the length.
      {std::string(kUserTextLimit, 'v') + "\t", K::kNotPrintable, 0, kUserTextLimit, 0x09},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const UserTextFault fault = CheckUserText(c.text);
    EXPECT_EQ(fault.kind, c.kind);
    EXPECT_EQ(fault.length, c.length);
    EXPECT_EQ(fault.offset, c.offset);
    EXPECT_EQ(fault.byte, c.byte);
  }
}

// What is found when everything agrees. The parts are copied, so a test can alter the result and
// leave m as it was.
ManifestFound FoundOf(const Manifest& m) {
  return {m.container, m.image, m.sources};
}

std::vector<std::string> Failed(const std::vector<ManifestCheck>& checks) {
  std::vector<std::string> fields;
  for (const ManifestCheck& c : checks) {
    if (!c.passed) fields.push_back(c.field);
  }
  return fields;
}

TEST(CompareManifest, EveryCheckInOrder) {
  const Manifest m = TwoSources();
  ManifestFound found = FoundOf(m);
  found.container.name = "-";  // names are not compared
  (*found.sources)[0].name = "/elsewhere/app.h00";
  const std::vector<ManifestCheck> checks = CompareManifest(m, found);
  // Fourteen checks: two of the container, five of the image, the number of sources, and three for
  // each of two sources. The second text is the value as shown: sizes in ungrouped decimal,
  // digests in lower case, CRC-32s in upper case.
  const std::vector<std::vector<std::string>> expected = {
      {"container.size", "90849"},
      {"container.sha256", "4b2f7d1c0c8a3e9d5f6a7b8c9d0e1f20312233445566778899aabbccddeeff00"},
      {"image.size", "131072"},
      {"image.sha256", "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"},
      {"image.crc32.image", "36432682"},
      {"image.crc32.bank0", "5B88C7C8"},
      {"image.crc32.bank1", "077943CD"},
      {"sources", "2"},
      {"sources[0].kind", "intel_hex"},
      {"sources[0].size", "4711"},
      {"sources[0].sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"sources[1].kind", "raw"},
      {"sources[1].size", "16412"},
      {"sources[1].sha256", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  // Must be an ASSERT: the loop runs to the size of checks and would read past the end of expected
  // if there were more of them.
  ASSERT_EQ(checks.size(), expected.size());
  for (std::size_t i = 0; i < checks.size(); ++i) {
    SCOPED_TRACE(checks[i].field);
    EXPECT_EQ(checks[i].field, expected[i][0]);
    EXPECT_EQ(checks[i].expected, expected[i][1]);
    EXPECT_EQ(checks[i].found, expected[i][1]);
    EXPECT_TRUE(checks[i].passed);
  }
}

TEST(CompareManifest, EachDifferenceFailsItsCheck) {
  const Manifest m = TwoSources();
  // Changes one bit of the last byte: the container's digest, which ends in 00, then ends in 01.
  const auto flip = [](platform::Sha256Digest d) {
    d[31] ^= 1;
    return d;
  };
  const struct {
    const char* what;
    // A plain function pointer, to which only lambdas without captures convert. That is why flip
    // is passed in as an argument and not captured.
    void (*change)(ManifestFound&, platform::Sha256Digest (*)(platform::Sha256Digest));
    // Where the numbers of sources differ, only "sources" is listed: the source without a partner
    // adds no failure of its own.
    std::vector<std::string> failed;
  } kCases[] = {
      {"another container of the same image",
       [](ManifestFound& f, auto fl) { f.container.sha256 = fl(f.container.sha256); },
       {"container.sha256"}},
      {"a cut container that does not decode",
       [](ManifestFound& f, auto fl) {
         f.container.size -= 11;
         f.container.sha256 = fl(f.container.sha256);
         // Without an image its five checks fail rather than disappear, while the sources, still
         // given, go on passing.
         f.image.reset();
       },
       {"container.size", "container.sha256", "image.size", "image.sha256", "image.crc32.image",
        "image.crc32.bank0", "image.crc32.bank1"}},
      {"another image, bank 1 alike",
       [](ManifestFound& f, auto fl) {
         f.image->sha256 = fl(f.image->sha256);
         f.image->crc32 ^= 1;
         f.image->bank0Crc32 ^= 1;
       },
       {"image.sha256", "image.crc32.image", "image.crc32.bank0"}},
      {"a changed source of the same size",
       [](ManifestFound& f, auto fl) { (*f.sources)[1].sha256 = fl((*f.sources)[1].sha256); },
       {"sources[1].sha256"}},
      {"the source read as another kind",
       [](ManifestFound& f, auto) { (*f.sources)[0].kind = "raw"; },
       {"sources[0].kind"}},
      {"one source of two", [](ManifestFound& f, auto) { f.sources->pop_back(); }, {"sources"}},
      {"three sources of two",
       [](ManifestFound& f, auto) { f.sources->push_back(f.sources->front()); },
       {"sources"}},
      {"no sources given: none checked", [](ManifestFound& f, auto) { f.sources.reset(); }, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ManifestFound found = FoundOf(m);
    c.change(found, flip);
    const std::vector<ManifestCheck> checks = CompareManifest(m, found);
    EXPECT_EQ(Failed(checks), c.failed);
    for (const ManifestCheck& check : checks) {
      // A check with nothing to look at reports no value, which tells it apart from one that found
      // a wrong value.
      if (check.field.starts_with("image.") && !found.image) {
        EXPECT_EQ(check.found, std::nullopt);
      }
    }
  }
  // The table's last row shows only that nothing failed, which passing checks would satisfy too.
  // The count shows that the source checks are absent: 2 of the container and 5 of the image
  // remain.
  ManifestFound none = FoundOf(m);
  none.sources.reset();
  EXPECT_EQ(CompareManifest(m, none).size(), 7u);
}

}  // namespace
}  // namespace krm
