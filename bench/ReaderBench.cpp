// The reader library (reader/) decoding whole containers: bytes per second of
// image delivered, through krmr_feed and krmr_finish. "whole" gives it the
// container in one piece and the image as its room, as Krmunpack does;
// "image" feeds it pieces of 1 KiB, with the rest of the image as the room
// each time; "page" the same pieces with a 256-byte room that is passed on
// whenever it is full, as a flasher writing flash pages does. Built against
// the fast build in krm_bench and against the small one in
// krm_bench_reader_small.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "reader/krm_reader.h"
#include "tests/TestSupport.h"

#ifndef KRM_READER_BUILD
#define KRM_READER_BUILD "fast"
#endif

namespace krm::test {
namespace {

enum class Feed { kWhole, kImage, kPage };

constexpr std::size_t kPiece = 1024;
constexpr std::size_t kPage = 256;

void Read(benchmark::State& state, ImageKind kind, Feed feed) {
  const Bytes image = MakeImage(kind);
  const Bytes container = test::ReferenceContainer(image);
  Bytes out(image.size());
  const std::size_t piece = feed == Feed::kWhole ? container.size() : kPiece;
  const std::size_t page = feed == Feed::kPage ? kPage : 0;
  for (auto _ : state) {
    krmr_reader r;
    krmr_init(&r);
    std::size_t made = 0;
    for (std::size_t at = 0; at < container.size();) {
      const std::size_t bite = std::min(piece, container.size() - at);
      std::size_t taken = 0;
      krmr_status s;
      do {
        // The room: the rest of the page, or of the image.
        const std::size_t room = page != 0 ? page - made % page : out.size() - made;
        std::size_t used = 0, n = 0;
        s = krmr_feed(&r, container.data() + at + taken, bite - taken, &used, out.data() + made,
                      room, &n);
        taken += used;
        made += n;
      } while (s == KRMR_NEED_ROOM);
      at += bite;
    }
    if (krmr_finish(&r) != KRMR_VALID) {
      state.SkipWithError("the container is not valid");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != image) state.SkipWithError("delivered bytes differ from the image");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}

void RegisterAll() {
  for (const ImageKind kind : {ImageKind::kErased, ImageKind::kRandom, ImageKind::kFirmware}) {
    for (const auto& [feed, feedName] :
         {std::pair{Feed::kWhole, "whole"}, std::pair{Feed::kImage, "image"},
          std::pair{Feed::kPage, "page"}}) {
      const std::string name = std::string("Reader/") + KRM_READER_BUILD + "/" + feedName + "/" +
                               std::string(KindName(kind));
      benchmark::RegisterBenchmark(name.c_str(), Read, kind, feed);
    }
  }
}

const int kRegistered = (RegisterAll(), 0);

}  // namespace
}  // namespace krm::test
