#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "helper_launcher/helper_launcher.h"
#include "helper_launcher/launch_proof.h"
#include "host/path.h"
#include "host/process.h"
#include "host/profile.h"
#include "kx_common/log/logger.h"
#include "kx_common/other/device_id.h"
#include "kx_common/other/other.h"
#include "kx_common/process/process_helper.h"

namespace oh = kx_common::other_helper;
namespace ph = kx_common::process_helper;

namespace {

constexpr wchar_t kInstanceMutex[] = L"{6EB5A626-9239-4577-8B61-78735E23A9F4}";

constexpr std::wstring_view kTokenOption = L"--token=";

// The token is the user's credential: logs show that one is there, never its value. The mask
// covers each token argument as the program reads it, so a quoted token with blanks or quotes is
// hidden whole.
std::string MaskToken(const std::wstring& command_line) {
  std::wstring masked;
  size_t copied = 0;
  for (const host::CommandLineArgument& arg : host::split_command_line_spans(command_line)) {
    const size_t at = arg.value.find(kTokenOption);
    if (at == std::wstring::npos || at + kTokenOption.size() == arg.value.size()) continue;
    masked.append(command_line, copied, arg.begin - copied);
    masked += host::quote_argument(arg.value.substr(0, at + kTokenOption.size()) + L"***");
    copied = arg.end;
  }
  masked.append(command_line, copied);
  return oh::wide_to_utf8(masked);
}

std::wstring LaunchProof() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return launch_proof(local);
}

// Starts a program of the installation folder; both launch operations log the same lines under
// their own names.
bool StartLogged(const char* function, const std::wstring& application,
                 const std::wstring& command_line) {
  ph::ProcessInformation info;
  if (ph::start_process(application.c_str(), command_line.empty() ? nullptr : command_line.c_str(),
                        nullptr, info)) {
    KX_LOG_AT(LOG_LEVEL_DEBUG, function, __LINE__, "pid = %d", static_cast<int>(info.process_id));
    return true;
  }
  KX_LOG_AT(LOG_LEVEL_DEBUG, function, __LINE__, "launch core exe error");
  return false;
}

}  // namespace

std::wstring CoreWrapper::GetMainExeCmd() {
  const std::wstring exe_dir = oh::get_exe_dir();
  const std::wstring client = host::join(exe_dir, kClientExe);
  const std::wstring config = host::join(exe_dir, L"Config\\Config.ini");
  // Whole: a token cut short is a broken credential. No command line carries a longer one.
  std::wstring token =
      host::profile::read_string(config, L"third", L"mvtoken", L"", host::kMaxCommandLineUnits + 1);
  host::profile::write_string(config, L"third", L"mvtoken", L"");
  std::wstring device_id = oh::ansi_to_wide(oh::get_device_id());

  // Quoted by the Windows rules when it needs it, so that the client receives the token as one
  // argument however it is written; an ordinary token stands as it is.
  const std::wstring token_argument = host::quote_argument(std::wstring(kTokenOption) + token);
  std::wstring cmd = oh::string_format(
      L"\"%ls\" --flags=%ls --version=%d --versionRel=%ls --deviceID=%ls --skin=%ls %ls",
      client.c_str(), LaunchProof().c_str(), kProtocolVersion, launcher_version_.c_str(),
      device_id.c_str(), skin_name_.c_str(), token_argument.c_str());
  KX_LOG(LOG_LEVEL_INFO, "%s", MaskToken(cmd).c_str());
  return cmd;
}

bool CoreWrapper::LaunchMainExe() {
  if (ph::process_is_exist(kClientExe) && !token_mode_) return true;
  const std::wstring client = host::join(oh::get_exe_dir(), kClientExe);
  return StartLogged("CoreWrapper::LaunchMainExe", client, GetMainExeCmd());
}

bool CoreWrapper::LaunchSelf() {
  return StartLogged("CoreWrapper::LaunchSelf", host::join(oh::get_exe_dir(), L"launcher.exe"),
                     std::wstring());
}

bool CoreWrapper::IsAnotherInstance() {
  // The first launcher keeps its mutex for the life of its process; that marks it.
  static std::unique_ptr<host::NamedMutex> held;
  auto mutex = std::make_unique<host::NamedMutex>(kInstanceMutex);
  if (mutex->AlreadyExisted()) return true;
  held = std::move(mutex);
  return false;
}

bool CoreWrapper::CloseMainExe(const ph::ProcessList& now) {
  uint32_t id = 0;
  ph::find_root_process_id(kClientExe, id, now);
  if (id == 0 || token_mode_) return true;
  std::wstring cmd = ph::get_process_command_line(id);
  // Another program's command line is outside text.
  KX_LOG(LOG_LEVEL_INFO, "main exe cmd: %s", log_excerpt(MaskToken(cmd)).c_str());
  if (cmd.find(L"flags") == std::wstring::npos) {
    ph::terminate_process(id);
    return true;
  }
  return false;
}
