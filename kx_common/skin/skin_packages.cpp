// The two skin packages and the logo taken out of them.
#include <curl/curl.h>

#include "host/fs.h"
#include "host/path.h"
#include "host/profile.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/http_client.h"
#include "kx_common/other/other.h"
#include "kx_common/skin/skin_names.h"
#include "kx_common/skin_manager.h"

namespace oh = kx_common::other_helper;

namespace {

constexpr wchar_t kUpdatePackage[] = L"skinex.zip";
constexpr wchar_t kInstallPackage[] = L"skinun.zip";
constexpr wchar_t kLogo[] = L"logo.ico";

// Digests compare without case; an empty one never matches.
bool SameDigest(const std::string& digest, const std::string& expected) {
  // Without this, two empty texts would compare equal.
  if (digest.empty() || expected.empty()) return false;
  return oh::to_lower(digest.c_str()) == oh::to_lower(expected.c_str());
}

}  // namespace

bool SkinManager::DownloadUpdateSkin() {
  const std::wstring target = ResourcePath(kUpdatePackage);
  // True therefore means either that nothing had to be fetched or that a new package was stored.
  // The file on disk is compared first, so an unchanged package costs no transfer.
  if (!NeedsDownload(target, update_url_, update_md5_)) return true;
  std::string body;
  long status = 0;
  if (!FetchPackage(update_url_, body, status)) return false;
  // The object store answers a missing package with its error document.
  if (body.find("NoSuchKey") != std::string::npos) {
    KX_LOG(LOG_LEVEL_ERROR, "recv error[%s]", log_excerpt(body).c_str());
    return false;
  }
  // StorePackage runs only after the checks pass, so a refused body leaves the package on disk as
  // it was.
  return IsUsablePackage(body, status, update_md5_) && StorePackage(target, body);
}

bool SkinManager::DownloadInstallSkin() {
  const std::wstring target = ResourcePath(kInstallPackage);
  if (!NeedsDownload(target, install_url_, install_md5_)) return true;
  std::string body;
  long status = 0;
  if (!FetchPackage(install_url_, body, status)) return false;
  // Storing also takes the logo from this package. LoadSkin calls this after DownloadUpdateSkin,
  // so when both packages are new, this one decides the logo.
  return IsUsablePackage(body, status, install_md5_) && StorePackage(target, body);
}

bool SkinManager::NeedsDownload(const std::wstring& target, const std::string& url,
                                const std::string& md5) {
  // Without an address nothing is fetched, whatever lies on disk. An address with an empty MD5 is
  // fetched each time, since an empty digest never matches.
  return !url.empty() && !IsFileMd5Match(target, md5);
}

bool SkinManager::FetchPackage(const std::string& url, std::string& body, long& status) {
  // The address comes from the service; it names a download, never a local file.
  if (!kx_common::skin::is_web_url(url)) {
    KX_LOG(LOG_LEVEL_ERROR, "refused package address[%s]", log_excerpt(url).c_str());
    return false;
  }
  int code = 0;
  // Only a result above 0 counts as a transfer. The HTTP status is not judged here but handed on
  // to IsUsablePackage.
  if (kx_common::net::fetch(url.c_str(), body, nullptr, kTimeoutSeconds, nullptr, false,
                            kx_common::net::kMaxListBytes, &status, &code) > 0) {
    return true;
  }
  KX_LOG(LOG_LEVEL_ERROR, "package download failed[%s]: error:%d:%s, HTTP %ld",
         log_excerpt(url).c_str(), code, curl_easy_strerror(static_cast<CURLcode>(code)), status);
  return false;
}

bool SkinManager::IsUsablePackage(const std::string& body, long status, const std::string& md5) {
  if (status >= 400) {
    KX_LOG(LOG_LEVEL_ERROR, "package refused: HTTP %ld[%s]", status, log_excerpt(body).c_str());
    return false;
  }
  // An empty MD5 skips the check here, whereas in IsFileMd5Match it counts as a mismatch: the
  // package is fetched, then accepted on its status alone.
  if (!md5.empty() && !IsMd5Of(body, md5)) {
    KX_LOG(LOG_LEVEL_ERROR, "package refused: MD5 is not %s", log_excerpt(md5).c_str());
    return false;
  }
  return true;
}

bool SkinManager::StorePackage(const std::wstring& target, const std::string& body) {
  // The write comes first because ExtractLogo opens the package by its path. What becomes of the
  // logo does not change the result.
  host::write_file_atomic(target, body);
  ExtractLogo(target);
  return true;
}

bool SkinManager::IsFileMd5Match(const std::wstring& path, const std::string& expected_md5) {
  if (!host::is_regular_file(path)) return false;
  return SameDigest(oh::wide_to_utf8(oh::get_file_md5(path, oh::get_file_size(path))),
                    expected_md5);
}

bool SkinManager::IsMd5Of(std::string_view bytes, const std::string& expected_md5) {
  // An MD5 is 16 bytes, so 32 hexadecimal digits and the terminating null.
  char digest[33] = {};
  oh::md5_buffer_hex(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return SameDigest(digest, expected_md5);
}

bool SkinManager::ExtractLogo(const std::wstring& package) {
  if (!host::path_exists(package)) return true;
  // A package without a usable logo is no failure of the package: the old logo goes and the result
  // stays true.
  if (!oh::extract_zip_entries(package, kLogo, resource_dir_)) {
    KX_LOG(LOG_LEVEL_ERROR, "unzip logo error");
    DeleteLogo();
    return true;
  }
  // The old copy has a random name that only the configuration knows, so it must be deleted before
  // the record is overwritten below.
  DeleteIfExists(GetLogoPath());
  // A fresh name each time, so that the shell does not show a cached icon of an older logo.
  const std::wstring copy_name = oh::random_string(5) + L".ico";
  const std::wstring copy = ResourcePath(copy_name);
  host::copy_file_replace(ResourcePath(kLogo), copy);
  logo_path_ = copy;
  // Only the file name is recorded, not the path, because GetLogoPath refuses a value with a
  // separator.
  host::profile::write_string(config_file_, L"skin", L"logo", copy_name);
  return true;
}

std::wstring SkinManager::GetLogoPath() const {
  const std::wstring name =
      host::profile::read_string(config_file_, L"skin", L"logo", L"", kNameUnits);
  // The value is a file name below the resource folder; anything else is not ours to delete.
  if (!kx_common::skin::is_plain_file_name(name)) return {};
  return ResourcePath(name);
}

void SkinManager::DeleteLogo() const {
  // The recorded name stays in the configuration although its file is gone; CreateLink therefore
  // checks for the file before using it as the icon.
  DeleteIfExists(GetLogoPath());
  DeleteIfExists(ResourcePath(kLogo));
}

void SkinManager::DeleteSkinPackages() const {
  DeleteIfExists(ResourcePath(kUpdatePackage));
  DeleteIfExists(ResourcePath(kInstallPackage));
}

std::wstring SkinManager::ResourcePath(std::wstring_view name) const {
  return host::join(resource_dir_, name);
}

void SkinManager::DeleteIfExists(const std::wstring& path) {
  if (!path.empty() && host::path_exists(path)) host::delete_file(path);
}
