#include "support/x_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <vector>

#include "support/run_program.h"
#include "support/wait.h"

namespace kx_test {

namespace {

constexpr int kToolTimeoutMs = 20000;

// Xvfb picks a free display itself and writes its number to the descriptor it is given, so that
// tests on one machine never fight over a display number.
int start_server(const XDesktop::Options& options, std::string& display) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return 0;
  const std::string screen =
      std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
  std::vector<std::string> argv = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                   screen, "-nolisten",  "tcp", "-noreset"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The server ends with the test process however that ends: a suite that keeps its display
    // to the end of the process, or a test killed for its time, leaves no server behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    // dup2 onto the same number keeps close-on-exec.
    if (pipe_fds[1] == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(pipe_fds[1], 3) < 0) _exit(127);
    execvp("Xvfb", args.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return 0;
  }
  std::string number;
  pollfd ready{pipe_fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&ready, 1, 10000) == 1 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipe_fds[0]);
  if (number.empty()) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 0;
  }
  display = ":" + number;
  return pid;
}

void stop(int pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

bool tool(const std::vector<std::string>& argv, std::string* output = nullptr) {
  return RunTool(argv, kToolTimeoutMs, output);
}

// Starts a program of the desktop (from /usr/bin) and waits until the probe's output holds sign,
// which the program leaves once it runs.
int start_desktop_program(const std::string& program, const std::vector<std::string>& probe,
                          const std::string& sign) {
  const int pid = StartProgram({program}, "/usr/bin/" + program);
  WaitUntil([&] {
    std::string output;
    return tool(probe, &output) && output.find(sign) != std::string::npos;
  });
  return pid;
}

// The first line of a tool's output that is a window id alone ("" when none is): messages such
// as X errors hold numbers too.
std::string window_id_in(const std::string& output) {
  std::smatch m;
  return std::regex_search(output, m, std::regex("^[0-9]+$", std::regex::multiline)) ? m.str() : "";
}

}  // namespace

XDesktop::XDesktop(Options options) {
  server_pid_ = start_server(options, display_);
  if (server_pid_ == 0) return;
  setenv("DISPLAY", display_.c_str(), 1);
  // The manager announces itself on the root window once it runs.
  if (options.window_manager)
    window_manager_pid_ = start_desktop_program(
        "openbox", {"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK || true"}, "window id");
  // The compositor makes a window of its name to own the screen's compositing selection.
  if (options.compositor)
    compositor_pid_ =
        start_desktop_program("xcompmgr", {"xwininfo", "-root", "-children"}, "\"xcompmgr\"");
}

XDesktop::~XDesktop() {
  stop(compositor_pid_);
  stop(window_manager_pid_);
  stop(server_pid_);
  unsetenv("DISPLAY");
}

std::string XDesktop::FindWindow(const std::string& window_class, int timeout_ms) const {
  return FindShownWindow("--class", window_class, timeout_ms);
}

std::string XDesktop::FindWindowTitled(const std::string& title, int timeout_ms) const {
  // xdotool matches a regular expression; the title is taken as it is.
  const std::string pattern =
      "^" + std::regex_replace(title, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "$";
  return FindShownWindow("--name", pattern, timeout_ms);
}

std::string XDesktop::FindShownWindow(const std::string& option, const std::string& pattern,
                                      int timeout_ms) const {
  std::string id;
  WaitUntil(
      [&] {
        std::string output;
        // xdotool fails while nothing matches; that only means "not yet" here. A window that
        // goes while xdotool walks the tree ends it with an X error: only its standard output
        // names windows.
        if (!tool({"sh", "-c", "xdotool search --onlyvisible \"$0\" \"$1\" 2>/dev/null || true",
                   option, pattern},
                  &output))
          return false;
        id = window_id_in(output);
        return !id.empty();
      },
      timeout_ms);
  return id;
}

bool XDesktop::WindowShown(const std::string& id) const {
  std::string output;
  return tool({"sh", "-c", "xwininfo -id \"$0\" 2>/dev/null || true", id}, &output) &&
         output.find("Map State: IsViewable") != std::string::npos;
}

XDesktop::Geometry XDesktop::WindowGeometry(const std::string& id) const {
  Geometry g;
  std::string output;
  if (!tool({"xwininfo", "-id", id}, &output)) return g;
  auto field = [&](const char* name) {
    std::smatch m;
    return std::regex_search(output, m, std::regex(std::string(name) + ":\\s+(-?[0-9]+)"))
               ? std::stoi(m[1].str())
               : 0;
  };
  g.x = field("Absolute upper-left X");
  g.y = field("Absolute upper-left Y");
  g.width = field("Width");
  g.height = field("Height");
  g.depth = field("Depth");
  return g;
}

std::string XDesktop::WindowTitle(const std::string& id) const {
  std::string output;
  if (!tool({"xdotool", "getwindowname", id}, &output)) return {};
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

bool XDesktop::Screenshot(const std::string& id, const std::string& png_path) const {
  return tool({std::string(KX_BIN_DIR) + "/window_shot", id, png_path});
}

bool XDesktop::Click(const std::string& id, int x, int y) const {
  return tool({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(x),
               std::to_string(y), "click", "1"});
}

bool XDesktop::Drag(const std::string& id, int x, int y, int dx, int dy) const {
  return tool({"xdotool",
               "mousemove",
               "--sync",
               "--window",
               id,
               std::to_string(x),
               std::to_string(y),
               "mousedown",
               "1",
               "sleep",
               "0.2",
               "mousemove_relative",
               "--sync",
               "--",
               std::to_string(dx),
               std::to_string(dy),
               "sleep",
               "0.2",
               "mouseup",
               "1"});
}

bool XDesktop::Activate(const std::string& id) const {
  return tool({"xdotool", "windowactivate", "--sync", id});
}

bool XDesktop::PressKeys(const std::string& id, const std::string& keys) const {
  // Keys go where the input focus is, which follows the activation a little later (Wine takes it
  // when it has handled the window manager's request, and ignores the manager's close before).
  const auto focused = [&] {
    std::string focus;
    return tool({"xdotool", "getwindowfocus"}, &focus) && window_id_in(focus) == id;
  };
  return Activate(id) && WaitUntil(focused) && tool({"xdotool", "key", keys});
}

}  // namespace kx_test
