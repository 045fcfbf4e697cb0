#include <algorithm>
#include <cctype>
#include <string_view>

#include "kx_common/log/logger.h"

namespace {

bool is_identifier_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// "operator" as a whole word at position i.
bool operator_at(std::string_view text, size_t i) {
  constexpr std::string_view kOperator = "operator";
  if (text.substr(i, kOperator.size()) != kOperator) return false;
  if (i > 0 && is_identifier_char(text[i - 1])) return false;
  const size_t after = i + kOperator.size();
  return after >= text.size() || !is_identifier_char(text[after]);
}

}  // namespace

namespace kx_log_detail {

// "static bool ns::Cls<T>::f(int) const [with T = int]" -> "ns::Cls<T>::f": the name ends at the
// last "(" outside any brackets (the parameter list; a lambda's own list is inside "<...>"), and
// the return type ends at the last blank before the name outside any brackets. An operator's own
// symbols ("operator()", "operator<<") are skipped.
std::string QualifiedName(const char* pretty_function) {
  if (pretty_function == nullptr) return {};
  const std::string_view text(pretty_function);
  size_t name_end = text.size();
  size_t operator_start = text.size();
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (depth == 0 && operator_at(text, i)) {
      operator_start = i;
      i += 8;
      if (text.substr(i, 2) == "()") i += 2;
      while (i < text.size() && text[i] != '(') ++i;
      if (i == text.size()) break;
    }
    const char c = text[i];
    if (c == '(' && depth == 0) name_end = i;
    if (c == '<' || c == '(' || c == '[') ++depth;
    if ((c == '>' || c == ')' || c == ']') && depth > 0) --depth;
  }

  size_t name_start = 0;
  depth = 0;
  for (size_t i = 0; i < std::min(name_end, operator_start); ++i) {
    const char c = text[i];
    if (c == '<' || c == '(' || c == '[') ++depth;
    if ((c == '>' || c == ')' || c == ']') && depth > 0) --depth;
    if (depth == 0 && (c == ' ' || c == '*' || c == '&')) name_start = i + 1;
  }
  return std::string(text.substr(name_start, name_end - name_start));
}

}  // namespace kx_log_detail
