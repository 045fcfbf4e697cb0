// The relaunch text: what the launcher hands the updater copy as its whole command line, a
// compact JSON object enciphered under the command-line key.
#pragma once

#include <string>
#include <string_view>

struct RelaunchText {
  std::string xml_url;
  std::string update_content;
  int is_gray_update = 0;
  int update_type = 0;
};

// The enciphered text, never longer than a Windows command line (32,767 characters with the
// terminator): release notes that would make it longer are cut after their last whole line that
// fits (at a character when not even the first line fits), and end in "…". Only a list address
// that alone exceeds the limit gives a longer text, whole, which no process start takes.
std::wstring encode_relaunch_text(const RelaunchText& text);

// Reads the deciphered JSON; "is_gray_update" is not read back. False when it is no JSON object.
bool read_relaunch_json(std::string_view json, RelaunchText& text);
