// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the console's pictures: rendering from SVG (paid once per picture and pixel ratio, on
// first use) and loading an already rendered picture (every later use).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "widgets/skinpictures.h"

namespace {

// Every picture of the set, uncached; also reports the memory the full set takes once cached.
void BM_RenderEveryPicture(benchmark::State& state) {
  const qreal dpr = state.range(0) / 100.0;
  const auto ids = SkinImageIds();
  double bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int id : ids) {
      const QImage image = RenderSkinImage(id, {}, dpr);
      bytes += image.sizeInBytes();
      benchmark::DoNotOptimize(image.constBits());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(ids.size()));
  state.counters["set_MiB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_RenderEveryPicture)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// What the main window renders when it first opens: background, logo, the twenty toolbar
// pictures, list background, four tiles, three status icons and the arrow.
void BM_RenderMainWindowSet(benchmark::State& state) {
  const int displayClass = static_cast<int>(state.range(0));
  std::vector<int> wanted = {kSlotMainBackground, kSlotLogo, kSlotListBackground, kSlotListArrow};
  for (int s = kSlotScanButton; s < kSlotScanButton + 20; ++s) wanted.push_back(s);
  for (int s = kSlotTileActive; s <= kSlotStatusReady; ++s) wanted.push_back(s);
  for (auto _ : state) {
    for (int slot : wanted)
      benchmark::DoNotOptimize(RenderSkinImage(GetSkinImageId(slot, displayClass)).constBits());
  }
}
BENCHMARK(BM_RenderMainWindowSet)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Single pictures by id: the class-0 background, the largest model picture, a toolbar button.
void BM_RenderPicture(benchmark::State& state) {
  const int id = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(RenderSkinImage(id).constBits());
}
BENCHMARK(BM_RenderPicture)->Arg(262)->Arg(284)->Arg(352)->Arg(229)->Unit(benchmark::kMicrosecond);

// A window asking again for a picture it has used before.
void BM_LoadCachedPicture(benchmark::State& state) {
  const int id = GetSkinImageId(kSlotMainBackground, 0);
  benchmark::DoNotOptimize(LoadResourceImage(id, 1.0));
  for (auto _ : state) benchmark::DoNotOptimize(LoadResourceImage(id, 1.0).cacheKey());
}
BENCHMARK(BM_LoadCachedPicture);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
