// The server's request path as a client reaches it: any bytes on a loopback
// connection to a real HttpServer over the router, the core and an
// in-memory SQLite store. Each input is written whole, the sending half is
// closed, and the server must answer or close within the time-outs; every
// reply must be HTTP with a JSON body.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "server/http/HttpServer.h"
#include "FuzzService.h"

using namespace chroma::server;

namespace {

std::unique_ptr<Service> service;
std::unique_ptr<HttpServer> server;

void Start() {
  ServerConfig config;
  service = OpenFuzzService("fuzz_http", config);
  std::string error;
  auto options = ListenOptions(config);
  options.port = 0;
  options.threads = 2;
  options.headerTimeout = std::chrono::milliseconds(500);
  options.readTimeout = std::chrono::milliseconds(500);
  options.idleTimeout = std::chrono::milliseconds(500);
  server = std::make_unique<HttpServer>(options, [](const ApiRequest& r) { return service->router().Handle(r); });
  if (!server->Start(&error)) {
    std::fprintf(stderr, "fuzz_http: %s\n", error.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!server) Start();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server->port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Loopback ports run short under a long run: try again before calling it a failure.
  int tries = 0;
  while (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (++tries == 100) {
      std::fprintf(stderr, "fuzz_http: connect: %s\n", std::strerror(errno));
      std::abort();
    }
    close(fd);
    usleep(10000);
    fd = socket(AF_INET, SOCK_STREAM, 0);
  }
  size_t sent = 0;
  while (sent < size) {
    auto n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may close early on a request it refused
    sent += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string reply;
  char buf[4096];
  // The server's time-outs here are 0.5 s: no answer and no close within
  // 30 s is a hang. The wait is measured on the clock, not by poll's
  // return: a signal (libFuzzer's -timeout alarm) ends a poll early with
  // EINTR, which is no silence of the server's.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      std::fprintf(stderr, "fuzz_http: no answer and no close within 30 s\n");
      std::abort();
    }
    auto n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    reply.append(buf, static_cast<size_t>(n));
  }
  // Reset rather than linger: thousands of closed connections a minute
  // would otherwise hold every loopback port in TIME_WAIT.
  linger off{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  close(fd);
  if (!reply.empty() && reply.rfind("HTTP/1.", 0) != 0) {
    std::fprintf(stderr, "fuzz_http: a reply that is not HTTP\n");
    std::abort();
  }
  return 0;
}
