// The update check: the service's answer, the local test list and the verification marker.
#include <chrono>
#include <thread>

#include "host/profile.h"
#include "kx_common/log/logger.h"
#include "kx_common/net/http_client.h"
#include "kx_common/net/service_config.h"
#include "kx_common/other/other.h"
#include "launcher_core/check_answer.h"
#include "launcher_core/launcher_core.h"

namespace oh = kx_common::other_helper;

namespace {

constexpr int kTimeoutSeconds = 5;
constexpr auto kRetryDelay = std::chrono::milliseconds(3000);
constexpr size_t kUrlUnits = 10240;
constexpr size_t kMarkerUnits = 256;

constexpr char kRepairNotice[] =
    "检测到本地文件需要升级，系统已自动为您升级， 完成后将重启客户端。";
constexpr char kLocalTestNotice[] = "正式服本地测试升级";

bool IsTestEnvironment() {
  const int environment = ServiceConfig::Instance().Environment();
  return environment == 1 || environment == 2;
}

}  // namespace

// Tries twice, three seconds apart, and blocks the calling thread meanwhile. The first call
// reports success as a positive value, the second as a code that is returned as it is; callers
// read 0 as success.
int LauncherCoreWrapper::FetchWithRetry(const std::string& url, const std::string& header,
                                        std::string& body, size_t max_body_bytes) {
  body.clear();
  if (kx_common::net::fetch_with_headers(url.c_str(), header, body, kTimeoutSeconds, false,
                                         max_body_bytes) > 0) {
    return 0;
  }
  std::this_thread::sleep_for(kRetryDelay);
  body.clear();
  return kx_common::net::fetch_with_headers_code(url.c_str(), header, std::string(), body,
                                                 kTimeoutSeconds, max_body_bytes);
}

std::string LauncherCoreWrapper::GetVersionHeader() {
  const std::string common = ServiceConfig::Instance().BuildSignedHeaders(product_type_);
  return oh::string_format("%s\r\nversion:%d\r\nplatform:%d\r\n", common.c_str(), version_,
                           product_id_);
}

std::string LauncherCoreWrapper::GetTokenHeader() {
  const std::string token = token_.empty() ? GetUserToken() : token_;
  const std::string common = ServiceConfig::Instance().BuildSignedHeaders(product_type_);
  return oh::string_format("%s\r\ntoken:%s", common.c_str(), token.c_str());
}

// A local test list takes precedence, and the service is asked only when InitLocalUpdate returns
// -1. The result stays kUpdateNone when the answer names an older version than this one or no
// list.
int LauncherCoreWrapper::InitUpdate() {
  const std::string url = oh::string_format(
      "%s?channel=%s",
      ServiceConfig::Instance().VersionUpgradeUrl(static_cast<unsigned>(retry_times_)).c_str(),
      base_channel_.c_str());
  const std::string header = GetVersionHeader();

  int result = InitLocalUpdate();
  if (result == -1) {
    result = kUpdateNone;
    std::string body;
    const int code = FetchWithRetry(url, header, body, kx_common::net::kMaxAnswerBytes);
    launcher_core::CheckAnswer answer;
    if (code != 0) {
      KX_LOG(LOG_LEVEL_ERROR, "InitUpdate ERROR: %d, url[%s]header[%s]recv[%s]", code, url.c_str(),
             header.c_str(), log_excerpt(body).c_str());
      result = kCheckFailed;
    } else if (!launcher_core::read_check_answer(body, answer)) {
      KX_LOG(LOG_LEVEL_ERROR, "[update] parse data failed: %s", log_excerpt(body).c_str());
      result = kCheckNotJson;
    } else {
      KX_LOG(LOG_LEVEL_INFO, "InitUpdate: %s", log_excerpt(body).c_str());
      if (version_ <= answer.version && !answer.meta_xml.empty()) {
        xml_url_ = answer.meta_xml;
        if (answer.is_update != 0) {
          // CompareFileMd5 accepts a file whose digest is recorded in this section. Dropping the
          // records before the list is read leaves the digests of the new list as the sole
          // measure.
          host::profile::delete_section(config_path_, L"hot_update");
          update_content_ = answer.content;
          result = InitUpdateList(xml_url_);
          // Only kUpdateFiles is changed here; failures and kUpdateNone pass through.
          if (result == kUpdateFiles && !NeedInstall()) result = kUpdateWithNotes;
        } else if (!JumpFileVerify(answer.version)) {
          // No update is offered, but the files are checked against the list all the same. The
          // hot_update records stay, so files replaced that way still count as current.
          update_content_ = kRepairNotice;
          result = InitUpdateList(xml_url_);
        }
      }
    }
  }
  // InitUpdateList has already reported its own result; this call covers a failed check and a
  // result changed above.
  SetErrorDesc(result, result, std::string());
  return result;
}

int LauncherCoreWrapper::InitLocalUpdate() {
  const std::wstring local_url =
      host::profile::read_string(config_path_, L"General", L"xml_url", L"", kUrlUnits);
  // -1 means that no local list is configured, which differs from kUpdateNone, where a list was
  // read and nothing is left to do.
  if (local_url.empty()) return -1;
  xml_url_ = oh::wide_to_utf8_via_ansi(local_url);
  update_content_ = kLocalTestNotice;
  host::profile::delete_section(config_path_, L"hot_update");
  int result = InitUpdateList(xml_url_);
  if (result == kUpdateFiles && !NeedInstall()) result = kUpdateWithNotes;
  return result;
}

// True when the comparison with the list can be skipped. It must run before InitUpdateList,
// because it also sets same_version_, which lets VerrifyFileCount settle for files that exist
// without comparing digests.
bool LauncherCoreWrapper::JumpFileVerify(int service_version) {
  KX_LOG(LOG_LEVEL_INFO, "version: %d, %d", version_, service_version);
  if (service_version == version_) same_version_ = true;
  const std::string stored = oh::wide_to_utf8(
      host::profile::read_string(config_path_, L"AutoUpdate", L"flag", L"", kMarkerUnits));
  // Without a stored marker the files are checked, in a test environment too.
  if (stored.empty()) return false;
  // The version is part of the hashed text, so a marker stored for launcher_119 does not match
  // when 120 runs.
  const std::string marker = oh::md5_hex(oh::string_format("launcher_%d", version_).c_str());
  if (oh::to_upper(stored.c_str()) == marker) return true;
  // Elsewhere a marker that does not match leads to a check. In environments 1 and 2 it is
  // replaced by the current one, and this check and later ones of the same version are skipped.
  if (!IsTestEnvironment()) return false;
  host::profile::write_string(config_path_, L"AutoUpdate", L"flag", oh::utf8_to_wide(marker));
  return true;
}
