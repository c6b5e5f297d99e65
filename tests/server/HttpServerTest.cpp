// The network front on its own: keep-alive, time-outs and a graceful stop,
// with a plain handler in place of the router.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <thread>

#include "Harness.h"
#include "server/core/Metrics.h"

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
  o.headerTimeout = milliseconds(300);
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

// After a first request, the next header must still arrive within the
// header time-out once it has begun: trickled a byte at a time it is given
// up, however long the idle time-out between requests is.
TEST(HttpFront, ATrickledHeaderIsGivenUpAfterTheHeaderTimeout) {
  HttpServer::Options o;
  o.headerTimeout = milliseconds(300);
  o.readTimeout = std::chrono::seconds(60);
  o.idleTimeout = std::chrono::seconds(60);
  auto server = Start(o, Echo);
  int fd = Open(server->port());
  ASSERT_GE(fd, 0);
  std::string first = "GET /first HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(fd, first.data(), first.size(), MSG_NOSIGNAL), static_cast<ssize_t>(first.size()));
  char buf[4096];
  ASSERT_GT(::recv(fd, buf, sizeof buf, 0), 0) << "the first request is answered";

  // Sixty bytes, one every 50 ms: the whole header would take three seconds.
  std::string header = "GET /second HTTP/1.1\r\nHost: " + std::string(30, 'x') + "\r\n\r\n";
  bool closed = false;
  for (char c : header) {
    if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1) {
      closed = true;
      break;
    }
    std::this_thread::sleep_for(milliseconds(50));
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
      closed = true;
      break;
    }
    ASSERT_LT(n, 1) << "no answer to a header that never completed";
  }
  EXPECT_TRUE(closed) << "the trickled header outlived the header time-out";
  ::close(fd);
}

// Out of descriptors, accepting waits between tries instead of spinning and
// logs once a second at most; the connections already open are served, and
// the waiting one is taken as soon as descriptors are free again.
TEST(HttpFront, OutOfDescriptorsAcceptBacksOffAndOpenConnectionsAreServed) {
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  auto capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  spdlog::set_default_logger(capture);
  auto server = Start({}, Echo);
  HttpClient open(server->port());
  ASSERT_EQ(open.Get("/before").status, 200);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  // Take every free number up to the highest one held, so the next
  // descriptor gets the lowest number above them; allow only that one: the
  // client's socket below takes it and the server's accept finds none.
  std::vector<int> fillers;
  int next = ::dup(0);
  while (next >= 0 && next <= highest) {
    fillers.push_back(next);
    next = ::dup(0);
  }
  ASSERT_GE(next, 0);
  ::close(next);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(next + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  int waiting = Open(server->port());
  std::this_thread::sleep_for(milliseconds(400));
  HttpReply during = open.Get("/during");
  ::setrlimit(RLIMIT_NOFILE, &saved);
  for (int fd : fillers) ::close(fd);

  EXPECT_EQ(during.status, 200) << "an open connection is served while accepting fails";
  ASSERT_GE(waiting, 0);
  std::string request = "GET /after HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(waiting, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  char buf[4096];
  ssize_t n = ::recv(waiting, buf, sizeof buf, 0);
  EXPECT_GT(n, 0) << "the waiting connection is accepted once a descriptor is free";
  ::close(waiting);
  server->Stop();
  spdlog::set_default_logger(previous);

  std::string text = log.str();
  size_t reports = 0;
  for (size_t at = text.find("accept failed"); at != std::string::npos; at = text.find("accept failed", at + 1)) ++reports;
  EXPECT_GE(reports, 1u) << "the failure is reported";
  EXPECT_LE(reports, 2u) << "at most one report a second: " << text.substr(0, 2000);
}

int OpenFrom(uint16_t port, const char* source) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{3, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// One request on an open connection: the status of its answer (0: none),
// and whether the server closed the connection after it.
std::pair<int, bool> Ask(int fd) {
  std::string request = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    if (got.find("\r\n\r\n") != std::string::npos && got.back() == '}') break;
  }
  int status = got.size() > 12 ? std::stoi(got.substr(9, 3)) : 0;
  return {status, got.find("Connection: close") != std::string::npos};
}

TEST(HttpFront, ConnectionsPastTheCapsAreAnswered503AndClosed) {
  Metrics metrics;
  HttpServer::Options o;
  o.maxConnections = 4;
  o.maxConnectionsPerAddress = 2;
  o.metrics = &metrics;
  auto server = Start(o, Echo);
  std::vector<int> held;
  for (const char* source : {"127.0.0.2", "127.0.0.2", "127.0.0.3"}) {
    held.push_back(OpenFrom(server->port(), source));
    EXPECT_EQ(Ask(held.back()).first, 200) << source;
  }
  int third = OpenFrom(server->port(), "127.0.0.2");
  auto [status, closing] = Ask(third);
  EXPECT_EQ(status, 503) << "a third from one address";
  EXPECT_TRUE(closing);
  EXPECT_TRUE(ClosedByPeer(third));
  ::close(third);
  held.push_back(OpenFrom(server->port(), "127.0.0.3"));
  EXPECT_EQ(Ask(held.back()).first, 200) << "the fourth connection";
  int fifth = OpenFrom(server->port(), "127.0.0.4");
  EXPECT_EQ(Ask(fifth).first, 503) << "past the cap in all";
  ::close(fifth);
  // A connection closed makes room.
  ::close(held.front());
  held.erase(held.begin());
  int status4 = 0;
  for (int i = 0; i < 50 && status4 != 200; ++i) {
    int fd = OpenFrom(server->port(), "127.0.0.4");
    status4 = Ask(fd).first;
    ::close(fd);
    if (status4 != 200) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(status4, 200);
  for (int fd : held) EXPECT_EQ(Ask(fd).first, 200) << "the connections held go on";
  std::string page = metrics.Render({});
  for (int fd : held) ::close(fd);
  EXPECT_NE(page.find("chroma_connections_refused_total{reason=\"address\"} 1\n"), std::string::npos) << page;
  // (Some tries of the last one came before the server saw the close.)
  EXPECT_NE(page.find("chroma_connections_refused_total{reason=\"total\"} "), std::string::npos) << page;
}

// The cap leaves the descriptors the rest of the process needs: a
// process allowed n descriptors, with r kept, holds n - r connections.
TEST(HttpFront, TheDescriptorLimitLowersTheCap) {
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  HttpServer::Options o;
  o.descriptorReserve = files.rlim_cur - 3;
  auto server = Start(o, Echo);
  EXPECT_EQ(server->connectionLimit(), 3u);
  std::vector<int> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(Open(server->port()));
    EXPECT_EQ(Ask(held.back()).first, 200) << i;
  }
  int past = Open(server->port());
  EXPECT_EQ(Ask(past).first, 503);
  ::close(past);
  for (int fd : held) ::close(fd);
}

// A client answered 429 that sends again at once waits: its connection's
// next request is read only after the pause; other connections go on.
TEST(HttpFront, AConnectionAnswered429IsReadAgainOnlyAfterThePause) {
  HttpServer::Options o;
  o.refusalPause = std::chrono::hours(1);
  auto server = Start(o, [](const ApiRequest& r) {
    return r.target == "/limited" ? ApiResponse{429, R"({"code":1110})"} : Echo(r);
  });
  int fd = Open(server->port());
  std::string two = "GET /limited HTTP/1.1\r\nHost: x\r\n\r\nGET /next HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(::send(fd, two.data(), two.size(), MSG_NOSIGNAL), static_cast<ssize_t>(two.size()));
  std::string got;
  char buf[4096];
  while (got.find("{\"code\":1110}") == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<size_t>(n));
  }
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 300), 0) << "the second request waits out the pause";
  HttpClient other(server->port());
  EXPECT_EQ(other.Get("/meanwhile").status, 200);
  ::close(fd);
}

TEST(HttpFront, StopAnswersTheRequestInFlight) {
  std::atomic<bool> entered{false};
  HttpServer::Options o;
  // A grace far beyond any test's life: Stop returns as soon as the request
  // in flight is answered only if the idle connection does not hold it (if
  // it did, the test would never end).
  o.stopGrace = std::chrono::hours(1);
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
  server->Stop();
  client.join();
  EXPECT_EQ(reply.status, 200) << "the request in flight is answered";
  EXPECT_LT(Open(port), 0) << "no new connections after the stop";
}

}  // namespace
}  // namespace chroma::server::testing
