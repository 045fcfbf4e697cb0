// Linked into every test program: the program runs itself again in a PID namespace of its own,
// so that its process scans see no other test's programs, and when it ends, however it ends (a
// failure, CTest's time-out), the namespace ends and everything it started ends with it.
// Whole-process tests of the launcher (KX_TEST_OWN_NETWORK) get a network namespace too: their
// single-instance lock is an abstract socket, which belongs to the network namespace, and must
// meet no other test's. Loopback is brought up inside for the local update service. Other tests
// keep the machine's network, whose adapters the device identity reads.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char kMarker[] = "KX_TEST_ISOLATED";
constexpr bool kOwnNetwork = KX_TEST_OWN_NETWORK != 0;

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t begin = 0; begin < all.size();) {
    size_t end = all.find('\0', begin);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(begin, end - begin));
    begin = end + 1;
  }
  return args;
}

bool run_isolated() {
  if (std::getenv(kMarker) != nullptr) return true;
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return false;
  self[length] = '\0';
  setenv(kMarker, "1", 1);
  // Windows appear only on the test's own X server, never on the desktop of whoever runs the tests.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");

  std::vector<std::string> argv = {"unshare"};
  // Without root the namespaces need a user namespace of their own.
  if (geteuid() != 0) argv.insert(argv.end(), {"--user", "--map-root-user"});
  argv.insert(argv.end(), {"--pid", "--fork", "--kill-child", "--mount-proc"});
  if (kOwnNetwork) argv.push_back("--net");
  // The shell stays the namespace's first process, so the test never runs as init.
  const char* run =
      kOwnNetwork ? "ip link set lo up && \"$0\" \"$@\"; exit $?" : "\"$0\" \"$@\"; exit $?";
  argv.insert(argv.end(), {"--", "/bin/sh", "-c", run, self});
  std::vector<std::string> own = own_arguments();
  if (!own.empty()) argv.insert(argv.end(), own.begin() + 1, own.end());

  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  execvp("unshare", args.data());
  std::perror("cannot run the test in namespaces of its own (unshare)");
  std::_Exit(1);
}

const bool kIsolated = run_isolated();

}  // namespace
