// The manifest as the tools make and check it, each as its own process:
// Krmpack --manifest writes it beside the container, Krmunpack --verify
// --manifest checks a container (and its sources) against it, and Krmunpack
// --manifest writes one for a container made elsewhere. What a manifest must
// hold comes from facts found apart from the tools: the files' bytes hashed
// as they are, the image as the tests' packing lays it out, zlib's CRC-32s.
#include <gtest/gtest.h>
#include <zlib.h>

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

}  // namespace
}  // namespace krm
