// Reading JSON texts of services, settings and hand-overs without exceptions escaping.
#pragma once

#include <json/json.h>

#include <string>
#include <string_view>

namespace kx_common::net {

// Parses text as JSON, comments allowed. False, with root null, when the text is not JSON.
bool parse_json(std::string_view text, Json::Value& root);
// A member of an object as text (numbers and booleans written out); "" when the value is not an
// object or the member is missing or not a scalar.
std::string json_string(const Json::Value& object, const char* name);
// A member of an object as int; 0 when it is missing or not a number that fits.
int json_int(const Json::Value& object, const char* name);

}  // namespace kx_common::net
