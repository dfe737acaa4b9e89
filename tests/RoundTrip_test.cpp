// The round trip as a property, over thousands of whole images from fixed
// seeds: the code stream decodes to the image it was made from, and the banks
// Krmunpack extracts pack, through BuildContainer, into the same container
// byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "driver/Container.h"
#include "driver/Krmunit.h"
#include "tests/TestSupport.h"
#include "unpack/Banks.h"
#include "unpack/ContainerReader.h"
#include "vlc/Vlcunit.h"

namespace krm {
namespace {

using test::Bytes;

// Two runs of 1,000 images each, so that ctest can run them side by side.
constexpr int kImagesPerRun = 1000;

// Images of the kinds containers hold: erased, sparse, firmware-like, random,
// and some that reach the last byte a source can set. Every one is a full
// image with its signature block stamped, and the last byte of bank 1 erased,
// since no source can set it.
class ImageMaker {
 public:
  explicit ImageMaker(std::uint32_t seed) : rng_(seed) {}

  Bytes Make(int kind) {
    Bytes image(kImageSize, kErased);
    switch (kind % 6) {
      case 0:  // erased, or nearly: a few bytes anywhere
        for (std::size_t n = Below(4); n > 0; --n) image[Below(kImageSize)] = Byte();
        break;
      case 1:  // sparse: a few runs of data in either bank
        for (std::size_t n = 1 + Below(8); n > 0; --n) {
          const std::size_t at = Below(kImageSize);
          const std::size_t length = std::min<std::size_t>(1 + Below(3000), kImageSize - at);
          for (std::size_t i = 0; i < length; ++i) image[at + i] = CodeByte();
        }
        break;
      case 2:  // firmware-like: code from each bank's start, erased above it
        for (std::size_t bank = 0; bank < 2; ++bank) {
          if (bank == 1 && Below(2) == 0) break;
          const std::size_t length = Below(kBank1Offset);
          for (std::size_t i = 0; i < length; ++i) {
            image[bank * kBank1Offset + i] = Below(50) == 0 ? kErased : CodeByte();
          }
        }
        break;
      case 3:  // random bytes everywhere
        for (auto& b : image) b = Byte();
        break;
      case 4:  // the last bytes a source sets, and little else
        image[kSignatureOffset - 1] = Byte();
        image[kBank1Offset + kBankSize - 2] = Byte();
        image[Below(kSignatureOffset)] = 0x00;
        break;
      default:  // long runs of one value, 0x00 among them
        for (std::size_t at = 0; at < kImageSize;) {
          const std::size_t length = std::min<std::size_t>(1 + Below(20000), kImageSize - at);
          const std::uint8_t value = Below(3) == 0 ? 0x00 : Byte();
          std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), length, value);
          at += length;
        }
        break;
    }
    image[kImageSize - 1] = kErased;
    StampSignature(image.data());
    return image;
  }

 private:
  std::size_t Below(std::size_t n) { return rng_() % n; }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(rng_()); }
  // Bytes as they come in machine code: many zeros, small values and 0xFF.
  std::uint8_t CodeByte() {
    switch (Below(4)) {
      case 0:
        return 0x00;
      case 1:
        return static_cast<std::uint8_t>(Below(16));
      case 2:
        return kErased;
      default:
        return Byte();
    }
  }
  std::mt19937 rng_;
};

Bytes MakeContainer(const Bytes& image) {
  TVLCCCompress compressor;
  for (const std::uint8_t b : image) compressor.AddByte(b);
  compressor.Compress();
  const ContainerHeader header = MakeContainerHeader();
  const Bytes& stream = compressor.Output();
  Bytes container(header.size() + stream.size());
  for (std::size_t i = 0; i < container.size(); ++i) {
    container[i] = i < kHeaderSize ? header[i] : stream[i - kHeaderSize];
  }
  return container;
}

Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// For each image: extract its banks, raw and as Intel HEX, pack each pair with
// BuildContainer, read the container back. The decoded image must be the
// image the banks were extracted from.
// Since the decoder accepts exactly one stream per image (fill bits 0, nothing
// after them), that container is the image's own: packing the extracted banks
// gives back the container byte for byte. Every tenth image also compares the
// bytes with the image encoded directly.
void RoundTripImages(std::uint32_t seed) {
  test::TempDir dir;
  const std::string packed = (dir / "fw.krm").string();
  ImageMaker maker(seed);
  for (int n = 0; n < kImagesPerRun; ++n) {
    SCOPED_TRACE("image " + std::to_string(n));
    const Bytes image = maker.Make(n);
    // Raw banks always; Intel HEX banks, with 16- or 32-byte records, for
    // every fifth image (all six kinds), which keeps the run within seconds.
    const BankFormat hexFormat = n % 10 == 0 ? BankFormat::kIntelHex16 : BankFormat::kIntelHex32;
    for (const auto& [name0, name1, format] :
         {std::tuple<std::string, std::string, BankFormat>{"fw.bank0.bin", "fw.bank1.bin",
                                                           BankFormat::kRaw},
          {"fw.h00", "fw.h01", hexFormat}}) {
      if (format != BankFormat::kRaw && n % 5 != 0) continue;
      const std::string bank0 = (dir / name0).string();
      const std::string bank1 = (dir / name1).string();
      test::WriteFile(bank0, AsBytes(BankFile(image.data(), 0, format)));
      test::WriteFile(bank1, AsBytes(BankFile(image.data(), 1, format)));
      BuildError error;
      ASSERT_TRUE(BuildContainer(packed, bank0, bank1, error)) << error.Reason();
      // Read back as Krmunpack reads a container file.
      const CheckedContainer checked = CheckContainer(packed);
      ASSERT_TRUE(checked.Valid()) << checked.reason;
      ASSERT_TRUE(checked.contents.image == image) << name0;
      if (n % 10 == 0 && format == BankFormat::kRaw) {
        ASSERT_TRUE(test::ReadFile(packed) == MakeContainer(image));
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
