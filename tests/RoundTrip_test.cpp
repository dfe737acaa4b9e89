// The round trip as a property, over thousands of whole images from fixed
// seeds: the code stream decodes to the image it was made from, and the banks
// Krmunpack extracts pack, through BuildContainer, into the same container
// byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/Container.h"
#include "driver/Krmunit.h"
#include "tests/Failures.h"
#include "tests/TestSupport.h"
#include "unpack/Banks.h"
#include "unpack/ContainerReader.h"

namespace krm {
namespace {

using test::Bytes;

// Two runs of 1,000 images each, so that ctest can run them side by side.
constexpr int kImagesPerRun = 1000;

// Images of the kinds containers hold (test::MakeImage): nearly erased,
// sparse, firmware-like, random, some that reach the last byte a source can
// set, and long runs of one value. Every one is a full image with its
// signature block stamped; the last byte of bank 1 is erased, since no source
// can set it.
constexpr std::array kKinds = {test::ImageKind::kNearlyErased, test::ImageKind::kSparse,
                               test::ImageKind::kFirmware,     test::ImageKind::kRandom,
                               test::ImageKind::kSourceEnds,   test::ImageKind::kRuns};

Bytes PackableImage(int n, std::uint32_t seed) {
  Bytes image = test::MakeImage(kKinds[static_cast<std::size_t>(n) % kKinds.size()],
                                seed + static_cast<std::uint32_t>(n));
  image[kImageSize - 1] = kErased;
  return image;
}

// For each image: extract its banks, raw, as Intel HEX and as S-records, pack
// each pair with BuildContainer, read the container back. The decoded image
// must be the image the banks were extracted from.
// Since the decoder accepts exactly one stream per image (fill bits 0, nothing
// after them), that container is the image's own: packing the extracted banks
// gives back the container byte for byte. Every tenth image also compares the
// bytes with the image's reference container, worked out independently.
void RoundTripImages(std::uint32_t seed) {
  test::TempDir dir;
  const std::string packed = (dir / "fw.krm").string();
  struct Files {
    std::string name0;
    std::string name1;
    BankFormat format;
    std::uint32_t base;
  };
  for (int n = 0; n < kImagesPerRun; ++n) {
    SCOPED_TRACE("image " + std::to_string(n));
    const Bytes image = PackableImage(n, seed);
    // Raw banks always; Intel HEX banks for every fifth image and S-record
    // banks for every tenth (all six kinds), with 16- or 32-byte records,
    // from address 0 or a base, which keeps the run within seconds.
    const bool sixteen = n % 20 == 0;
    const std::uint32_t base = n % 15 == 0 ? 0 : n % 3 == 0 ? 0xFFFF0000 : 0x08000000;
    for (const Files& f : {
             Files{"fw.bank0.bin", "fw.bank1.bin", BankFormat::kRaw, 0},
             Files{"fw.h00", "fw.h01", sixteen ? BankFormat::kIntelHex16 : BankFormat::kIntelHex32,
                   base},
             Files{"fw.bank0.srec", "fw.bank1.srec",
                   sixteen ? BankFormat::kSRecord16 : BankFormat::kSRecord32, base},
         }) {
      const bool hex = f.format == BankFormat::kIntelHex16 || f.format == BankFormat::kIntelHex32;
      if (f.format != BankFormat::kRaw && n % (hex ? 5 : 10) != 0) continue;
      SCOPED_TRACE(f.name0 + " from " + std::to_string(f.base));
      const std::string bank0 = (dir / f.name0).string();
      const std::string bank1 = (dir / f.name1).string();
      test::WriteText(bank0, BankFile(image.data(), 0, f.format, f.base));
      test::WriteText(bank1, BankFile(image.data(), 1, f.format, f.base));
      BuildError error;
      ASSERT_TRUE(BuildContainer(packed, bank0, bank1, error)) << error.Reason();
      // Read back as Krmunpack reads a container file.
      const CheckedContainer checked = CheckContainer(packed);
      ASSERT_TRUE(checked.Valid()) << checked.reason;
      ASSERT_TRUE(test::SameBytes(checked.contents.image, image));
      if (n % 10 == 0 && f.format == BankFormat::kRaw) {
        ASSERT_TRUE(test::SameBytes(test::ReadFile(packed), test::ReferenceContainer(image)));
      }
    }
  }
}

TEST(RoundTrip, ExtractedBanksPackIntoTheSameContainerFirstSeed) {
  RoundTripImages(20261213);
}

TEST(RoundTrip, ExtractedBanksPackIntoTheSameContainerSecondSeed) {
  RoundTripImages(4);
}

}  // namespace
}  // namespace krm
