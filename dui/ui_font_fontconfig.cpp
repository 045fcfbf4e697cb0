/*
 * Picks installed fonts through Fontconfig, preferring the requested family but accepting only one
 * that covers a sample of Chinese characters. choose_font does the search; installed_family caches
 * its answer per requested name, and chinese_text_covered keeps a single yes or no for the
 * process.
 */
#include "dui/ui_font_fontconfig.h"

#include <map>
#include <mutex>

#include "dui/ui_font.h"
#include "host/text.h"

namespace DuiLib {

namespace {

// Characters every page of the window shows.
constexpr char32_t kChineseSample[] = U"发现新版本请耐心等待更新正在中资源加载失败启动";

FcCharSet* chinese_charset() {
  FcCharSet* set = FcCharSetCreate();
  // The view ends at the terminating zero, which therefore stays out of the set.
  for (char32_t c : std::u32string_view(kChineseSample)) FcCharSetAddChar(set, c);
  return set;
}

}  // namespace

FontChoice choose_font(FcConfig* config, const std::string& family) {
  // This stands if no font passes: the requested name, marked as not covering Chinese.
  FontChoice choice{family.empty() ? "sans-serif" : family, false};
  FcCharSet* chinese = chinese_charset();
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(choice.family.c_str()));
  FcPatternAddCharSet(pattern, FC_CHARSET, chinese);
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcPatternAddInteger(pattern, FC_SPACING, FC_PROPORTIONAL);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The result is sorted best match first, so the first font that holds the whole sample wins.
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  for (int i = 0; sorted != nullptr && i < sorted->nfont; ++i) {
    FcCharSet* covered = nullptr;
    FcChar8* name = nullptr;
    if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &covered) != FcResultMatch ||
        !FcCharSetIsSubset(chinese, covered) ||
        FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch)
      continue;
    // The name belongs to the font set, so it is copied before the set is destroyed.
    choice = FontChoice{reinterpret_cast<const char*>(name), true};
    break;
  }
  if (sorted != nullptr) FcFontSetDestroy(sorted);
  FcPatternDestroy(pattern);
  FcCharSetDestroy(chinese);
  return choice;
}

// The returned reference stays valid because map entries do not move and none is erased. The lock
// covers the search too.
const std::string& installed_family(const CDuiString& family) {
  static std::mutex lock;
  static std::map<CDuiString, FontChoice> chosen;
  std::lock_guard<std::mutex> guard(lock);
  auto it = chosen.find(family);
  if (it == chosen.end())
    it =
        chosen.emplace(family, choose_font(FcConfigGetCurrent(), host::wide_to_utf8(family))).first;
  return it->second.family;
}

bool chinese_text_covered() {
  static const bool covered = choose_font(FcConfigGetCurrent(), "sans-serif").covers_chinese;
  return covered;
}

}  // namespace DuiLib
