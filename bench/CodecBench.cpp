// Micro-benchmarks of the codec on whole images. Run on demand with
// tools/bench.sh; never part of the test suite.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <string>

#include "bench/BenchData.h"
#include "tests/TestSupport.h"
#include "vlc/Vlcunit.h"

namespace krm::bench {
namespace {

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Feed(TVLCCCompress& c, const Bytes& image) {
  c.AddBytes(image.data(), image.size());
}

// Compress alone: each iteration encodes the image into an empty output. Only
// the encoding call is timed, in CPU time of this thread (the machines are
// shared: wall time would count waiting for a core), and emptying and
// refilling the compressor between calls is not.
void EncodeImage(benchmark::State& state, ImageKind kind) {
  const Bytes image = MakeImage(kind);
  TVLCCCompress c;
  std::size_t streamSize = 0;
  for (auto _ : state) {
    c.Clear();
    Feed(c, image);
    const double start = ThreadSeconds();
    c.Compress();
    const double stop = ThreadSeconds();
    benchmark::DoNotOptimize(c.Output().data());
    streamSize = c.Output().size();
    state.SetIterationTime(stop - start);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
  state.counters["stream_bytes"] = static_cast<double>(streamSize);
}

// The step-by-step encoder of the tests (test::CompressLiteral), timed the same
// way, into an output emptied between calls.
void EncodeImageLiteral(benchmark::State& state, ImageKind kind) {
  const Bytes image = MakeImage(kind);
  Bytes out;
  for (auto _ : state) {
    out.clear();
    const double start = ThreadSeconds();
    test::CompressLiteral(image.data(), image.size(), out);
    const double stop = ThreadSeconds();
    benchmark::DoNotOptimize(out.data());
    state.SetIterationTime(stop - start);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
  state.counters["stream_bytes"] = static_cast<double>(out.size());
}

// What BuildContainer pays: a fresh compressor fed the image, then Compress;
// fed in one copy, or one AddByte per byte.
template <bool kByteByByte>
void FeedAndCompress(benchmark::State& state, ImageKind kind) {
  const Bytes image = MakeImage(kind);
  for (auto _ : state) {
    TVLCCCompress c;
    if (kByteByByte) {
      for (const std::uint8_t b : image) c.AddByte(b);
    } else {
      Feed(c, image);
    }
    c.Compress();
    benchmark::DoNotOptimize(c.Output().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}

void RegisterAll() {
  for (const ImageKind kind : {ImageKind::kErased, ImageKind::kRandom, ImageKind::kFirmware}) {
    const std::string name(KindName(kind));
    benchmark::RegisterBenchmark(("Compress/" + name).c_str(), EncodeImage, kind)->UseManualTime();
    benchmark::RegisterBenchmark(("CompressLiteral/" + name).c_str(), EncodeImageLiteral, kind)
        ->UseManualTime();
    benchmark::RegisterBenchmark(("FeedAndCompress/" + name).c_str(), FeedAndCompress<false>, kind);
    benchmark::RegisterBenchmark(("AddByteAndCompress/" + name).c_str(), FeedAndCompress<true>,
                                 kind);
  }
}

const int kRegistered = (RegisterAll(), 0);

}  // namespace
}  // namespace krm::bench
