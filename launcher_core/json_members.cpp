/*
 * Reads typed members from JSON values, testing the type before each lookup and conversion, since
 * JsonCpp rejects a key lookup on an array or string.
 */
#include "launcher_core/json_members.h"

namespace launcher_core {

int int_member(const Json::Value& object, const char* key) {
  if (!object.isObject()) return 0;
  const Json::Value& v = object[key];
  return v.isInt() ? v.asInt() : 0;
}

std::string string_member(const Json::Value& object, const char* key) {
  if (!object.isObject()) return {};
  const Json::Value& v = object[key];
  return v.isString() ? v.asString() : std::string();
}

const Json::Value& object_member(const Json::Value& object, const char* key) {
  // Static because callers get a reference that must outlive the call.
  static const Json::Value kNull;
  if (!object.isObject()) return kNull;
  const Json::Value& v = object[key];
  return v.isObject() ? v : kNull;
}

}  // namespace launcher_core
