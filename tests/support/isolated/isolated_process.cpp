// Linked into whole-process tests: the test program runs itself again in PID and network
// namespaces of its own, so that its process scans see no other launcher on the machine and its
// single-instance lock (an abstract socket, which belongs to the network namespace) meets no other
// test's. Loopback is brought up inside for the local update service. When the test ends, the
// namespace ends, and everything the test started ends with it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr char kMarker[] = "KX_TEST_ISOLATED";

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
  // The shell stays the namespace's first process, so the test never runs as init.
  argv.insert(argv.end(), {"--pid", "--fork", "--kill-child", "--mount-proc", "--net", "--",
                           "/bin/sh", "-c", "ip link set lo up && \"$0\" \"$@\"", self});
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
