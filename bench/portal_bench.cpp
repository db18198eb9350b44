// SPDX-License-Identifier: GPL-3.0-or-later
// What a web-portal call costs the console: reading a large answer, one call over http and over
// https with the key check, and a firmware upload. The portal is a local one of the tests' own on
// 127.0.0.1; run it in the lab:
//   scripts/lab.sh -- build/release/bin/portal_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/commfunc.h"
#include "common/ctrlcgi.h"
#include "common/curlhttpclient/curlhttpclient.h"
#include "common/portalanswer.h"
#include "tests/support/portalserver.h"

namespace {

using namespace quorvix;

// GetLangInfo's answer with 250 countries and 8 uses: the largest answer the console reads.
void BM_ReadLangInfoAnswer(benchmark::State& state) {
  std::string body = R"({"fetch":true,"country":[)";
  for (int i = 1; i <= 250; ++i)
    body += (i > 1 ? "," : "") + std::string("{\"") + std::to_string(i) + "\":\"Country \u00e9 " +
            std::to_string(i) + "\"}";
  body += R"(],"used":[)";
  for (int i = 1; i <= 8; ++i)
    body +=
        (i > 1 ? "," : "") + std::string("{\"") + std::to_string(i) + "\":\"Use " + std::to_string(i) + "\"}";
  body += "]}";
  for (auto _ : state) {
    Json::Value root;
    CCurlHttpClient::ParseJson(body, root);
    std::vector<std::u16string> countries, uses;
    benchmark::DoNotOptimize(ReadLangInfoAnswer(root, countries, uses));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadLangInfoAnswer);

// One portal call (a new connection each time, as every call makes); arg 1: https with the pinned
// key checked.
void BM_PortalCall(benchmark::State& state) {
  test::TestCertificate cert;
  test::PortalServer portal(state.range(0) ? &cert : nullptr);
  portal.AnswerJson(R"({"success":true,"sid":"0123456789abcdef"})");
  CMemoryPinStore pins;
  CCtrlCgi cgi("00:11:32:0A:BC:DE", &pins);
  if (cgi.Login(portal.BaseUrl16(), u"admin", u"pw") != 1) state.SkipWithError("login failed");
  for (auto _ : state) {
    if (cgi.Logout() != 1) state.SkipWithError("call failed");
  }
}
BENCHMARK(BM_PortalCall)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A firmware image of 32 MiB uploaded over loopback (the portal keeps it in memory).
void BM_FirmwareUpload(benchmark::State& state) {
  const std::string path = "/tmp/portal_bench_" + std::to_string(::getpid()) + ".img";
  const std::size_t size = 32u << 20;
  {
    std::ofstream out(path, std::ios::binary);
    std::string chunk(1 << 20, '\x5A');
    for (std::size_t i = 0; i < size; i += chunk.size()) out << chunk;
  }
  test::PortalServer portal;
  CCtrlCgi cgi;
  if (cgi.Login(portal.BaseUrl16(), u"admin", u"pw") != 1) state.SkipWithError("login failed");
  const std::u16string image = Utf8ToUtf16(path);
  for (auto _ : state) {
    std::u16string account;
    if (cgi.FwUpload(image, account) != 0) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  std::remove(path.c_str());
}
BENCHMARK(BM_FirmwareUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
