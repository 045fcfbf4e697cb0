#include "kx_common/net/json_text.h"

#include <memory>

namespace kx_common::net {

namespace {

// The member, or null when there is none; never throws on a value that is not an object.
const Json::Value& member(const Json::Value& object, const char* name) {
  static const Json::Value kNull;
  if (!object.isObject()) return kNull;
  const Json::Value* found = object.find(name, name + std::char_traits<char>::length(name));
  return found != nullptr ? *found : kNull;
}

}  // namespace

bool parse_json(std::string_view text, Json::Value& root) {
  root = Json::Value();
  try {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // No error text: formatting it reads one byte past an answer that ends in CR after a syntax
    // error, and nothing would read the text.
    if (reader->parse(text.data(), text.data() + text.size(), &root, nullptr)) return true;
  } catch (const std::exception&) {
  }
  root = Json::Value();
  return false;
}

std::string json_string(const Json::Value& object, const char* name) {
  const Json::Value& value = member(object, name);
  try {
    if (value.isConvertibleTo(Json::stringValue)) return value.asString();
  } catch (const std::exception&) {
  }
  return {};
}

int json_int(const Json::Value& object, const char* name) {
  const Json::Value& value = member(object, name);
  try {
    if (value.isConvertibleTo(Json::intValue)) return value.asInt();
  } catch (const std::exception&) {
  }
  return 0;
}

}  // namespace kx_common::net
