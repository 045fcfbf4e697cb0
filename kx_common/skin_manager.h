// SkinManager: the channel's branding. Fetches the channel package configuration, downloads the
// two skin packages when they changed, takes the logo icon out of them, records it in the
// installation's configuration and recreates the public desktop shortcut with the channel's name
// and icon. One object serves one run on the main thread; what persists lies on disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kx_common/other/zip_entries.h"

class SkinManager {
 public:
  // Files below the program's own folder.
  SkinManager();
  // Files below another installation folder.
  explicit SkinManager(const std::wstring& program_dir);

  // settings: JSON with "product_type", "app_id", "channel_name", "busi_type", "req_channel" and
  // "version". A text that is not JSON leaves the manager unready: LoadSkin and UpdateShortcut
  // then do nothing and return false.
  void Init(const std::string& settings, const std::wstring& display_name);
  // One configuration request, then both package downloads. False when the answer was malformed
  // (a member of the wrong type) or the manager is not ready.
  bool LoadSkin();
  // True when the answer was served with branding. Any answer without package addresses removes
  // the packages and the logo files.
  bool ParseData(const std::string& body);
  bool DownloadUpdateSkin();
  bool DownloadInstallSkin();
  bool ExtractLogo(const std::wstring& package);
  bool UpdateShortcut();

  // The recorded logo copy below the resource folder, or "" when none is recorded.
  std::wstring GetLogoPath() const;
  void DeleteLogo() const;
  void DeleteSkinPackages() const;
  // Digests compare without case; a missing file or an empty digest never matches.
  static bool IsFileMd5Match(const std::wstring& path, const std::string& expected_md5);

 private:
  enum class ParseResult { kServed, kRefused, kMalformed };

  ParseResult Parse(const std::string& body);
  // A package with an address whose file on disk does not carry the announced digest.
  static bool NeedsDownload(const std::wstring& target, const std::string& url,
                            const std::string& md5);
  // The answer to a package address with its HTTP status; false when the transfer failed.
  static bool FetchPackage(const std::string& url, std::string& body, long& status);
  // An error page, or a package that differs from a non-empty announced MD5, must not replace the
  // package there is.
  static bool IsUsablePackage(const std::string& body, long status, const std::string& md5);
  static bool IsMd5Of(std::string_view bytes, const std::string& expected_md5);
  bool StorePackage(const std::wstring& target, const std::string& body);
  // Writes the shortcut "<name>.lnk" on the desktop; true when it is there afterwards.
  bool CreateLink(const std::wstring& desktop, const std::wstring& name);
  std::wstring ResourcePath(std::wstring_view name) const;
  // Failures to delete are not reported; an empty path names nothing.
  static void DeleteIfExists(const std::wstring& path);

  static constexpr int kTimeoutSeconds = 5;
  // Profile values are read into buffers of this many units.
  static constexpr size_t kNameUnits = 256;

  bool ready_ = false;

  std::string product_type_;
  std::string app_id_;
  std::string channel_name_;
  std::wstring shortcut_name_;
  std::wstring display_name_;
  std::wstring recorded_shortcut_name_;
  std::wstring tray_name_;
  std::wstring channel_file_;
  std::wstring resource_dir_;
  std::string update_url_;
  std::string update_md5_;
  std::string install_url_;
  std::string install_md5_;
  std::wstring logo_path_;
  std::wstring config_file_;
  std::string busi_type_;
  int req_channel_ = 0;
  int version_ = 0;
};
