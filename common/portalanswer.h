// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the web portal's JSON answers. Every reader takes any JSON value (an object or not)
// and never throws: a member that is missing, or of a type the reader does not take, reads as
// its default.
#pragma once

#include <json/value.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/ctrlcgi.h"

namespace quorvix {

// A flag member, true as the portal's own JSON library has it: true, a non-zero number, a
// non-empty string, array or object. Missing, false, null, 0 and "" are false.
bool ReadFlag(const Json::Value& root, std::string_view name);
// Whether the member is there at all (any type, null included).
bool HasMember(const Json::Value& root, std::string_view name);
// A whole number that fits an int (1.0e1 counts; 1.5, "1", true and out-of-range numbers do not);
// otherwise def.
int ReadInt(const Json::Value& root, std::string_view name, int def);
// As ReadInt, for members that are never negative; a negative number gives def.
int ReadUnsigned(const Json::Value& root, std::string_view name, int def);
// A string member as UTF-16 (malformed UTF-8 shows as U+FFFD); empty otherwise.
std::u16string ReadText(const Json::Value& root, std::string_view name);
// A string member's bytes as they came; empty otherwise.
std::string ReadBytes(const Json::Value& root, std::string_view name);

// The answers of the operations that read more than one flag. Results as CCtrlCgi documents.
int ReadLoginAnswer(const Json::Value& root, std::string& sessionId);
int ReadCheckRegIdAnswer(const Json::Value& root);
int ReadRegInfoAnswer(const Json::Value& root, T_REG_INFO& info);
int ReadLangInfoAnswer(const Json::Value& root, std::vector<std::u16string>& countries,
                       std::vector<std::u16string>& uses);
std::u16string ReadUserLangAnswer(const Json::Value& root);
int ReadFwUploadAnswer(const Json::Value& root, std::u16string& account);
int ReadFwUpdateAnswer(const Json::Value& root, int& status);

}  // namespace quorvix
