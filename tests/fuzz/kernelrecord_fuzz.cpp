// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes what a console makes of a server's record as the service hands it over: the web state
// (the first 28 bytes of the input) and the packet (the rest), read into the kernel's record and
// through every getter, and shown as the command-line console shows it. No read may leave the
// record, every text must be well-formed UTF-8, and nothing shown may carry a control character.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/serverview.h"
#include "common/commfunc.h"
#include "kernel/nasconf.h"

using namespace quorvix;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckText(const std::string& text) {
  std::string again;
  Check(Utf16ToUtf8(Utf8ToUtf16(text), again) && again == text);
}

void CheckShown(const std::string& text) {
  for (char c : text) Check(static_cast<unsigned char>(c) >= 0x20 || c == '\n');
  Check(text.find("\xC2\x9B") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ipc::T_NAS_FEEDBACK record = ipc::MakeFeedback(ipc::kFeedbackNas, ipc::kNasAdded);
  const size_t web = std::min(size, sizeof record.tData.dwWebState);
  std::memcpy(record.tData.dwWebState, data, web);
  std::memcpy(record.tData.byPacket, data + web, std::min(size - web, sizeof record.tData.byPacket));

  T_NAS_CONF conf;
  if (!MakeNasConf(record, conf)) return 0;
  Check(conf.tInfo.byNetifCount <= kNasMaxNetifs && conf.tInfo.byDiskCount <= kNasMaxDisks);
  for (int field = -1; field <= 32; ++field) {
    CheckText(NasString(conf, field));
    (void)NasValue(conf, field);
  }
  for (int type = -1; type <= 4; ++type) {
    Check(NetifCount(conf.tInfo, type) <= kNasMaxNetifs);
    for (int number = -1; number <= 16; ++number) {
      const int position = FindNetif(conf.tInfo, number, type);
      Check(position >= -1 && position < kNasMaxNetifs);
      for (int field = 0; field <= 13; ++field) {
        CheckText(NetifString(conf, position, field));
        (void)NetifValue(conf, position, field);
      }
    }
  }
  for (int disk = -1; disk <= kNasMaxDisks; ++disk)
    for (int field = 0; field <= 4; ++field) {
      CheckText(DiskString(conf.tInfo, disk, field));
      (void)DiskValue(conf.tInfo, disk, field);
    }
  const int status = NasStatus(conf);
  Check(status >= kNasStatusUnknown && status <= kNasStatusReady);
  CheckText(NasWebAddress(conf));
  CheckShown(cli::ServerTable({conf}));
  CheckShown(cli::ServerDetails(conf));
  (void)cli::JsonText(cli::ServerJson(conf));
  CheckShown(cli::Printable(std::string(reinterpret_cast<const char*>(data), size)));
  return 0;
}
