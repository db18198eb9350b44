// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the console pipe: what one Notify (one T_NAS_FEEDBACK written and read) and one
// request record cost, and how fast a burst of records (a scan re-sending a large table)
// crosses to a console that reads on its own thread.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <thread>

#include "ipc/pipeconnection.h"

namespace {

using namespace quorvix;

struct Pair {
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    service = ipc::PipeConnection(platform::UniqueFd(fds[0]), {});
    console = ipc::PipeConnection(platform::UniqueFd(fds[1]), {});
  }
  ipc::PipeConnection service, console;
};

void BM_FeedbackRoundTrip(benchmark::State& state) {
  Pair pair;
  ipc::T_NAS_DATA_PART data{};
  ipc::SetHostId(data.szHostId, "00:11:32:AA:BB:CC");
  const ipc::T_NAS_FEEDBACK record = ipc::MakeFeedback(ipc::kFeedbackNas, ipc::kNasAdded, &data);
  ipc::T_NAS_FEEDBACK got;
  for (auto _ : state) {
    if (pair.service.WriteFeedback(record) != 0 || pair.console.ReadFeedback(got) != 0)
      state.SkipWithError("pipe failed");
    benchmark::DoNotOptimize(got);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(sizeof record));
}
BENCHMARK(BM_FeedbackRoundTrip);

void BM_TaskRoundTrip(benchmark::State& state) {
  Pair pair;
  const ipc::T_NAS_TASK task = ipc::MakeTask(ipc::kTaskScan, 0);
  ipc::T_NAS_TASK got;
  for (auto _ : state) {
    if (pair.console.WriteTask(task) != 0 || pair.service.ReadTask(got) != 0)
      state.SkipWithError("pipe failed");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_TaskRoundTrip);

// N records written back to back while the console's reader thread drains them.
void BM_FeedbackBurst(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const ipc::T_NAS_FEEDBACK record = ipc::MakeFeedback(ipc::kFeedbackNas, ipc::kNasAdded);
  for (auto _ : state) {
    Pair pair;
    std::thread reader([&] {
      ipc::T_NAS_FEEDBACK got;
      for (int i = 0; i < count; ++i)
        if (pair.console.ReadFeedback(got) != 0) return;
    });
    for (int i = 0; i < count; ++i)
      if (pair.service.WriteFeedback(record) != 0) break;
    reader.join();
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FeedbackBurst)->Arg(100)->Arg(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
