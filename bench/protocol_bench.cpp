// SPDX-License-Identifier: GPL-3.0-or-later
// The packet codec and the scrambler on a full-size announcement (7 interfaces, 16 disks,
// every text set), with memcpy of the same bytes as the floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "protocol/nascodec.h"
#include "protocol/packet.h"
#include "protocol/scramble.h"
#include "tests/support/nassample.h"

using namespace quorvix;  // the protocol library

namespace {

// Starts from the shared sample announcement and gives every one of the kNasMaxDisks disks its own
// model text, numbered by the disk's position (00, 01, …). This way no disk slot is left empty and
// the codec has the most text to carry.
T_NAS_INFO FullAnnouncement() {
  T_NAS_INFO in = quorvix::test::SampleNasInfo(kNasCmdAnnounce);
  for (int i = 0; i < kNasMaxDisks; ++i) {
    char model[48];
    std::snprintf(model, sizeof model, "WDC WD40EFRX-68N32N0 %02d.00A", i);
    quorvix::CopyTextField(in.tDisk[i].szModel, model);
  }
  quorvix::CopyTextField(in.szText6, "carried text of forty characters, nearly");
  return in;
}

// The plain packet, in a buffer of 2048 bytes plus room for the free-space marker.
struct Fixture {
  T_NAS_INFO info = FullAnnouncement();
  std::vector<uint8_t> plain = std::vector<uint8_t>(kPacketMaxSize + 4);
  std::vector<uint8_t> scrambled;
  int nLength = 0;
  Fixture() {
    OwnedPacket p;
    // A failed build aborts the whole program, so every benchmark below works on a packet that was
    // really built and has a real length.
    if (BuildPacket(p.addr(), 512, &info) != QV_OK) std::abort();
    nLength = p.length();
    std::memcpy(plain.data(), p.get(), size_t(nLength));
    // The scrambled copy is sealed as well as scrambled, because the unscramble benchmark starts
    // from this form.
    scrambled = plain;
    ScramblePacket(scrambled.data());
    SealPacket(scrambled.data());
  }
};

// The fixture is a function-local static, built once on the first call. Each benchmark calls this
// before its timed loop, so building the packet is never part of a measurement.
const Fixture& Packet() {
  static const Fixture f;
  return f;
}

void BM_Memcpy(benchmark::State& state) {
  const Fixture& f = Packet();
  std::vector<uint8_t> work(f.plain.size());
  for (auto _ : state) {
    std::memcpy(work.data(), f.plain.data(), size_t(f.nLength));
    benchmark::DoNotOptimize(work.data());
    // ClobberMemory makes the compiler treat the copied bytes as used, so it cannot drop the
    // memcpy from the loop.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * f.nLength);
  state.counters["packet_bytes"] = f.nLength;
}

void BM_BuildPacket(benchmark::State& state) {
  const Fixture& f = Packet();
  for (auto _ : state) {
    uint8_t* p = nullptr;
    // Each round allocates a fresh packet and frees it with FreePacket, so allocation is part of
    // the time. The result code is not checked here; the fixture has already shown this info
    // builds.
    BuildPacket(&p, 512, &f.info);
    benchmark::DoNotOptimize(p);
    FreePacket(&p);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * f.nLength);
}

// Each round copies the plain packet back first: the memcpy benchmark is that share.
void BM_ScramblePacket(benchmark::State& state) {
  const Fixture& f = Packet();
  std::vector<uint8_t> work(f.plain.size());
  for (auto _ : state) {
    std::memcpy(work.data(), f.plain.data(), size_t(f.nLength));
    // Scrambling works in place. Without the copy above, each round would scramble the previous
    // round's output instead of the same plain bytes.
    ScramblePacket(work.data());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * f.nLength);
}

void BM_UnscramblePacket(benchmark::State& state) {
  const Fixture& f = Packet();
  std::vector<uint8_t> work(f.scrambled.size());
  for (auto _ : state) {
    std::memcpy(work.data(), f.scrambled.data(), size_t(f.nLength));
    UnscramblePacket(work.data());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * f.nLength);
}

void BM_ParsePacket(benchmark::State& state) {
  const Fixture& f = Packet();
  T_NAS_INFO info;
  for (auto _ : state) {
    // Each round parses the same plain bytes into one reused T_NAS_INFO. The returned code is kept
    // alive so the call cannot be optimised away.
    benchmark::DoNotOptimize(ParsePacket(&info, f.plain.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * f.nLength);
}

}  // namespace

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_BuildPacket);
BENCHMARK(BM_ScramblePacket);
BENCHMARK(BM_UnscramblePacket);
BENCHMARK(BM_ParsePacket);
