#include "dui/ui_font_gdiplus.h"

#include <objidl.h>
#include <windows.h>

// After them: GDI+ needs their COM and GDI declarations.
#include <gdiplus.h>

#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dui/ui_canvas_gdiplus.h"
#include "dui/ui_font.h"

namespace DuiLib {

namespace {

// Characters every page of the window shows.
constexpr wchar_t kChineseSample[] = L"发现新版本请耐心等待更新正在中资源加载失败启动";

// Where a layout's family is not installed: the Chinese UI families of Windows (the first on every
// Windows since Vista), then its Latin UI families, which draw at least the Latin text.
constexpr const wchar_t* kFallbacks[] = {L"Microsoft YaHei", L"微软雅黑", L"SimHei", L"SimSun",
                                         L"Segoe UI",        L"Tahoma",   L"Arial"};

// Whether the face GDI selects for family has a glyph for every character of the sample.
bool covers_chinese(const std::wstring& family) {
  LOGFONTW wanted{};
  wanted.lfHeight = -16;
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, family.c_str(), LF_FACESIZE - 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontIndirectW(&wanted);
  bool covered = false;
  if (dc != nullptr && font != nullptr) {
    HGDIOBJ old = SelectObject(dc, font);
    constexpr int kCount = sizeof(kChineseSample) / sizeof(wchar_t) - 1;
    WORD glyphs[kCount];
    covered = GetGlyphIndicesW(dc, kChineseSample, kCount, glyphs, GGI_MARK_NONEXISTING_GLYPHS) ==
              ::DWORD(kCount);
    for (int i = 0; covered && i < kCount; ++i) covered = glyphs[i] != 0xFFFF;
    SelectObject(dc, old);
  }
  if (font != nullptr) DeleteObject(font);
  if (dc != nullptr) DeleteDC(dc);
  return covered;
}

struct Choice {
  std::unique_ptr<Gdiplus::FontFamily> family;
  bool covers_chinese = false;
};

// The family the system's font substitutes name for name; empty for none.
std::wstring substitute(const wchar_t* name) {
  wchar_t value[LF_FACESIZE] = {};
  ::DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE,
                   L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", name,
                   RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return std::wstring();
  // A substitute may name a character set after a comma ("Arial,0").
  std::wstring family(value);
  return family.substr(0, family.find(L','));
}

// An installed family by name, or else by the name of its substitute; nullptr for none. GDI+
// does not look at the substitutes under Wine, and the status, not the object, says whether it
// found a family.
std::unique_ptr<Gdiplus::FontFamily> find_family(const wchar_t* name) {
  for (const std::wstring& candidate : {std::wstring(name), substitute(name)}) {
    if (candidate.empty()) continue;
    auto family = std::make_unique<Gdiplus::FontFamily>(candidate.c_str());
    if (family->GetLastStatus() == Gdiplus::Ok && family->IsAvailable()) return family;
  }
  return nullptr;
}

Choice choose_family(const CDuiString& requested) {
  Choice first;
  std::vector<const wchar_t*> names;
  if (!requested.empty()) names.push_back(requested.c_str());
  names.insert(names.end(), std::begin(kFallbacks), std::end(kFallbacks));
  for (const wchar_t* name : names) {
    std::unique_ptr<Gdiplus::FontFamily> family = find_family(name);
    if (!family) continue;
    wchar_t found[LF_FACESIZE] = {};
    family->GetFamilyName(found);
    if (covers_chinese(found)) return Choice{std::move(family), true};
    if (!first.family) first.family = std::move(family);
  }
  if (first.family) return first;
  // May be null (under Wine when no font of its list is installed).
  const Gdiplus::FontFamily* generic = Gdiplus::FontFamily::GenericSansSerif();
  if (generic != nullptr && generic->GetLastStatus() == Gdiplus::Ok && generic->IsAvailable())
    first.family.reset(generic->Clone());
  return first;
}

const Choice& chosen(const CDuiString& family) {
  static std::mutex lock;
  static auto* choices = new std::map<CDuiString, Choice>();  // lives for the process
  std::lock_guard<std::mutex> guard(lock);
  auto it = choices->find(family);
  if (it == choices->end()) {
    if (!start_gdiplus()) return choices->emplace(family, Choice{}).first->second;
    it = choices->emplace(family, choose_family(family)).first;
  }
  return it->second;
}

}  // namespace

const Gdiplus::FontFamily* installed_family(const CDuiString& family) {
  return chosen(family).family.get();
}

bool chinese_text_covered() {
  return chosen(L"微软雅黑").covers_chinese;
}

}  // namespace DuiLib
