#include "support/transfer_test.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "host/path.h"
#include "host/process.h"
#include "host/text.h"

namespace kx_test {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Held while the bundle is rewritten, so that two test processes never lose a CA.
std::unique_ptr<host::NamedMutex> lock_bundle(const fs::path& bundle) {
  const std::wstring name =
      L"kx_test_ca_bundle_" + std::to_wstring(std::hash<std::string>()(bundle.string()));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    auto mutex = std::make_unique<host::NamedMutex>(name);
    if (mutex->Held()) return mutex;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

}  // namespace

bool TrustServiceBesideProgram(const UpdateService& service) {
  const fs::path bundle = fs::path(host::wide_to_utf8(host::exe_dir())) / "cacert.pem";
  const std::string ca = read_all(service.CaCert());
  if (ca.empty()) return false;
  const auto lock = lock_bundle(bundle);
  if (!lock) return false;
  std::string bytes = read_all(bundle);
  if (bytes.find(ca) != std::string::npos) return true;
  if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
  bytes += ca;
  const fs::path temporary = bundle.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temporary, bundle, ec);
  return !ec;
}

}  // namespace kx_test
