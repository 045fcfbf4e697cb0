// ver_query_value: walks a VS_VERSIONINFO block the way VerQueryValueW does.
#include <algorithm>
#include <optional>
#include <string>

#include "host/le_bytes.h"
#include "host/text.h"
#include "host/version_info.h"

namespace host {
namespace {

// Rounds up to a multiple of 4: 38 becomes 40, 40 stays.
size_t align4(size_t offset) {
  return (offset + 3) & ~size_t{3};
}

// One block: wLength, wValueLength, wType, a UTF-16 key, padding, the value, padding, children.
struct Node {
  std::wstring key;
  // value and children point into the block given to ver_query_value, which must outlive the node.
  std::string_view value;
  std::string_view children;
};

std::optional<Node> parse_node(std::string_view bytes) {
  const size_t length = le::read16(bytes, 0);
  if (length < 6 || length > bytes.size()) return std::nullopt;
  bytes = bytes.substr(0, length);
  const size_t value_length = le::read16(bytes, 2);
  const bool is_text = le::read16(bytes, 4) == 1;
  size_t key_end = 6;
  while (key_end + 2 <= bytes.size() && le::read16(bytes, key_end) != 0) key_end += 2;
  if (key_end + 2 > bytes.size()) return std::nullopt;

  Node node;
  node.key = utf16le_to_wide(bytes.substr(6, key_end - 6));
  // For a 15-unit key, key_end is 6 + 30 = 36; the terminator ends at 38 and the value starts at
  // 40. The min covers a block that ends before its padding.
  const size_t value_start = std::min(align4(key_end + 2), bytes.size());
  // Text values count UTF-16 units; writers that counted bytes are cut at the block's end.
  const size_t value_bytes =
      std::min(is_text ? 2 * value_length : value_length, bytes.size() - value_start);
  node.value = bytes.substr(value_start, value_bytes);
  // Trailing nulls go, so callers get the text without its terminator or padding.
  if (is_text) {
    while (node.value.size() >= 2 && le::read16(node.value, node.value.size() - 2) == 0) {
      node.value.remove_suffix(2);
    }
  }
  node.children = bytes.substr(std::min(align4(value_start + value_bytes), bytes.size()));
  return node;
}

std::optional<Node> find_child(const Node& parent, std::wstring_view key) {
  std::string_view rest = parent.children;
  while (rest.size() >= 6) {
    const std::optional<Node> child = parse_node(rest);
    if (!child) return std::nullopt;
    if (equal_no_case(child->key, key)) return child;
    // parse_node has accepted a length of at least 6, so each step moves forward and the loop
    // ends; the last child may lack its padding, hence the min.
    rest.remove_prefix(std::min(align4(le::read16(rest, 0)), rest.size()));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ver_query_value(std::string_view block, std::wstring_view sub_block) {
  std::optional<Node> node = parse_node(block);
  size_t start = 0;
  while (node && start < sub_block.size()) {
    size_t end = sub_block.find(L'\\', start);
    if (end == std::wstring_view::npos) end = sub_block.size();
    // Empty parts are skipped, so leading or doubled backslashes change nothing and a lone one
    // stays at the root.
    if (end > start) node = find_child(*node, sub_block.substr(start, end - start));
    start = end + 1;
  }
  if (!node) return std::nullopt;
  // A named node with an empty value gives an empty string, unlike a missing one, which gives
  // nullopt.
  const bool is_root = sub_block.find_first_not_of(L'\\') == std::wstring_view::npos;
  if (is_root && node->value.empty()) return std::nullopt;  // no fixed part
  return std::string(node->value);
}

}  // namespace host
