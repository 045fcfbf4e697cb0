/*
 * Looks up the fault for a request in a JSON file that is read again on each call, so edits take
 * effect without a restart. Take compares the text with that of the previous call to decide
 * whether the use counts still hold, then goes through the array in order. The mutex covers
 * reading, comparing and counting, so simultaneous requests cannot both use up the last "times".
 */
#include "fault_table.h"

#include <json/json.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

namespace update_service {

namespace {

bool path_matches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*') {
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return pattern == path;
}

// A file that cannot be opened gives "", which Take treats as no faults.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Absent members keep values that mean "not set": -1 where 0 is a usable position, and an empty
// optional where "" is a usable answer. A value that cannot be converted throws, which Take
// catches.
Fault fault_from_json(const Json::Value& entry) {
  Fault fault;
  if (entry.isMember("status")) fault.status = entry["status"].asInt();
  if (entry.isMember("body")) fault.body = entry["body"].asString();
  fault.empty_body = entry.get("empty_body", false).asBool();
  fault.no_content_length = entry.get("no_content_length", false).asBool();
  fault.ignore_range = entry.get("ignore_range", false).asBool();
  fault.drop_after = entry.get("drop_after", -1).asInt64();
  fault.stall_ms = entry.get("stall_ms", 0).asInt64();
  fault.stall_at = entry.get("stall_at", -1).asInt64();
  fault.no_such_key = entry.get("no_such_key", false).asBool();
  fault.endless = entry.get("endless", false).asBool();
  fault.drip_ms = entry.get("drip_ms", 0).asInt64();
  if (entry.isMember("etag")) fault.etag = entry["etag"].asString();
  if (entry.isMember("last_modified")) fault.last_modified = entry["last_modified"].asString();
  return fault;
}

}  // namespace

FaultTable::FaultTable(std::string path) : path_(std::move(path)) {}

std::optional<Fault> FaultTable::Take(const std::string& method, const std::string& path) {
  if (path_.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  std::string text = read_text(path_);
  // Any change of the text, even in spacing, starts all counts again. Saving the same text does
  // not.
  if (text != last_text_) {
    last_text_ = std::move(text);
    used_.clear();
  }
  if (last_text_.empty()) return std::nullopt;

  Json::Value faults;
  Json::CharReaderBuilder builder;
  std::string error;
  std::istringstream parse_in(last_text_);
  if (!Json::parseFromStream(builder, parse_in, &faults, &error) || !faults.isArray()) {
    std::cerr << "update_service: " << path_ << " is not a JSON array of faults: " << error
              << std::endl;
    return std::nullopt;
  }
  try {
    for (Json::ArrayIndex i = 0; i < faults.size(); ++i) {
      const Json::Value& entry = faults[i];
      if (!entry.isObject() || !path_matches(entry.get("path", "").asString(), path)) continue;
      const std::string only = entry.get("method", "").asString();
      if (!only.empty() && only != method) continue;
      // With "times" 2 the entry applies at counts 0 and 1. From the third match on it is passed
      // over and later entries get their turn.
      if (entry.isMember("times") && used_[i] >= entry["times"].asInt64()) continue;
      ++used_[i];
      Fault fault = fault_from_json(entry);
      // Captures copies, so the check needs neither the table nor its lock.
      fault.released = [path = path_, text = last_text_] { return read_text(path) != text; };
      return fault;
    }
  } catch (const Json::Exception& e) {
    std::cerr << "update_service: a fault in " << path_
              << " has a value of the wrong type: " << e.what() << std::endl;
  }
  return std::nullopt;
}

}  // namespace update_service
