// The network front on its own: keep-alive, time-outs and a graceful stop,
// with a plain handler in place of the router.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "Harness.h"

namespace chroma::server::testing {
namespace {

using std::chrono::milliseconds;

int Open(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// Reads until the peer closes; true when it closed within the receive time-out.
bool ClosedByPeer(int fd) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0) return true;
    if (n < 0) return false;
  }
}

std::unique_ptr<HttpServer> Start(HttpServer::Options o, HttpServer::Handler h) {
  o.port = 0;
  auto s = std::make_unique<HttpServer>(o, std::move(h));
  std::string error;
  EXPECT_TRUE(s->Start(&error)) << error;
  return s;
}

ApiResponse Echo(const ApiRequest& r) { return ApiResponse{200, "{\"target\":\"" + r.target + "\"}"}; }

TEST(HttpFront, KeepAliveServesManyRequestsOnOneConnection) {
  auto server = Start({}, Echo);
  HttpClient client(server->port());
  for (int i = 0; i < 20; ++i) {
    auto r = client.Post("/n/" + std::to_string(i), "{}");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.doc["target"], "/n/" + std::to_string(i));
  }
}

TEST(HttpFront, IdleAndSlowConnectionsAreClosed) {
  HttpServer::Options o;
  o.readTimeout = milliseconds(300);
  o.idleTimeout = milliseconds(300);
  auto server = Start(o, Echo);

  int idle = Open(server->port());
  ASSERT_GE(idle, 0);
  EXPECT_TRUE(ClosedByPeer(idle)) << "a connection that sends nothing is closed";
  ::close(idle);

  int slow = Open(server->port());
  std::string partial = "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n{\"a\"";
  ASSERT_EQ(::send(slow, partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
  EXPECT_TRUE(ClosedByPeer(slow)) << "a body that never completes is given up";
  ::close(slow);
}

TEST(HttpFront, StopAnswersTheRequestInFlight) {
  std::atomic<bool> entered{false};
  HttpServer::Options o;
  o.stopGrace = milliseconds(3000);
  auto server = Start(o, [&](const ApiRequest& r) {
    entered = true;
    std::this_thread::sleep_for(milliseconds(300));
    return Echo(r);
  });
  uint16_t port = server->port();
  HttpClient idleClient(port);
  ASSERT_EQ(idleClient.Get("/warm").status, 200);  // an idle keep-alive connection
  entered = false;

  HttpReply reply;
  std::thread client([&] {
    HttpClient c(port);
    reply = c.Post("/slow", "{}");
  });
  while (!entered) std::this_thread::yield();
  auto t0 = std::chrono::steady_clock::now();
  server->Stop();
  client.join();
  EXPECT_EQ(reply.status, 200) << "the request in flight is answered";
  EXPECT_LT(std::chrono::steady_clock::now() - t0, milliseconds(2500)) << "idle connections do not hold the stop";
  EXPECT_LT(Open(port), 0) << "no new connections after the stop";
}

}  // namespace
}  // namespace chroma::server::testing
