// The manifest as the tools make and check it, each as its own process:
// Krmpack --manifest writes it beside the container, Krmunpack --verify
// --manifest checks a container (and its sources) against it, and Krmunpack
// --manifest writes one for a container made elsewhere. What a manifest must
// hold comes from facts found apart from the tools: the files' bytes hashed
// as they are, the image as the tests' packing lays it out, zlib's CRC-32s.
#include <gtest/gtest.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Manifest.h"
#include "platform/sha256.h"
#include "tests/Failures.h"
#include "tests/TestSupport.h"
#include "tests/ToolRun.h"

namespace krm {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const std::string& kHead = test::kKrmpackHead;
const std::string& kExe = test::ToolRun::kPackExe;

platform::Sha256Digest DigestOf(const Bytes& bytes) {
  std::string reason;
  const auto digest = platform::Sha256Of(bytes.data(), bytes.size(), reason);
  EXPECT_TRUE(digest) << reason;
  return digest.value_or(platform::Sha256Digest{});
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0, data, static_cast<uInt>(n)));
}

// A source as the manifest must tell it: its name as given, its kind, its
// bytes.
struct SourceFile {
  std::string name;
  std::string kind;
  Bytes bytes;
};

// The manifest of the container bytes (named container) whose image is
// image, packed from sources, by tool.
Manifest Expected(const std::string& tool, const std::string& container, const Bytes& bytes,
                  const Bytes& image, const std::vector<SourceFile>& sources,
                  std::optional<std::string> firmwareVersion = std::nullopt,
                  std::optional<std::string> target = std::nullopt) {
  Manifest m;
  m.toolName = tool;
  m.toolVersion = KRM_PROJECT_VERSION;
  m.firmwareVersion = std::move(firmwareVersion);
  m.target = std::move(target);
  m.container = {container, bytes.size(), DigestOf(bytes)};
  m.image = {image.size(), DigestOf(image), Crc32(image.data(), image.size()),
             Crc32(image.data(), 65536), Crc32(image.data() + 65536, 65536)};
  for (const SourceFile& s : sources) {
    m.sources.push_back({s.name, s.kind, s.bytes.size(), DigestOf(s.bytes)});
  }
  return m;
}

class ManifestRun : public test::ToolRun {
 protected:
  void SetUp() override {
    ToolRun::SetUp();
    test::WriteText(bin() / "fw.h00", test::IntelHex(bank0_));
    test::WriteFile(bin() / "fw.bin", bank1_);
  }
  Bytes Hex0() const { return test::ReadFile(bin() / "fw.h00"); }
  Bytes Image() const { return test::PackedImage(bank0_, bank1_); }

  const Bytes bank0_ = test::RandomBytes(20000, 61);
  const Bytes bank1_ = test::RandomBytes(3000, 62);
};

// Krmpack --manifest writes the container and, after it, its manifest, both
// named as ObjectFile is (from Krmpack's folder, the current one under --cwd,
// full paths as they are), the manifest holding the names as given; a
// SourceFile2 that was dropped is no source of it.
TEST_F(ManifestRun, KrmpackWritesTheManifestBesideTheContainer) {
  fs::create_directory(bin() / "out");
  test::WriteText(work() / "fw.h00", test::IntelHex(bank0_));
  const std::string full = (bin() / "full.json").string();
  const std::string fullContainer = (bin() / "full.krm").string();
  const std::string fullSource = (bin() / "fw.h00").string();
  const SourceFile hex = {"fw.h00", "intel_hex", Hex0()};
  const SourceFile raw = {"fw.bin", "raw", bank1_};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string manifest;  // as given
    fs::path manifestFile;
    std::string container;  // as given
    fs::path containerFile;
    std::vector<SourceFile> sources;
    std::optional<std::string> version = std::nullopt;
    std::optional<std::string> target = std::nullopt;
    std::string err = "";
  };
  for (const Case& c : {
           Case{"beside Krmpack",
                {"--manifest", "out/fw.json", "--firmware-version", "2.4.1-rc1", "--target",
                 "board r3", "out/fw.krm", "fw.h00", "fw.bin"},
                "out/fw.json",
                bin() / "out/fw.json",
                "out/fw.krm",
                bin() / "out/fw.krm",
                {hex, raw},
                "2.4.1-rc1",
                "board r3"},
           Case{"--name=VALUE, no user fields",
                {"--manifest=fw.json", "fw.krm", "fw.h00", "fw.bin"},
                "fw.json",
                bin() / "fw.json",
                "fw.krm",
                bin() / "fw.krm",
                {hex, raw}},
           Case{"under --cwd",
                {"--cwd", "--target=t", "--manifest", "here.json", "here.krm", "fw.h00"},
                "here.json",
                work() / "here.json",
                "here.krm",
                work() / "here.krm",
                {hex},
                std::nullopt,
                "t"},
           Case{"full paths",
                {"--manifest", full, fullContainer, fullSource},
                full,
                full,
                fullContainer,
                fullContainer,
                {{fullSource, "intel_hex", Hex0()}}},
           Case{"SourceFile2 dropped",
                {"--manifest", "one.json", "one.krm", "fw.h00", "gone.bin"},
                "one.json",
                bin() / "one.json",
                "one.krm",
                bin() / "one.krm",
                {hex},
                std::nullopt,
                std::nullopt,
                "Krmpack: warning: SourceFile2 gone.bin is not an existing file; it was dropped "
                "and bank 1 is left erased\n"},
       }) {
    SCOPED_TRACE(c.name);
    const auto r = Pack(c.args);
    EXPECT_EQ(r.out,
              kHead + "Create " + c.container + " success.\nCreate " + c.manifest + " success.\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
    const Bytes image = c.sources.size() == 2 ? Image() : test::PackedImage(bank0_);
    const Bytes container = test::ReadFile(c.containerFile);
    EXPECT_TRUE(test::SameBytes(container, test::ReferenceContainer(image)));
    const Manifest expected =
        Expected("Krmpack", c.container, container, image, c.sources, c.version, c.target);
    EXPECT_EQ(test::ReadFile(c.manifestFile), test::AsBytes(ManifestText(expected)));
  }
}

// What Krmpack refuses before it writes anything: a manifest's field without
// --manifest or not of its form (error 001, checked before any file is
// looked at: SourceFile1 here does not exist), and a manifest whose name
// leads to ObjectFile or a source (error 004). Every file stays as it was.
TEST_F(ManifestRun, KrmpackRefusesBeforeWritingAnything) {
  test::WriteFile(bin() / "old.krm", {'o', 'l', 'd'});
  const std::string allowed = ": it takes 1 to 64 characters of printable ASCII (space to ~)\n";
  const std::string option = "Error : 001.\nKrmpack's option ";
  struct Case {
    std::vector<std::string> args;
    std::string out;  // after the rights notice
    int status;
  };
  for (const Case& c : {
           Case{{"--target", "microbit", "o.krm", "missing.h00"},
                option + "--target is a field of the manifest: give --manifest FILE with it\n",
                2},
           Case{{"--firmware-version=1.0", "--manifest", "m.json", "--firmware-version", "",
                 "o.krm", "missing.h00"},
                option + "--firmware-version is empty" + allowed,
                2},
           Case{{"--manifest", "m.json", "--firmware-version", std::string(65, '7'), "o.krm",
                 "missing.h00"},
                option + "--firmware-version holds 65 characters" + allowed,
                2},
           Case{{"--manifest", "m.json", "--target", "a\tb", "o.krm", "missing.h00"},
                option +
                    "--target holds the byte 0x09 at character 2, which is not printable "
                    "ASCII" +
                    allowed,
                2},
           Case{{"--manifest", "m.json", "--target", "caf\xC3\xA9", "o.krm", "missing.h00"},
                option +
                    "--target holds the byte 0xC3 at character 4, which is not printable "
                    "ASCII" +
                    allowed,
                2},
           Case{{"--manifest", "o.krm", "o.krm", "fw.h00"},
                "Error : 004.\no.krm cannot be written: the manifest's name leads to the same "
                "file as ObjectFile o.krm; give the manifest a name of its own\n",
                1},
           Case{{"--manifest", "./old.krm", "old.krm", "fw.h00"},
                "Error : 004.\n./old.krm cannot be written: the manifest's name leads to the same "
                "file as ObjectFile old.krm; give the manifest a name of its own\n",
                1},
           Case{{"--manifest", "./fw.h00", "o.krm", "fw.h00", "fw.bin"},
                "Error : 004.\n./fw.h00 cannot be written: the manifest's name leads to the same "
                "file as SourceFile1 fw.h00; give the manifest a name of its own\n",
                1},
           Case{{"--manifest", "fw.bin", "o.krm", "fw.h00", "fw.bin"},
                "Error : 004.\nfw.bin cannot be written: the manifest's name leads to the same "
                "file as SourceFile2 fw.bin; give the manifest a name of its own\n",
                1},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto r = Pack(c.args);
    EXPECT_EQ(r.out, kHead + c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(test::ListDir(bin()),
              (std::vector<std::string>{kExe, "fw.bin", "fw.h00", "old.krm"}));
    EXPECT_EQ(test::ReadFile(bin() / "old.krm"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(test::ReadFile(bin() / "fw.bin"), bank1_);
  }
}

// Whole or absent: under --strict a warning stops the run before either file
// is touched; a manifest that cannot be made leaves the old container. A
// manifest that cannot be put in place once the container is (its name is a
// folder) fails the run, naming both; one whose name, not taken before,
// turns out to lead to the container just written (two spellings of one
// name) is not put in place over it.
TEST_F(ManifestRun, KrmpackWritesBothFilesOrNeither) {
  const Bytes oldContainer = {'o', 'l', 'd'};
  const Bytes oldManifest = test::AsBytes("{}\n");
  fs::create_directory(bin() / "adir");
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err = "";
  };
  for (const Case& c : {
           Case{{"--strict", "--manifest", "old.json", "old.krm", "fw.h00", "gone.bin"},
                "Error : 007.\nold.krm was not written: 1 warning, which is an error under "
                "--strict (on standard error)\n",
                "Krmpack: error (--strict): SourceFile2 gone.bin is not an existing file; it was "
                "dropped and bank 1 is left erased\n"},
           Case{{"--manifest", "no/such/m.json", "old.krm", "fw.h00"},
                "Error : 004.\nno/such/m.json cannot be written: No such file or directory\n"},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    test::WriteFile(bin() / "old.krm", oldContainer);
    test::WriteFile(bin() / "old.json", oldManifest);
    const auto r = Pack(c.args);
    EXPECT_EQ(r.out, kHead + c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test::ReadFile(bin() / "old.krm"), oldContainer);
    EXPECT_EQ(test::ReadFile(bin() / "old.json"), oldManifest);
    EXPECT_EQ(test::ListDir(bin()),
              (std::vector<std::string>{kExe, "adir", "fw.bin", "fw.h00", "old.json", "old.krm"}));
    EXPECT_TRUE(fs::is_empty(bin() / "adir"));
  }

  auto r = Pack({"--manifest", "adir", "old.krm", "fw.h00"});
  EXPECT_EQ(r.out, kHead +
                       "Error : 004.\nadir cannot be written: Is a directory; old.krm was written "
                       "without it, and an earlier manifest of that name does not match it\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::SameBytes(test::ReadFile(bin() / "old.krm"), test::PackedContainer(bank0_)));
  EXPECT_TRUE(fs::is_empty(bin() / "adir"));

  r = Pack({"--manifest", "./new.krm", "new.krm", "fw.h00"});
  EXPECT_EQ(r.out, kHead +
                       "Error : 004.\n./new.krm cannot be written: the manifest's name leads to "
                       "the same file as ObjectFile new.krm, which was written without a manifest; "
                       "give the manifest a name of its own\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(test::SameBytes(test::ReadFile(bin() / "new.krm"), test::PackedContainer(bank0_)));
  EXPECT_EQ(test::ListDir(bin()), (std::vector<std::string>{kExe, "adir", "fw.bin", "fw.h00",
                                                            "new.krm", "old.json", "old.krm"}));
}

// Krmunpack's checks of a container against a manifest, on the bundled
// example (whose container, with byte 0x100 ^= 0x04, is valid and holds
// another image): the container and its manifest made by Krmpack in the
// working folder, where Krmunpack takes its names.
class ManifestCheck : public test::ToolRun {
 protected:
  void SetUp() override {
    ToolRun::SetUp();
    for (const char* name : {"example.h00", "example.h01"}) {
      fs::copy_file(fs::path(KRM_EXAMPLES_DIR) / name, work() / name);
    }
    const auto r = Pack({"--cwd", "--manifest", "fw.json", "--firmware-version", "1.4.0", "fw.krm",
                         "example.h00", "example.h01"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    container_ = test::ReadFile(work() / "fw.krm");
  }

  // The line of a check that failed: found, and the manifest's value.
  static std::string Line(const std::string& file, const std::string& field,
                          const std::string& found, const std::string& expected) {
    return file + ": " + field + " is " + found + ", the manifest says " + expected + "\n";
  }
  static std::string Sha(const Bytes& bytes) { return platform::HexText(DigestOf(bytes)); }
  static std::string Crc(const std::uint8_t* data, std::size_t n) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", Crc32(data, n));
    return text;
  }
  // The image a container decodes to, by the tests' own reading.
  static Bytes ImageOf(const Bytes& container) {
    const auto r = test::ReferenceDecode(Bytes(container.begin() + 256, container.end()), 131072,
                                         {.offset = 256, .image = 0});
    EXPECT_EQ(r.fault.kind, KRMR_FAULT_NONE);
    return r.bytes;
  }

  Bytes container_;
};

// The pair as made passes, from a file and from standard input, with and
// without its sources; each change fails with status 1 and a line for each
// field that differs, naming it with what was found and what the manifest
// says: a container valid but of another image, a manifest of another build,
// a source changed (the same image from other bytes), one source where the
// manifest has two, a container cut short (invalid: its fault, and the image
// cannot be checked).
TEST_F(ManifestCheck, KrmunpackChecksEachFieldAgainstTheManifest) {
  Bytes flipped = container_;
  flipped[0x100] ^= 0x04;
  test::WriteFile(work() / "flipped.krm", flipped);
  const Bytes cut(container_.begin(), container_.begin() + 50000);
  test::WriteFile(work() / "cut.krm", cut);
  // Another build: bank 1 from bank 0's source as well.
  ASSERT_EQ(
      Pack({"--cwd", "--manifest", "other.json", "other.krm", "example.h00", "example.h00"}).status,
      0);
  const Bytes other = test::ReadFile(work() / "other.krm");
  // The same records with other line ends (CR LF for LF, or LF for CR LF):
  // the same image, other bytes.
  const Bytes h01 = test::ReadFile(work() / "example.h01");
  std::string ends;
  for (const std::uint8_t byte : h01) {
    if (byte == '\n' && (ends.empty() || ends.back() != '\r')) ends += '\r';
    if (byte != '\r') ends += static_cast<char>(byte);
  }
  ASSERT_NE(ends.size(), h01.size());
  test::WriteText(work() / "ends.h01", ends);
  const Bytes image = ImageOf(container_);
  const Bytes flippedImage = ImageOf(flipped);
  const Bytes otherImage = ImageOf(other);
  const std::string decodes =
      " cannot be checked: the container does not decode; the manifest says ";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err = "";
    const Bytes* input = nullptr;
  };
  for (const Case& c : {
           Case{"as made", {"fw.krm"}, 0, "fw.krm matches manifest fw.json\n"},
           Case{"with its sources",
                {"fw.krm", "example.h00", "example.h01"},
                0,
                "fw.krm matches example.h00 example.h01\nfw.krm matches manifest fw.json\n"},
           Case{"standard input",
                {"-"},
                0,
                "standard input matches manifest fw.json\n",
                "",
                &container_},
           Case{"valid, another image",
                {"flipped.krm"},
                1,
                Line("flipped.krm", "container.sha256", Sha(flipped), Sha(container_)) +
                    Line("flipped.krm", "image.sha256", Sha(flippedImage), Sha(image)) +
                    Line("flipped.krm", "image.crc32.image", Crc(flippedImage.data(), 131072),
                         Crc(image.data(), 131072)) +
                    Line("flipped.krm", "image.crc32.bank0", Crc(flippedImage.data(), 65536),
                         Crc(image.data(), 65536))},
           Case{"another build",
                {"--manifest", "other.json", "fw.krm"},
                1,
                Line("fw.krm", "container.size", std::to_string(container_.size()),
                     std::to_string(other.size())) +
                    Line("fw.krm", "container.sha256", Sha(container_), Sha(other)) +
                    Line("fw.krm", "image.sha256", Sha(image), Sha(otherImage)) +
                    Line("fw.krm", "image.crc32.image", Crc(image.data(), 131072),
                         Crc(otherImage.data(), 131072)) +
                    Line("fw.krm", "image.crc32.bank1", Crc(image.data() + 65536, 65536),
                         Crc(otherImage.data() + 65536, 65536))},
           Case{"a source changed",
                {"fw.krm", "example.h00", "ends.h01"},
                1,
                "fw.krm matches example.h00 ends.h01\n" +
                    Line("ends.h01", "sources[1].size", std::to_string(ends.size()),
                         std::to_string(h01.size())) +
                    Line("ends.h01", "sources[1].sha256", Sha(test::AsBytes(ends)), Sha(h01))},
           Case{"one source of two",
                {"fw.krm", "example.h00"},
                1,
                "fw.krm does not match example.h00: 16,412 bytes differ in 1 range\n"
                "Bank 0     the same\n"
                "Bank 1     16,412 bytes differ, 1 range\n"
                "           0x0000-0x401B  16,412 bytes\n" +
                    Line("fw.krm", "sources", "1", "2")},
           Case{"cut short",
                {"cut.krm"},
                1,
                Line("cut.krm", "container.size", "50000", std::to_string(container_.size())) +
                    Line("cut.krm", "container.sha256", Sha(cut), Sha(container_)) +
                    "cut.krm: image.size" + decodes + "131072\n" + "cut.krm: image.sha256" +
                    decodes + Sha(image) + "\n" + "cut.krm: image.crc32.image" + decodes +
                    Crc(image.data(), 131072) + "\n" + "cut.krm: image.crc32.bank0" + decodes +
                    Crc(image.data(), 65536) + "\n" + "cut.krm: image.crc32.bank1" + decodes +
                    Crc(image.data() + 65536, 65536) + "\n",
                "Krmunpack: cut.krm: code stream ends at offset 0xC350 bit 0, after 66,053 of "
                "131,072 bytes\n"},
       }) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--verify"};
    if (c.args[0] != "--manifest") args.insert(args.end(), {"--manifest", "fw.json"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = c.input != nullptr ? UnpackFrom(*c.input, args) : Unpack(args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

// A manifest that cannot be used ends the run with status 2 before the
// container is read, with a line that names the file and what is wrong:
// not there, too large to be one, not JSON (its line and column), another
// format version, a field missing or of another type.
TEST_F(ManifestCheck, KrmunpackRefusesAManifestItCannotUse) {
  const std::string made = [this] {
    const Bytes m = test::ReadFile(work() / "fw.json");
    return std::string(m.begin(), m.end());
  }();
  const auto replaced = [&made](const std::string& from, const std::string& to) {
    std::string text = made;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  test::WriteText(work() / "large.json", std::string(1024 * 1024 + 1, ' '));
  struct Case {
    const char* name;
    std::string text;  // written to m.json; none: no such file
    std::string err;
  };
  for (const Case& c : {
           Case{"missing", "", "Krmunpack: m.json: cannot read: No such file or directory\n"},
           Case{"not JSON", "{\n  \"format\": krmpack\n}\n",
                "Krmunpack: m.json: not JSON, at line 2, column 13: syntax error while parsing "
                "value - invalid literal; last read: '\"format\": k'\n"},
           Case{"another format version",
                replaced("\"format_version\": 1", "\"format_version\": 2"),
                "Krmunpack: m.json: format_version 2 is not one that Krmunpack reads (it reads "
                "1)\n"},
           Case{"not a manifest", "{\"format\": \"something-else\"}",
                "Krmunpack: m.json: not a manifest: its \"format\" is \"something-else\", not "
                "\"krmpack-manifest\"\n"},
           Case{"a field missing", replaced(",\n      \"bank1\": \"077943CD\"", ""),
                "Krmunpack: m.json: image.crc32.bank1 is missing; it holds a CRC-32 (8 upper-case "
                "hexadecimal digits)\n"},
           Case{"a field of another type", replaced("\"size\": 90849", "\"size\": \"90849\""),
                "Krmunpack: m.json: container.size holds a string, not a size in bytes (a whole "
                "number)\n"},
       }) {
    SCOPED_TRACE(c.name);
    fs::remove(work() / "m.json");
    if (!c.text.empty()) test::WriteText(work() / "m.json", c.text);
    const auto r = Unpack({"--verify", "--manifest", "m.json", "fw.krm"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);
  }
  const auto r = Unpack({"--verify", "--json", "--manifest", "large.json", "fw.krm"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Krmunpack: large.json: cannot read: it holds 1,048,577 bytes, more than a "
            "manifest's 1,048,576 at most\n");
  EXPECT_EQ(r.status, 2);
}

// --json: the verify report as before, with "manifest" added: the file,
// whether the container matches it, and every check in order (the field, the
// manifest's value, the one found, whether they agree). Without --manifest
// the report has no such key.
TEST_F(ManifestCheck, KrmunpackJsonReportsEveryCheck) {
  Bytes flipped = container_;
  flipped[0x100] ^= 0x04;
  test::WriteFile(work() / "flipped.krm", flipped);
  const Bytes image = ImageOf(container_);
  const Bytes flippedImage = ImageOf(flipped);
  const auto r = Unpack(
      {"--verify", "--json", "--manifest", "fw.json", "flipped.krm", "example.h00", "example.h01"});
  EXPECT_EQ(r.status, 1);
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(r.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"container", "valid", "fault", "container_fault",
                                            "warnings", "sources", "matches", "differences",
                                            "differences_total", "expected_crc32", "image_crc32",
                                            "crc32_matches", "manifest"}));
  EXPECT_EQ(j["valid"], true);
  EXPECT_EQ(j["matches"], false);
  const auto& m = j["manifest"];
  EXPECT_EQ(m["file"], "fw.json");
  EXPECT_EQ(m["matches"], false);
  const Bytes h00 = test::ReadFile(work() / "example.h00");
  const Bytes h01 = test::ReadFile(work() / "example.h01");
  struct Check {
    std::string field;
    std::string expected;
    std::string found;
  };
  const std::vector<Check> checks = {
      {"container.size", std::to_string(container_.size()), std::to_string(flipped.size())},
      {"container.sha256", Sha(container_), Sha(flipped)},
      {"image.size", "131072", "131072"},
      {"image.sha256", Sha(image), Sha(flippedImage)},
      {"image.crc32.image", Crc(image.data(), 131072), Crc(flippedImage.data(), 131072)},
      {"image.crc32.bank0", Crc(image.data(), 65536), Crc(flippedImage.data(), 65536)},
      {"image.crc32.bank1", Crc(image.data() + 65536, 65536),
       Crc(flippedImage.data() + 65536, 65536)},
      {"sources", "2", "2"},
      {"sources[0].kind", "intel_hex", "intel_hex"},
      {"sources[0].size", std::to_string(h00.size()), std::to_string(h00.size())},
      {"sources[0].sha256", Sha(h00), Sha(h00)},
      {"sources[1].kind", "intel_hex", "intel_hex"},
      {"sources[1].size", std::to_string(h01.size()), std::to_string(h01.size())},
      {"sources[1].sha256", Sha(h01), Sha(h01)},
  };
  ASSERT_EQ(m["checks"].size(), checks.size()) << m.dump(2);
  for (std::size_t i = 0; i < checks.size(); ++i) {
    SCOPED_TRACE(checks[i].field);
    const auto& c = m["checks"][i];
    EXPECT_EQ(c["field"], checks[i].field);
    EXPECT_EQ(c["expected"], checks[i].expected);
    EXPECT_EQ(c["found"], checks[i].found);
    EXPECT_EQ(c["passed"], checks[i].expected == checks[i].found);
  }

  // A container that does not decode: nothing found for the image's checks.
  test::WriteFile(work() / "cut.krm", Bytes(container_.begin(), container_.begin() + 300));
  const auto cut =
      nlohmann::json::parse(Unpack({"--verify", "--json", "--manifest", "fw.json", "cut.krm"}).out);
  ASSERT_EQ(cut["manifest"]["checks"].size(), 7u);
  EXPECT_TRUE(cut["manifest"]["checks"][3]["found"].is_null());
  EXPECT_EQ(cut["manifest"]["checks"][3]["passed"], false);
  // One that cannot be read: no checks, and no verdict.
  const auto missing = nlohmann::json::parse(
      Unpack({"--verify", "--json", "--manifest", "fw.json", "missing.krm"}).out);
  EXPECT_TRUE(missing["manifest"]["matches"].is_null());
  EXPECT_TRUE(missing["manifest"]["checks"].empty());

  EXPECT_FALSE(
      nlohmann::json::parse(Unpack({"--verify", "--json", "fw.krm"}).out).contains("manifest"));
}

// Krmunpack --manifest FILE CONTAINER writes a manifest of a container made
// elsewhere: the tool Krmunpack, the user's fields as given, the container
// named as given (standard input "-"), its image, no sources; one that
// --verify --manifest then passes. It never writes over the container, nor
// over another file without --force, and writes nothing for an invalid
// container.
TEST_F(ManifestCheck, KrmunpackWritesAManifestOfAContainerMadeElsewhere) {
  const Bytes image = ImageOf(container_);
  const std::string wrote = "made.json: manifest of fw.krm, 90,849 bytes, image CRC-32 36432682\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;  // before the container
    std::string container;
    std::optional<std::string> version = std::nullopt;
    std::optional<std::string> target = std::nullopt;
  };
  for (const Case& c : {
           Case{"plain", {}, "fw.krm"},
           Case{"with the user's fields",
                {"--firmware-version=3.0", "--target", "microbit-v1"},
                "fw.krm",
                "3.0",
                "microbit-v1"},
           Case{"from standard input", {}, "-"},
       }) {
    SCOPED_TRACE(c.name);
    fs::remove(work() / "made.json");
    std::vector<std::string> args = {"--manifest", "made.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(c.container);
    const auto r = c.container == "-" ? UnpackFrom(container_, args) : Unpack(args);
    EXPECT_EQ(r.out, c.container == "-" ? "made.json: manifest of standard input, 90,849 bytes, "
                                          "image CRC-32 36432682\n"
                                        : wrote);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const Manifest expected =
        Expected("Krmunpack", c.container, container_, image, {}, c.version, c.target);
    EXPECT_EQ(test::ReadFile(work() / "made.json"), test::AsBytes(ManifestText(expected)));
    const auto check = Unpack({"--verify", "--manifest", "made.json", "fw.krm"});
    EXPECT_EQ(check.out, "fw.krm matches manifest made.json\n");
    EXPECT_EQ(check.status, 0);
  }

  const Bytes made = test::ReadFile(work() / "made.json");
  Bytes cut(container_.begin(), container_.begin() + 1000);
  test::WriteFile(work() / "cut.krm", cut);
  struct Refusal {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  for (const Refusal& c : {
           Refusal{{"--manifest", "made.json", "fw.krm"},
                   2,
                   "Krmunpack: made.json: exists; use --force to replace it\n"},
           Refusal{{"--manifest", "./fw.krm", "--force", "fw.krm"},
                   2,
                   "Krmunpack: ./fw.krm: cannot write: this is the container being read, which is "
                   "never written over\n"},
           Refusal{{"--manifest", "made.json", "--force", "cut.krm"},
                   1,
                   "Krmunpack: cut.krm: code stream ends inside a code at offset 0x3E7 bit 2 "
                   "(after 781 of 131,072 bytes)\n"},
       }) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const auto r = Unpack(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(test::ReadFile(work() / "made.json"), made);
    EXPECT_EQ(test::ReadFile(work() / "fw.krm"), container_);
  }
  const auto r = Unpack({"--manifest", "made.json", "--force", "--target", "t", "fw.krm"});
  EXPECT_EQ(r.out, wrote);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(test::ReadFile(work() / "made.json"),
            test::AsBytes(ManifestText(
                Expected("Krmunpack", "fw.krm", container_, image, {}, std::nullopt, "t"))));
}

}  // namespace
}  // namespace krm
