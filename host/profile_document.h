// The text of one profile file as lines, with the encoding and line ends it came with, so that a
// change of one key writes every other byte back as it was. Used by host/profile.cpp and the INI
// engine's fuzz target.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::profile {

class ProfileDocument {
 public:
  enum class Encoding { kUtf8, kUtf8Bom, kUtf16LeBom, kGb18030 };

  // An empty document, as for a file that does not exist yet (UTF-8 without BOM, CR LF).
  ProfileDocument() = default;

  // False when the bytes are in none of the encodings a profile file may have; a document that
  // cannot be read must not be written back either.
  bool Parse(std::string_view bytes);
  std::string Serialize() const;

  // The raw value of the first key of that name in the first section of that name: trimmed,
  // quotes still on.
  bool Find(std::wstring_view section, std::wstring_view key, std::wstring& value) const;
  // Replaces the first such key's value, or appends the key to its section, or appends the
  // section at the end. False for names or values that a profile line cannot carry.
  bool Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);
  // Removes every section of that name with all its lines.
  void DeleteSection(std::wstring_view section);

 private:
  struct Line {
    std::wstring text;
    std::wstring end;  // "\r\n", "\n", "\r" (a last line cut after its CR) or "" (none)
  };
  struct Range {  // a section: its header line and the lines up to the next header
    size_t header = 0;
    size_t end = 0;
  };

  bool FindSection(std::wstring_view section, Range& range) const;
  bool FindKey(const Range& range, std::wstring_view key, size_t& line) const;
  void Insert(size_t at, std::wstring text);

  std::vector<Line> lines_;
  std::wstring line_end_ = L"\r\n";
  Encoding encoding_ = Encoding::kUtf8;
};

}  // namespace host::profile
