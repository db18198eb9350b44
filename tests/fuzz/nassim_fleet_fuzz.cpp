// SPDX-License-Identifier: GPL-3.0-or-later
// Fleet files as nas-sim reads them. What is accepted must survive its own JSON form: written
// back and read again, it is accepted and written the same.
#include <json/writer.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/nas-sim/fleetfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvix::nassim;
  if (size > 64 * 1024) return 0;
  T_SIM_FLEET fleet;
  std::string why;
  if (!ParseFleet(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", &fleet, &why))
    return 0;
  Json::StreamWriterBuilder builder;
  builder["emitUTF8"] = true;
  const std::string text = Json::writeString(builder, FleetToJson(fleet));
  T_SIM_FLEET back;
  if (!ParseFleet(text, "again", &back, &why)) std::abort();
  if (Json::writeString(builder, FleetToJson(back)) != text) std::abort();
  return 0;
}
