// Readers for the attribute texts of layouts: numbers, rectangles, colours, booleans and
// attribute lists ("name=\"value\" name2=\"value2\"").
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "dui/ui_base.h"

namespace DuiLib::attr {

int to_int(std::wstring_view text, int fallback = 0);
bool to_bool(std::wstring_view text);
// "l,t,r,b"; missing numbers are 0.
RECT to_rect(std::wstring_view text);
// "w,h" or "x,y".
SIZE to_size(std::wstring_view text);
// "#AARRGGBB", "#RRGGBB" (opaque) or "0xAARRGGBB".
DWORD to_color(std::wstring_view text);
// Pairs of name="value" (or name='value', blanks allowed around "=") in order; a malformed tail
// is ignored.
std::vector<std::pair<CDuiString, CDuiString>> split_list(std::wstring_view list);

}  // namespace DuiLib::attr
