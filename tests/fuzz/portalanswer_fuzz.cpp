// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes what the console reads from a server's web portal: an answer body parsed as JSON and
// read by every operation's reader, and the certificate text the key pin is computed from.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/commfunc.h"
#include "common/curlhttpclient/curlhttpclient.h"
#include "common/curlhttpclient/publickeypin.h"
#include "common/portalanswer.h"

using namespace quorvix;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Every text read from an answer is valid UTF-16, so it converts back whole.
void CheckText(const std::u16string& text) {
  std::string utf8;
  Check(Utf16ToUtf8(text, utf8) && Utf8ToUtf16(utf8) == text);
}

void ReadEverything(const Json::Value& root) {
  std::string sid;
  const int login = ReadLoginAnswer(root, sid);
  Check(login == 0 || login == 1);
  Check(login == 1 || sid.empty());

  const int free = ReadCheckRegIdAnswer(root);
  Check(free == 0 || free == 1);

  T_REG_INFO info;
  info.nUse = 7;
  if (ReadRegInfoAnswer(root, info) == 1) {
    Check(info.nUserId >= -1 && info.nCountry >= 0);
    Check(info.nNewsSubscribe == 0 || info.nNewsSubscribe == 1);
    Check(info.nUse == 7);
    CheckText(info.strFirstName);
    CheckText(info.strLastName);
  }

  std::vector<std::u16string> countries, uses;
  if (ReadLangInfoAnswer(root, countries, uses) == 1) {
    for (const auto& text : countries) CheckText(text);
    for (const auto& text : uses) CheckText(text);
  } else {
    Check(countries.empty() && uses.empty());
  }

  CheckText(ReadUserLangAnswer(root));

  std::u16string account;
  const int upload = ReadFwUploadAnswer(root, account);
  Check(upload != 0 || ReadFlag(root, "success"));
  Check(account.empty() || upload == 10);
  CheckText(account);

  int status = 0;
  const int progress = ReadFwUpdateAnswer(root, status);
  Check(status != 8 || progress == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  Json::Value root;
  if (CCurlHttpClient::ParseJson(body, root)) ReadEverything(root);

  const std::string pin = PublicKeyPinFromPem(body);
  Check(pin.empty() || IsPublicKeyPin(pin));
  return 0;
}
