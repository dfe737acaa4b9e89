#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "tests/TestSupport.h"

namespace krm::platform {
namespace {

std::string Digest(std::string_view message) {
  std::string reason;
  const auto digest = Sha256Of(message.data(), message.size(), reason);
  EXPECT_TRUE(digest) << reason;
  return digest ? HexText(*digest) : reason;
}

std::string Digest(const test::Bytes& bytes) {
  return Digest(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The known answers of FIPS 180-2 (appendix B) and its one-million-byte
// message.
TEST(Sha256, KnownAnswers) {
  const struct {
    std::string message;
    const char* digest;
  } kCases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message.substr(0, 16));
    EXPECT_EQ(Digest(c.message), c.digest);
  }
}

// Digests computed once with sha256sum and Python's hashlib over the bytes of
// test::RandomBytes: a large buffer, and every length from 0 to 300 bytes
// (each padding case: a last block with room for the length, without it, and
// full), as the digest of the 301 digests one after the other.
TEST(Sha256, IndependentDigestsOfGeneratedBytes) {
  EXPECT_EQ(Digest(test::RandomBytes(3 * 1024 * 1024 + 17, 2026)),
            "7f5607f3ab9637f71322588439e2f685999d815d8379e2b26a78326e54f92746");

  const test::Bytes bytes = test::RandomBytes(300, 7);
  Sha256 chain;
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    std::string reason;
    const auto digest = Sha256Of(bytes.data(), n, reason);
    ASSERT_TRUE(digest) << reason;
    chain.Update(digest->data(), digest->size());
  }
  Sha256Digest digest;
  ASSERT_TRUE(chain.Final(digest)) << chain.Reason();
  EXPECT_EQ(HexText(digest), "2874b00891379f48d24028199145aaa502a1ead6eb15ea07ae6df013a2ef48b5");
}

// A message given in pieces hashes as the same message in one piece, for
// every piece size from 1 byte to past two blocks, pieces of no bytes
// between them, and pieces of growing sizes.
TEST(Sha256, PiecesOfEverySizeGiveTheOnePieceDigest) {
  const test::Bytes bytes = test::RandomBytes(1000, 11);
  const std::string whole = Digest(bytes);
  for (std::size_t piece = 1; piece <= 140; ++piece) {
    SCOPED_TRACE(piece);
    Sha256 hash;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      hash.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
      hash.Update(bytes.data(), 0);
    }
    Sha256Digest digest;
    ASSERT_TRUE(hash.Final(digest)) << hash.Reason();
    EXPECT_EQ(HexText(digest), whole);
  }
  Sha256 growing;
  for (std::size_t at = 0, piece = 0; at < bytes.size(); at += piece, ++piece)
    growing.Update(bytes.data() + at, std::min(piece, bytes.size() - at));
  Sha256Digest digest;
  ASSERT_TRUE(growing.Final(digest)) << growing.Reason();
  EXPECT_EQ(HexText(digest), whole);
}

// A digest is taken once: the hasher says so, rather than give the digest of
// a message that was never asked for.
TEST(Sha256, SpentAfterFinal) {
  Sha256 hash;
  hash.Update("abc", 3);
  Sha256Digest digest;
  ASSERT_TRUE(hash.Final(digest));
  EXPECT_FALSE(hash.Final(digest));
  EXPECT_NE(hash.Reason(), "");
  Sha256 again;
  ASSERT_TRUE(again.Final(digest));
  again.Update("abc", 3);
  EXPECT_FALSE(again.Final(digest));
}

// A file's digest is that of its bytes, read in pieces (a file of several,
// the last one short; an empty file); what is no regular file, or not there,
// is refused with the reason.
TEST(Sha256, DigestFileReadsTheWholeFile) {
  test::TempDir dir;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{40000}}) {
    SCOPED_TRACE(size);
    const test::Bytes bytes = test::RandomBytes(size, 12);
    test::WriteFile(dir / "file", bytes);
    FileDigest digest;
    std::string reason;
    ASSERT_TRUE(DigestFile((dir / "file").string(), digest, reason)) << reason;
    EXPECT_EQ(digest.size, size);
    EXPECT_EQ(HexText(digest.sha256), Digest(bytes));
  }
  std::filesystem::create_directory(dir / "folder");
  for (const auto& [name, why] :
       {std::pair<std::string, std::string>{"folder", "not a regular file"}, {"missing", ""}}) {
    SCOPED_TRACE(name);
    FileDigest digest;
    std::string reason;
    EXPECT_FALSE(DigestFile((dir / name).string(), digest, reason));
    EXPECT_NE(reason, "");
    if (!why.empty()) {
      EXPECT_EQ(reason, why);
    }
  }
}

TEST(Sha256, HexTextBothWays) {
  const std::string hex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  const auto digest = DigestOfHex(hex);
  ASSERT_TRUE(digest);
  EXPECT_EQ((*digest)[0], 0xBA);
  EXPECT_EQ((*digest)[31], 0xAD);
  EXPECT_EQ(HexText(*digest), hex);
  for (const std::string& bad :
       {std::string("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"),
        hex.substr(1), hex + "0", std::string(), hex.substr(0, 63) + "g",
        hex.substr(0, 63) + " "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(DigestOfHex(bad));
  }
}

}  // namespace
}  // namespace krm::platform
