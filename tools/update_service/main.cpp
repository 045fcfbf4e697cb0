// update_service: the vendor's services on a loopback port, for tests, the demo and support
// staff. Usage and the releases folder layout: README.md.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "host/process.h"
#include "options.h"
#include "service.h"

namespace {

constexpr char kLoopback[] = "127.0.0.1";

// Written under a temporary name and renamed, so a reader never sees half a number.
bool write_port_file(const std::string& path, int port) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << port << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

int fail(const std::string& message) {
  std::cerr << "update_service: " << message << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::cout << update_service::kUsage;
      return 0;
    }
  }
  update_service::Options options;
  std::string error;
  if (!update_service::parse_options(argc, argv, options, error)) {
    std::cerr << "update_service: " << error << "\n" << update_service::kUsage;
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(options.root, ec)) {
    return fail("the releases folder " + options.root + " does not exist");
  }

  std::unique_ptr<httplib::Server> owned;
  if (options.plain_http) {
    owned = std::make_unique<httplib::Server>();
  } else {
    owned = std::make_unique<httplib::SSLServer>(options.cert.c_str(), options.key.c_str());
  }
  httplib::Server& server = *owned;
  if (!server.is_valid()) {
    return fail("cannot load the certificate " + options.cert + " or the key " + options.key);
  }
  // Answers go out at once: with Nagle's algorithm every small answer waits for the client's
  // delayed acknowledgement, and each request of a launcher start would take 40 ms more.
  server.set_tcp_nodelay(true);
  // A connection serves many requests, as on the vendor's web servers (nginx: 1000), not
  // httplib's five, after which a client of thousands of files would keep reconnecting.
  server.set_keep_alive_max_count(1000);
  update_service::Service service(options);
  service.Route(server);

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(kLoopback);
  } else if (!server.bind_to_port(kLoopback, port)) {
    port = -1;
  }
  if (port <= 0)
    return fail("cannot listen on " + std::string(kLoopback) + ":" + std::to_string(options.port));
  if (!options.port_file.empty() && !write_port_file(options.port_file, port)) {
    return fail("cannot write the port file " + options.port_file);
  }
  if (options.parent_pid != 0) {
    std::thread([&server, parent = options.parent_pid] {
      while (host::process_running(parent))
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      server.stop();
    }).detach();
  }
  std::cout << "listening on " << (options.plain_http ? "http" : "https") << "://" << kLoopback
            << ":" << port << "/" << std::endl;
  return server.listen_after_bind() ? 0 : fail("the server stopped");
}
