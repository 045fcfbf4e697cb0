// The update list: fetched, checked against the channel, read into file_list_ and pruned to the
// files that are not current.
#include <tinyxml2.h>

#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/fs.h"
#include "host/path.h"
#include "host/profile.h"
#include "host/text.h"
#include "kx_common/delta/side_file.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/body_limits.h"
#include "kx_common/net/url_origin.h"
#include "kx_common/other/other.h"
#include "launcher_core/launcher_core.h"
#include "launcher_core/package.h"

namespace oh = kx_common::other_helper;

namespace {

constexpr size_t kHotUpdateUnits = 1024;
// Far above any real product: a longer list is refused rather than kept in memory and verified.
constexpr size_t kMaxListEntries = 100000;
// A listed size above this is no real file; the entry is invalid.
constexpr int64_t kMaxEntryBytes = int64_t{1} << 40;
// So the sums of listed sizes (total_bytes_, done_bytes_) cannot overflow.
static_assert(kMaxEntryBytes <= std::numeric_limits<int64_t>::max() / int64_t{kMaxListEntries});

// Element text without the XML white space around it, which pretty-printed lists carry.
std::string_view Trimmed(const char* text) {
  constexpr std::string_view kXmlSpace = " \t\r\n";
  std::string_view view = text ? std::string_view(text) : std::string_view();
  const size_t first = view.find_first_not_of(kXmlSpace);
  if (first == std::string_view::npos) return {};
  return view.substr(first, view.find_last_not_of(kXmlSpace) - first + 1);
}

// The trimmed text of the element's first child when that is text; "" otherwise or without the
// element.
std::string ChildText(const tinyxml2::XMLElement* entry, const char* name) {
  const tinyxml2::XMLElement* child = entry->FirstChildElement(name);
  return std::string(Trimmed(child ? child->GetText() : nullptr));
}

// The whole (trimmed) text as a decimal number, as the list's numbers are read.
template <typename T>
bool ParseDecimal(const char* text, T& value) {
  const std::string_view digits = Trimmed(text);
  if (digits.empty()) return false;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// The side file of an entry, <D s="SIZE" m="MD5">URL</D>; an element that says less is no side
// file, and the entry is fetched whole as launchers without side files fetch it. A side file
// comes from the host of its file or of the list: it names what else is fetched on its host.
void ReadSideFileElement(const tinyxml2::XMLElement* entry, const std::string& list_url,
                         UpdateItem& item) {
  const tinyxml2::XMLElement* side = entry->FirstChildElement("D");
  if (side == nullptr) return;
  const std::string url(Trimmed(side->GetText()));
  const std::string md5(Trimmed(side->Attribute("m")));
  int64_t size = 0;
  if (url.empty() || !ParseDecimal(side->Attribute("s"), size) || size <= 0 ||
      size > static_cast<int64_t>(kx_common::delta::kMaxSideFileBytes) || md5.size() != 32 ||
      md5.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    return;
  }
  const std::string origin = kx_common::net::url_origin(url);
  if (origin.empty() || (origin != kx_common::net::url_origin(item.url) &&
                         origin != kx_common::net::url_origin(list_url))) {
    KX_LOG(LOG_LEVEL_WARN, "side file refused: not on the host of its file or of the list, %s",
           log_excerpt(url).c_str());
    return;
  }
  item.delta_url = url;
  item.delta_size = size;
  item.delta_md5 = oh::utf8_to_wide(md5);
}

bool EqualAsciiNoCase(const std::string& a, const std::string& b) {
  return oh::to_lower(a.c_str()) == oh::to_lower(b.c_str());
}

}  // namespace

int LauncherCoreWrapper::InitUpdateList(const std::string& url) {
  int result = kUpdateNone;
  try {
    std::string text;
    const int code = FetchWithRetry(url, std::string(), text, kx_common::net::kMaxListBytes);
    if (code != 0) {
      KX_LOG(LOG_LEVEL_ERROR, "InitUpdateList code[%d], xml_url[%s]recv[%s]", code,
             log_excerpt(url).c_str(), log_excerpt(text).c_str());
      result = kListDownloadFailed;
    } else if (!AcceptList(text)) {
      result = kListDownloadFailed;  // as a list that did not arrive: nothing of it is used
    } else if (VerifyChannel(text)) {
      KX_LOG(LOG_LEVEL_INFO, "same update channel");
      char digest[33] = {};
      oh::md5_buffer_hex(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
      list_digest_ = digest;
      result = FormatUpdateList(text);
    }
  } catch (const std::exception&) {
    KX_LOG(LOG_LEVEL_ERROR, "InitUpdateList error[%s]", log_excerpt(url).c_str());
    result = kListException;
  }
  SetErrorDesc(result, result, std::string());
  return result;
}

bool LauncherCoreWrapper::VerifyChannel(const std::string& text) {
  try {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* root = doc.RootElement();
    const tinyxml2::XMLElement* product = root ? root->FirstChildElement("Product") : nullptr;
    if (product == nullptr) return false;
    const char* channel = product->Attribute("basechannel");
    KX_LOG(LOG_LEVEL_INFO, "xml channel: %s, base channel: %s",
           log_excerpt(channel ? channel : "").c_str(), base_channel_.c_str());
    return channel == nullptr || EqualAsciiNoCase(channel, base_channel_);
  } catch (const std::exception&) {
    KX_LOG(LOG_LEVEL_ERROR, "FormatUpdateList error[%s]", log_excerpt(text).c_str());
    return false;
  }
}

int LauncherCoreWrapper::FormatUpdateList(const std::string& text) {
  int result = FormatUpdateList(text, "ZipFiles");
  if (result == kUpdateNone) result = FormatUpdateList(text, "Product");
  // Such a list can never be satisfied: each run would install one of the two and find the other
  // missing again.
  if (result == kUpdateNone && HasCollidingNames()) {
    file_list_.clear();
    result = kListNotXml;
  }
  if (result == kUpdateNone) {
    CleanMisplacedFiles();
    if (!file_list_.empty() && !VerrifyFileCount()) {
      KX_LOG(LOG_LEVEL_INFO, "verify files");
      SelectThirdPartyPackage();
      SelectProductPackage();
      OnBeforeVerify();
      result = CompareFileMd5();
    }
  }
  SetErrorDesc(result, result, std::string());
  return result;
}

int LauncherCoreWrapper::FormatUpdateList(const std::string& text, const char* section) {
  try {
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return kListNotXml;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr) return kListNotXml;
    const tinyxml2::XMLElement* group = root->FirstChildElement(section);
    if (group == nullptr) return kUpdateNone;
    for (const tinyxml2::XMLElement* entry = group->FirstChildElement(); entry != nullptr;
         entry = entry->NextSiblingElement()) {
      UpdateItem item;
      item.name = oh::utf8_to_wide(ChildText(entry, "N"));
      item.md5 = oh::utf8_to_wide(ChildText(entry, "M"));
      item.url = ChildText(entry, "URL");
      if (list_verified_) item.sha256 = oh::utf8_to_wide(ChildText(entry, "SHA256"));
      ReadSideFileElement(entry, xml_url_, item);
      const tinyxml2::XMLElement* type = entry->FirstChildElement("TP");
      const tinyxml2::XMLElement* size = entry->FirstChildElement("L");
      const bool numbers_ok = size && ParseDecimal(size->GetText(), item.size) &&
                              (!type || ParseDecimal(type->GetText(), item.type));
      if (!numbers_ok) item.size = item.type = 0;
      // The name decides where the file goes: one that could leave its folder is not an entry.
      const std::wstring relative = host::sanitize_relative(item.name);
      if (relative.empty() || item.md5.empty() || item.url.empty() || item.size <= 0 ||
          item.size > kMaxEntryBytes) {
        continue;
      }
      // A signed list binds every file it lists by SHA-256 too.
      if (list_verified_ && !launcher_core::is_sha256_hex(item.sha256)) {
        KX_LOG(LOG_LEVEL_ERROR, "update list refused: %s has no SHA-256",
               log_excerpt(ChildText(entry, "N")).c_str());
        file_list_.clear();
        return kListDownloadFailed;
      }
      if (file_list_.size() == kMaxListEntries) {
        KX_LOG(LOG_LEVEL_ERROR, "FormatUpdateList more than %zu entries", kMaxListEntries);
        file_list_.clear();
        return kListNotXml;
      }
      item.path = host::join(install_dir_, relative);
      file_list_.push_back(std::move(item));
    }
    return kUpdateNone;
  } catch (const std::exception&) {
    KX_LOG(LOG_LEVEL_ERROR, "FormatUpdateList error[%s]", log_excerpt(text).c_str());
    return kListException;
  }
}

bool LauncherCoreWrapper::HasCollidingNames() const {
  std::unordered_set<std::wstring> seen;
  for (const UpdateItem& item : file_list_) {
    // Packages and single files are staged side by side, whatever folder they go to.
    if (!seen.insert(host::fold_case(host::sanitize_relative(item.name))).second) {
      KX_LOG(LOG_LEVEL_ERROR, "the list names one file twice: %s",
             log_excerpt(oh::wide_to_utf8(item.name)).c_str());
      return true;
    }
  }
  return false;
}

bool LauncherCoreWrapper::VerrifyFileCount() {
  if (!same_version_) return false;
  for (const UpdateItem& item : file_list_) {
    if (launcher_core::is_package_name(item.path)) continue;
    const std::wstring file =
        item.type == 1 ? host::join(third_party_path_, host::sanitize_relative(item.name))
                       : item.path;
    if (!host::path_exists(file)) {
      KX_LOG(LOG_LEVEL_INFO, "file not exist: %s", oh::wide_to_utf8(item.path).c_str());
      return false;
    }
  }
  return true;
}

int LauncherCoreWrapper::CompareFileMd5() {
  std::vector<std::wstring> paths;
  for (const UpdateItem& item : file_list_) paths.push_back(item.path);
  const std::vector<std::wstring> digests = oh::get_files_md5_upper(paths);
  bool third_party_seen = false;
  size_t index = 0;
  for (auto it = file_list_.begin(); it != file_list_.end();) {
    const std::wstring& md5 = digests[index++];
    if (it->type == 1) third_party_seen = true;
    const bool current =
        !md5.empty() && (host::equal_no_case(md5, it->md5) || IsHotUpdated(it->name, md5));
    if (current) {
      it = file_list_.erase(it);
    } else {
      it->installed_md5 = md5;
      total_bytes_ += it->size;
      ++it;
    }
  }
  host::profile::write_string(config_path_, L"General", L"CustomModulePath",
                              third_party_seen ? L"1" : L"0");
  return total_bytes_ > 0 ? kUpdateFiles : kUpdateNone;
}

bool LauncherCoreWrapper::IsHotUpdated(const std::wstring& name, const std::wstring& md5) const {
  const std::wstring recorded =
      host::profile::read_string(config_path_, L"hot_update", name, L"", kHotUpdateUnits);
  return !recorded.empty() && host::equal_no_case(recorded, md5);
}
