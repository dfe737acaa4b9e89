// The decoder on the code streams of whole images: bytes per second of output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/BenchData.h"
#include "vlc/Vlcdecode.h"
#include "vlc/Vlcunit.h"

namespace krm::bench {
namespace {

// The stream is made once, before the loop, so the timed iterations hold the decoding alone, into
// an output buffer that already has the image's size.
void Decode(benchmark::State& state, ImageKind kind) {
  const Bytes image = MakeImage(kind);
  TVLCCCompress c;
  c.AddBytes(image.data(), image.size());
  c.Compress();
  const Bytes& stream = c.Output();
  Bytes out(image.size());
  for (auto _ : state) {
    DecodeError error;
    if (!TVLCCDecompress::DecodeInto(stream.data(), stream.size(), out.data(), out.size(), error)) {
      state.SkipWithError("the stream does not decode");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Compared once after the loop, outside the timing, so it is the last iteration's output that is
  // checked.
  if (out != image) state.SkipWithError("decoded bytes differ from the image");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
}

void RegisterAll() {
  for (const ImageKind kind : {ImageKind::kErased, ImageKind::kRandom, ImageKind::kFirmware}) {
    benchmark::RegisterBenchmark(("Decode/" + std::string(KindName(kind))).c_str(), Decode, kind);
  }
}

// Initialising this constant registers the benchmarks during static initialisation; the comma
// operator drops the void result and yields 0.
const int kRegistered = (RegisterAll(), 0);

}  // namespace
}  // namespace krm::bench
