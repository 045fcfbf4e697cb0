/*
 * Edits INI text in place as a list of lines instead of building a map of sections and keys. Parse
 * chooses an encoding and fills lines_; Find and Set narrow the search with FindSection and then
 * FindKey, and Serialize joins the lines again in the stored encoding. Each lookup classifies the
 * lines anew through header_name and key_line, so comments and malformed lines simply stay in the
 * list. A Range or line index holds only until the next insertion or erasure.
 */
#include "host/profile_document.h"

#include "host/text.h"

namespace host::profile {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

std::wstring_view trim(std::wstring_view text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring_view::npos) return {};
  const size_t last = text.find_last_not_of(L" \t");
  return text.substr(first, last - first + 1);
}

// A missing "]" is tolerated and text after it is ignored: "[ a ] x" and "[a" both give "a". The
// name is a view into the line and lives no longer than it.
bool header_name(std::wstring_view line, std::wstring_view& name) {
  const std::wstring_view text = trim(line);
  if (text.empty() || text.front() != L'[') return false;
  const size_t close = text.find(L']');
  name = trim(text.substr(1, close == std::wstring_view::npos ? text.npos : close - 1));
  return true;
}

// "key=value" inside a section; ";" starts a comment line.
bool key_line(std::wstring_view line, std::wstring_view& key, std::wstring_view& value) {
  const std::wstring_view text = trim(line);
  if (text.empty() || text.front() == L';' || text.front() == L'[') return false;
  // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c".
  const size_t equals = text.find(L'=');
  if (equals == std::wstring_view::npos) return false;
  key = trim(text.substr(0, equals));
  value = trim(text.substr(equals + 1));
  return true;
}

bool has_line_break(std::wstring_view text) {
  return text.find_first_of(L"\r\n") != text.npos;
}

// An empty conversion of non-empty text counts as failure; empty text itself passes, so a key can
// be set to nothing.
bool is_text(std::wstring_view text) {
  return text.empty() || !wide_to_utf8(text).empty();
}

bool decode(std::string_view bytes, std::wstring& text, ProfileDocument::Encoding& encoding) {
  using Encoding = ProfileDocument::Encoding;
  // The marks are tested before the content, since they settle the encoding; GB18030 is tried only
  // for bytes that fail the UTF-8 check.
  if (bytes.starts_with(kUtf16LeBom)) {
    encoding = Encoding::kUtf16LeBom;
    bytes.remove_prefix(kUtf16LeBom.size());
    text = utf16le_to_wide(bytes);
    // Empty text is a failed conversion unless fewer than two bytes followed the mark, too few for
    // one UTF-16 unit.
    return !text.empty() || bytes.size() < 2;
  }
  if (bytes.starts_with(kUtf8Bom)) {
    encoding = Encoding::kUtf8Bom;
    bytes.remove_prefix(kUtf8Bom.size());
  } else if (is_valid_utf8(bytes)) {
    encoding = Encoding::kUtf8;
  } else {
    // Installation files written on Chinese Windows are in the ANSI code page 936.
    encoding = Encoding::kGb18030;
    text = gb18030_to_wide(bytes);
    return !text.empty();
  }
  text = utf8_to_wide(bytes);
  return !text.empty() || bytes.empty();
}

}  // namespace

bool ProfileDocument::Parse(std::string_view bytes) {
  std::wstring text;
  if (!decode(bytes, text, encoding_)) return false;
  lines_.clear();
  bool end_known = false;
  // A final newline adds no empty line: "a\n" is one line, while "a\nb" is two, the second with an
  // empty end.
  for (size_t start = 0; start < text.size();) {
    const size_t newline = text.find(L'\n', start);
    Line line;
    if (newline == std::wstring::npos) {
      line.text = text.substr(start);
      start = text.size();
      // A file cut between CR and LF: the CR ends the line, so that the line says the same
      // once a write completes its end.
      if (!line.text.empty() && line.text.back() == L'\r') {
        line.text.pop_back();
        line.end = L"\r";
      }
    } else {
      const bool crlf = newline > start && text[newline - 1] == L'\r';
      line.text = text.substr(start, newline - start - (crlf ? 1 : 0));
      line.end = crlf ? L"\r\n" : L"\n";
      start = newline + 1;
      // The first newline found decides the end given to inserted lines; existing lines keep their
      // own, so mixed files stay mixed.
      if (!end_known) line_end_ = line.end;
      end_known = true;
    }
    lines_.push_back(std::move(line));
  }
  return true;
}

std::string ProfileDocument::Serialize() const {
  std::wstring text;
  for (const Line& line : lines_) text += line.text + line.end;
  switch (encoding_) {
    case Encoding::kUtf8Bom:
      return std::string(kUtf8Bom) + wide_to_utf8(text);
    case Encoding::kUtf16LeBom:
      return std::string(kUtf16LeBom) + wide_to_utf16le(text);
    case Encoding::kGb18030:
      return wide_to_gb18030(text);
    case Encoding::kUtf8:
      break;
  }
  return wide_to_utf8(text);
}

// The section runs to the next header of whatever name, or to the end of the file. With five lines
// and headers at 0 and 3, the ranges are 0 to 3 and 3 to 5.
bool ProfileDocument::FindSection(std::wstring_view section, Range& range) const {
  bool inside = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::wstring_view name;
    if (!header_name(lines_[i].text, name)) continue;
    // Tested before the name is compared, so a second header of the same name closes the first
    // section instead of extending it.
    if (inside) {
      range.end = i;
      return true;
    }
    if (equal_no_case(name, section)) {
      inside = true;
      range.header = i;
    }
  }
  range.end = lines_.size();
  return inside;
}

bool ProfileDocument::FindKey(const Range& range, std::wstring_view key, size_t& line) const {
  for (size_t i = range.header + 1; i < range.end; ++i) {
    std::wstring_view name, value;
    if (key_line(lines_[i].text, name, value) && equal_no_case(name, key)) {
      line = i;
      return true;
    }
  }
  return false;
}

bool ProfileDocument::Find(std::wstring_view section, std::wstring_view key,
                           std::wstring& value) const {
  Range range;
  size_t line = 0;
  if (!FindSection(trim(section), range) || !FindKey(range, trim(key), line)) return false;
  std::wstring_view name, found;
  // FindKey returns only an index, so the line is split again for its value; the caller's value is
  // untouched when nothing was found.
  key_line(lines_[line].text, name, found);
  value = found;
  return true;
}

// The line before must have a complete end, or the new text would run on from it: after a last
// line "a=1" without one, "b=2" would give "a=1b=2".
void ProfileDocument::Insert(size_t at, std::wstring text) {
  if (at > 0) {
    std::wstring& end = lines_[at - 1].end;
    if (end.empty()) end = line_end_;
    if (end == L"\r") end = L"\r\n";
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), line_end_});
}

bool ProfileDocument::Set(std::wstring_view section, std::wstring_view key,
                          std::wstring_view value) {
  section = trim(section);
  key = trim(key);
  // What a line cannot carry would be read back as something else, or break other keys.
  if (section.empty() || section.find(L']') != section.npos || has_line_break(section))
    return false;
  if (key.empty() || key.find(L'=') != key.npos || has_line_break(key)) return false;
  if (key.front() == L';' || key.front() == L'[' || has_line_break(value)) return false;
  // Serialize converts the whole text in one call, so each piece is checked here, before a line
  // changes, lest one bad value spoil the conversion of the entire file.
  if (!is_text(section) || !is_text(key) || !is_text(value)) return false;

  Range range;
  if (!FindSection(section, range)) {
    // This also ends an unfinished last line; the size is read again for the key, which so lands
    // below its new header.
    Insert(lines_.size(), L"[" + std::wstring(section) + L"]");
    Insert(lines_.size(), std::wstring(key) + L"=" + std::wstring(value));
    return true;
  }
  size_t line = 0;
  if (FindKey(range, key, line)) {
    // Keep the file's own spelling and indentation of the key.
    std::wstring& text = lines_[line].text;
    // Everything through "=" is kept and the rest replaced: "  Key = 1" set to "2" becomes "  Key
    // =2".
    text = text.substr(0, text.find(L'=') + 1) + std::wstring(value);
    return true;
  }
  // After the section's last non-blank line, so blank lines before the next header stay there.
  size_t at = range.header + 1;
  // With the header at 0, a key at 1, a blank at 2 and the next header at 3, the new key goes in
  // at 2. A section without content gets it directly below its header.
  for (size_t i = range.header + 1; i < range.end; ++i) {
    if (!trim(lines_[i].text).empty()) at = i + 1;
  }
  Insert(at, std::wstring(key) + L"=" + std::wstring(value));
  return true;
}

void ProfileDocument::DeleteSection(std::wstring_view section) {
  section = trim(section);
  Range range;
  // Erasing shifts the later indices, so the search restarts each time; every pass removes at
  // least a header, so the loop ends.
  while (FindSection(section, range)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range.header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range.end));
  }
}

}  // namespace host::profile
