// Micro-benchmarks of the codec on whole images. Run on demand with
// tools/bench.sh; never part of the test suite.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <string>

#include "tests/TestSupport.h"
#include "vlc/Vlcunit.h"

namespace krm::test {
namespace {

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Where WriteTo's blocks go: counted, not kept, as a file would take them.
struct CountingSink {
  std::size_t bytes = 0;
  bool Write(const void* data, std::size_t n) {
    benchmark::DoNotOptimize(data);
    bytes += n;
    return true;
  }
};

// The encoding alone: each iteration encodes the image. Compress only asks
// for the stream, which WriteTo makes a block at a time as Krmpack writes it,
// so both are timed, in CPU time of this thread (the machines are shared:
// wall time would count waiting for a core); emptying and refilling the
// compressor between calls is not.
void EncodeImage(benchmark::State& state, ImageKind kind) {
  const Bytes image = MakeImage(kind);
  TVLCCCompress c;
  std::size_t streamSize = 0;
  for (auto _ : state) {
    c.Clear();
    Feed(c, image);
    CountingSink sink;
    const double start = ThreadSeconds();
    c.Compress();
    const bool written = c.WriteTo(sink);
    const double stop = ThreadSeconds();
    benchmark::DoNotOptimize(written);
    streamSize = sink.bytes;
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

// A fresh compressor handed the image (AddBytes, as Krmpack feeds it) or fed
// one AddByte per byte, then Compress and WriteTo: the encoder's whole use,
// the memory of its input included.
template <bool kByteByByte>
void FeedAndCompress(benchmark::State& state, ImageKind kind) {
  const Bytes image = MakeImage(kind);
  for (auto _ : state) {
    TVLCCCompress c;
    if (kByteByByte) {
      Feed(c, image);
    } else {
      c.AddBytes(Bytes(image));
    }
    c.Compress();
    CountingSink sink;
    benchmark::DoNotOptimize(c.WriteTo(sink));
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
}  // namespace krm::test
