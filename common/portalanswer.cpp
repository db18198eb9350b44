// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/portalanswer.h"

#include <climits>
#include <string>

#include "common/commfunc.h"

namespace quorvix {

namespace {

// A non-object root gives null, so every reader falls back to its default instead of indexing a
// non-object; the range form of find takes the view's length, so the name need not be
// null-terminated.
const Json::Value* Member(const Json::Value& root, std::string_view name) {
  if (!root.isObject()) return nullptr;
  return root.find(name.data(), name.data() + name.size());
}

bool Truthy(const Json::Value& v) {
  switch (v.type()) {
    case Json::booleanValue:
      return v.asBool();
    case Json::intValue:
      return v.asLargestInt() != 0;
    case Json::uintValue:
      return v.asLargestUInt() != 0;
    case Json::realValue:
      return v.asDouble() != 0.0;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      // The test is on the byte range, so "0" and "false" are true and only a zero-length string
      // is false.
      return v.getString(&begin, &end) && begin != end;
    }
    case Json::arrayValue:
    case Json::objectValue:
      return v.size() != 0;
    case Json::nullValue:
    default:
      return false;
  }
}

// Appends the texts of one list of GetLangInfo: element i (from 0) is an object whose member
// "i+1" holds the text.
void AppendLangList(const Json::Value& root, std::string_view name, std::vector<std::u16string>& out) {
  const Json::Value* list = Member(root, name);
  // A missing list, or one that is not an array, leaves the output untouched; the caller still
  // sees success.
  if (list == nullptr || !list->isArray()) return;
  const Json::ArrayIndex size = list->size();
  for (Json::ArrayIndex i = 0; i < size; ++i) {
    // Element 0 is read by key "1", element 1 by "2"; an element lacking its key, or not an
    // object, appends an empty string, so positions stay aligned with the array.
    out.push_back(ReadText((*list)[i], std::to_string(static_cast<unsigned long long>(i) + 1)));
  }
}

}  // namespace

bool ReadFlag(const Json::Value& root, std::string_view name) {
  const Json::Value* v = Member(root, name);
  return v != nullptr && Truthy(*v);
}

bool HasMember(const Json::Value& root, std::string_view name) {
  return Member(root, name) != nullptr;
}

int ReadInt(const Json::Value& root, std::string_view name, int def) {
  const Json::Value* v = Member(root, name);
  if (v == nullptr || !v->isInt()) return def;
  return v->asInt();
}

int ReadUnsigned(const Json::Value& root, std::string_view name, int def) {
  // The -1 sentinel makes a missing member and a negative one both give def: "country": -3 reads
  // as 0.
  const int value = ReadInt(root, name, -1);
  return value < 0 ? def : value;
}

std::u16string ReadText(const Json::Value& root, std::string_view name) {
  return Utf8ToUtf16(ReadBytes(root, name));
}

std::string ReadBytes(const Json::Value& root, std::string_view name) {
  const Json::Value* v = Member(root, name);
  const char* begin = nullptr;
  const char* end = nullptr;
  // A member of any other type, or one missing, gives an empty string rather than a converted
  // value.
  if (v == nullptr || !v->isString() || !v->getString(&begin, &end)) return {};
  return std::string(begin, end);
}

int ReadLoginAnswer(const Json::Value& root, std::string& sessionId) {
  // Unless success is truthy the result is 0 and sessionId is left as it was.
  if (!ReadFlag(root, "success")) return 0;
  sessionId = ReadBytes(root, "sid");
  return 1;
}

int ReadCheckRegIdAnswer(const Json::Value& root) {
  // An answer that does not say whether the address exists has not said that it is free.
  if (!HasMember(root, "exist")) return 0;
  // "exist": false gives 1 (free), "exist": true gives 0; a missing member was already 0 above.
  return ReadFlag(root, "exist") ? 0 : 1;
}

int ReadRegInfoAnswer(const Json::Value& root, T_REG_INFO& info) {
  if (!ReadFlag(root, "login")) return 0;
  // A missing or negative user-id stays -1; country defaults to 0.
  info.nUserId = ReadUnsigned(root, "user-id", -1);
  info.strFirstName = ReadText(root, "first-name");
  info.strLastName = ReadText(root, "last-name");
  info.nCountry = ReadUnsigned(root, "country", 0);
  info.nNewsSubscribe = ReadFlag(root, "news-subscribe") ? 1 : 0;
  return 1;
}

int ReadLangInfoAnswer(const Json::Value& root, std::vector<std::u16string>& countries,
                       std::vector<std::u16string>& uses) {
  // Only when fetch is truthy are both lists appended to; otherwise neither vector changes.
  if (!ReadFlag(root, "fetch")) return 0;
  AppendLangList(root, "country", countries);
  AppendLangList(root, "used", uses);
  return 1;
}

std::u16string ReadUserLangAnswer(const Json::Value& root) {
  if (!ReadFlag(root, "success")) return {};
  return ReadText(root, "language");
}

int ReadFwUploadAnswer(const Json::Value& root, std::u16string& account) {
  // A truthy success means uploaded and returns 0; otherwise the status is returned, -1 when
  // missing.
  if (ReadFlag(root, "success")) return 0;
  const int status = ReadInt(root, "status", -1);
  // 0 means "uploaded" to every caller; a portal that says no must not read as yes.
  if (status == 0) return -1;
  // The account is written only for this status; other statuses leave it unchanged.
  if (status == kFwStatusOtherAccount) account = ReadText(root, "account");
  return status;
}

int ReadFwUpdateAnswer(const Json::Value& root, int& status) {
  // Always written, -1 when missing; a failed update returns -1 whatever the progress, otherwise
  // the progress, -1 when missing.
  status = ReadInt(root, "status", -1);
  if (status == kFwStatusUpdateFailed) return -1;
  return ReadInt(root, "progress", -1);
}

}  // namespace quorvix
