// The reader library (reader/) on whole containers fed in pieces of 1 KiB:
// bytes per second of image delivered. "page" gives it a 256-byte room that is
// passed on whenever it is full, as a flasher writing flash pages does;
// "image" gives it the rest of the image buffer each time. Built against the
// fast build in krm_bench and against the small one in krm_bench_reader_small.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/BenchData.h"
#include "reader/krm_reader.h"

#ifndef KRM_READER_BUILD
#define KRM_READER_BUILD "fast"
#endif

namespace krm::bench {
namespace {

constexpr std::size_t kPiece = 1024;

void Read(benchmark::State& state, ImageKind kind, std::size_t page) {
  const Bytes image = MakeImage(kind);
  const Bytes container = test::ReferenceContainer(image);
  Bytes out(image.size());
  for (auto _ : state) {
    krmr_reader r;
    krmr_init(&r);
    std::size_t made = 0;
    for (std::size_t at = 0; at < container.size();) {
      const std::size_t piece = std::min(kPiece, container.size() - at);
      std::size_t taken = 0;
      krmr_status s;
      do {
        // The room: the rest of the page, or of the image.
        const std::size_t room = page != 0 ? page - made % page : out.size() - made;
        std::size_t used = 0, n = 0;
        s = krmr_feed(&r, container.data() + at + taken, piece - taken, &used, out.data() + made,
                      room, &n);
        taken += used;
        made += n;
      } while (s == KRMR_NEED_ROOM);
      at += piece;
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
    for (const std::size_t page : {std::size_t{0}, std::size_t{256}}) {
      const std::string name = std::string("Reader/") + KRM_READER_BUILD + "/" +
                               (page != 0 ? "page/" : "image/") + std::string(KindName(kind));
      benchmark::RegisterBenchmark(name.c_str(), Read, kind, page);
    }
  }
}

const int kRegistered = (RegisterAll(), 0);

}  // namespace
}  // namespace krm::bench
