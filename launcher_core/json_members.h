// Members of the engine's JSON texts (settings, service answers, the user record), parsed with
// kx_common::net::parse_json. Members that are missing or of another JSON type read as 0 or empty.
#pragma once

#include <json/json.h>

#include <string>

namespace launcher_core {

int int_member(const Json::Value& object, const char* key);
std::string string_member(const Json::Value& object, const char* key);
// The object member, or null when it is missing or not an object.
const Json::Value& object_member(const Json::Value& object, const char* key);

}  // namespace launcher_core
