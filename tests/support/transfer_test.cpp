#include "support/transfer_test.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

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

// Every test's service has a CA of its own, and Schannel refuses a CA file over 1 MiB (error
// 77): the bundle keeps the newest ones only, plenty for the tests running side by side.
constexpr size_t kKeptCertificates = 32;

std::string newest_certificates(const std::string& bundle, size_t count) {
  static constexpr std::string_view kEnd = "-----END CERTIFICATE-----\n";
  std::vector<size_t> ends;
  for (size_t at = bundle.find(kEnd); at != std::string::npos; at = bundle.find(kEnd, at + 1))
    ends.push_back(at + kEnd.size());
  if (ends.size() <= count) return ends.empty() ? std::string() : bundle.substr(0, ends.back());
  const size_t from = ends[ends.size() - count - 1];
  return bundle.substr(from, ends.back() - from);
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
  bytes = newest_certificates(bytes, kKeptCertificates - 1) + ca;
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
