// Which update lists the engine reads: with update keys, only lists they sign for a release not
// older than this launcher.
#include "kx_common/log/logger.h"
#include "launcher_core/launcher_core.h"

void LauncherCoreWrapper::SetUpdateKeys(const std::string& keys) {
  verify_lists_ = !keys.empty();
  if (!verify_lists_) {
    KX_LOG(LOG_LEVEL_WARN, "update lists are not verified: this launcher carries no update key");
  } else if (!launcher_core::parse_update_keys(keys, update_keys_)) {
    // Never reached from a build, whose setting is checked when it is configured; a launcher
    // meant to verify refuses every list rather than none.
    KX_LOG(LOG_LEVEL_ERROR, "update keys malformed: every update list is refused");
  }
}

bool LauncherCoreWrapper::AcceptList(std::string& text) {
  list_verified_ = false;
  if (!verify_lists_) return true;
  const launcher_core::ListCheck check = launcher_core::check_list(text, update_keys_, version_);
  const std::string reason = launcher_core::describe(check, version_);
  if (check.trust != launcher_core::ListTrust::kVerified) {
    KX_LOG(LOG_LEVEL_ERROR, "update list refused: %s", reason.c_str());
    return false;
  }
  KX_LOG(LOG_LEVEL_INFO, "update list verified: %s", reason.c_str());
  // What is read of the list is what was signed.
  text.resize(check.signed_size);
  list_verified_ = true;
  return true;
}
