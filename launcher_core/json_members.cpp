#include "launcher_core/json_members.h"

#include <memory>

namespace launcher_core {

bool parse_json(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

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
  static const Json::Value kNull;
  if (!object.isObject()) return kNull;
  const Json::Value& v = object[key];
  return v.isObject() ? v : kNull;
}

}  // namespace launcher_core
