// Reading the engine's JSON texts: settings, service answers and the user record. Members that
// are missing or of another JSON type read as 0 or empty.
#pragma once

#include <json/json.h>

#include <string>

namespace launcher_core {

// Comments allowed; false when the text is not JSON.
bool parse_json(const std::string& text, Json::Value& out);
int int_member(const Json::Value& object, const char* key);
std::string string_member(const Json::Value& object, const char* key);
// The object member, or null when it is missing or not an object.
const Json::Value& object_member(const Json::Value& object, const char* key);

}  // namespace launcher_core
