// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of a text by id (lookup, English fallback, checked formatting) and of reading a table.
#include <benchmark/benchmark.h>

#include <QFile>

#include "common/langstring.h"

namespace {

using namespace quorvix;

void BM_LoadLangStringPlain(benchmark::State& state) {
  SetCurrentLanguage(1031, kLangIdNeutral);
  for (auto _ : state) benchmark::DoNotOptimize(LoadLangString(300));
}
BENCHMARK(BM_LoadLangStringPlain);

void BM_LoadLangStringWithArgument(benchmark::State& state) {
  SetCurrentLanguage(1041, kLangIdNeutral);
  const QString name = QStringLiteral("LAN 1");
  for (auto _ : state) benchmark::DoNotOptimize(LoadLangString(232, name));
}
BENCHMARK(BM_LoadLangStringWithArgument);

void BM_FormatTimeStamp(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatString(u"%02d%02d%02d%02d%04d.%02d", 3, 7, 9, 5, 2013, 4));
  }
}
BENCHMARK(BM_FormatTimeStamp);

// What the first text of a run costs per table.
void BM_ParseTable(benchmark::State& state) {
  QFile file(QStringLiteral(":/quorvix/lang/jpn.txt"));
  if (!file.open(QIODevice::ReadOnly)) {
    state.SkipWithError("table not compiled in");
    return;
  }
  const QByteArray data = file.readAll();
  for (auto _ : state) benchmark::DoNotOptimize(CStringTable::Parse(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * data.size());
}
BENCHMARK(BM_ParseTable);

}  // namespace

BENCHMARK_MAIN();
