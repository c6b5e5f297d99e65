// Message framing as RFC 9112 has it (6.1, 6.3; 3.2): a body's length a
// proxy in front of the server could read differently from the server is
// refused with 400 and the connection closed, so the body's bytes never run
// as a request of their own; a request names exactly one valid Host (an
// HTTP/1.0 one may name none); an absolute-form target names the host and
// the path itself.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Harness.h"

namespace chroma::server::testing {
namespace {

class Framing : public ServerTest {};

// Every byte the server sends on one connection until it closes it, and
// whether it closed it (5 s at most).
struct Exchange {
  std::string bytes;
  bool closed = false;

  int Replies() const {
    int n = 0;
    for (size_t at = bytes.find("HTTP/1."); at != std::string::npos; at = bytes.find("HTTP/1.", at + 1))
      if (at == 0 || bytes.compare(at - 2, 2, "\r\n") == 0 || bytes[at - 1] == '}') ++n;
    return n;
  }
  int FirstStatus() const { return bytes.size() > 12 ? std::stoi(bytes.substr(9, 3)) : 0; }
};

Exchange SendAndRead(uint16_t port, const std::string& bytes) {
  Exchange out;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return out;
  }
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // Half-close: a server still waiting for more of the body sees the end.
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      out.bytes.append(buf, static_cast<size_t>(n));
      continue;
    }
    out.closed = n == 0;
    break;
  }
  ::close(fd);
  return out;
}

// A second request hidden where a body would be: it runs only when the
// server took the first request's body to be shorter than it is.
const std::string kHidden = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";

std::string Chunked(const std::string& data) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx", data.size());
  return std::string(size) + "\r\n" + data + "\r\n0\r\n\r\n";
}

TEST_F(Framing, SmugglingAndFramingCases) {
  const std::string signIn = R"({"CustomId":"framed"})";
  const std::string length = std::to_string(kHidden.size());
  struct Case {
    const char* what;
    std::string request;
    int status;
    int replies;  // on the connection before it closes
  };
  const Case cases[] = {
      // Transfer codings other than one final chunked: the body's end is unknown.
      {"identity", "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\n" + kHidden,
       400, 1},
      {"gzip", "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n" + kHidden, 400, 1},
      {"xchunked", "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\n" + kHidden, 400,
       1},
      {"chunked, identity",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, identity\r\n\r\n" + kHidden, 400, 1},
      {"chunked, chunked",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, chunked\r\n\r\n" + Chunked(signIn) +
           kHidden,
       400, 1},
      {"gzip, chunked",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + Chunked(signIn) +
           kHidden,
       400, 1},
      {"two lines of chunked",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" +
           Chunked(signIn) + kHidden,
       400, 1},
      {"chunked after an empty line of codings",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ,\r\nTransfer-Encoding: identity\r\n\r\n" +
           kHidden,
       400, 1},
      {"chunked and Content-Length",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: " + length +
           "\r\n\r\n" + Chunked(signIn) + kHidden,
       400, 1},
      {"Content-Length and chunked",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n" +
           Chunked(signIn) + kHidden,
       400, 1},
      {"chunked in HTTP/1.0",
       "POST /v1/auth/custom-id HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(signIn) + kHidden, 400, 1},
      {"space before the colon",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding : chunked\r\n\r\n" + Chunked(signIn) + kHidden,
       400, 1},
      {"folded onto a second line",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n chunked\r\n\r\n" +
           Chunked(signIn) + kHidden,
       400, 1},
      {"a chunk size past 64 bits",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "fffffffffffffffffff\r\n" + signIn + "\r\n0\r\n\r\n" + kHidden,
       400, 1},
      {"two Content-Lengths of one value",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\nContent-Length: " + length +
           "\r\n\r\n" + kHidden,
       400, 1},
      // Host: exactly one, and a host name.
      {"no Host in HTTP/1.1", "GET /healthz HTTP/1.1\r\n\r\n" + kHidden, 400, 1},
      {"two Hosts", "GET /healthz HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n" + kHidden, 400, 1},
      {"two Hosts in HTTP/1.0", "GET /healthz HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400, 1},
      {"a Host with a path", "GET /healthz HTTP/1.1\r\nHost: a/b\r\n\r\n" + kHidden, 400, 1},
      {"a Host with user information", "GET /healthz HTTP/1.1\r\nHost: me@a\r\n\r\n" + kHidden, 400, 1},
      {"a Host with a bad port", "GET /healthz HTTP/1.1\r\nHost: a:8o\r\n\r\n" + kHidden, 400, 1},
      // Targets: origin-form and absolute-form; nothing else.
      {"authority-form", "GET 127.0.0.1:80 HTTP/1.1\r\nHost: x\r\n\r\n" + kHidden, 400, 1},
      {"absolute-form with user information",
       "GET http://me@127.0.0.1/healthz HTTP/1.1\r\nHost: x\r\n\r\n" + kHidden, 400, 1},
      {"absolute-form of another scheme", "GET ftp://127.0.0.1/healthz HTTP/1.1\r\nHost: x\r\n\r\n" + kHidden, 400, 1},
      // What is well framed is served, and the connection goes on.
      {"chunked, any case and white space",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: \t Chunked \r\n\r\n" + Chunked(signIn) +
           kHidden,
       200, 2},
      {"Content-Length", "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                             std::to_string(signIn.size()) + "\r\n\r\n" + signIn + kHidden,
       200, 2},
      {"HTTP/1.0 without a Host", "GET /healthz HTTP/1.0\r\n\r\n", 200, 1},
      {"an empty Host", "GET /healthz HTTP/1.1\r\nHost:\r\n\r\n" + kHidden, 200, 2},
      {"a Host with a port and an IPv6 literal", "GET /healthz HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n" + kHidden, 200, 2},
      {"absolute-form", "GET http://127.0.0.1:8080/healthz HTTP/1.1\r\nHost: x\r\n\r\n" + kHidden, 200, 2},
      {"absolute-form without a path", "GET HTTP://127.0.0.1?x=1 HTTP/1.1\r\nHost: x\r\n\r\n", 404, 1},
  };
  for (const auto& c : cases) {
    std::string request = c.request;
    // The last request of a well framed case asks the server to close.
    if (c.replies == 2) request.insert(request.size() - 2, "Connection: close\r\n");
    if (c.replies == 1 && c.status != 400) request.insert(request.find("\r\n\r\n") + 2, "Connection: close\r\n");
    auto got = SendAndRead(server_->port(), request);
    EXPECT_EQ(got.FirstStatus(), c.status) << c.what << ":\n" << got.bytes;
    EXPECT_EQ(got.Replies(), c.replies) << c.what << ":\n" << got.bytes;
    EXPECT_TRUE(got.closed) << c.what << ": the connection stays open";
    if (c.status == 400) {
      EXPECT_NE(got.bytes.find("\"code\":1001"), std::string::npos) << c.what << ":\n" << got.bytes;
      if (got.bytes.rfind("HTTP/1.1", 0) == 0)
        EXPECT_NE(got.bytes.find("Connection: close"), std::string::npos) << c.what << ":\n" << got.bytes;
    }
  }
  // Only the well framed sign-ins made the account, once.
  auto tx = service_->store().Begin(store::TxMode::Read);
  auto account = tx->FindAccountByCustomId("framed");
  ASSERT_TRUE(account);
  EXPECT_EQ(tx->SessionsOf(account->id).size(), 2u);
  accounts_.insert(account->id);
}

// The router sees the path of an absolute-form target and the host it
// names, whatever the Host header says.
TEST(FramingFront, AnAbsoluteTargetNamesThePathAndTheHost) {
  ApiRequest seen;
  HttpServer::Options o;
  HttpServer server(o, [&seen](const ApiRequest& r) {
    seen = r;
    return ApiResponse{200, "{}"};
  });
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  auto got = SendAndRead(server.port(),
                         "GET http://Example.org:81/v1/x?y=2 HTTP/1.1\r\nHost: other\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(got.FirstStatus(), 200) << got.bytes;
  EXPECT_EQ(seen.target, "/v1/x?y=2");
  EXPECT_EQ(seen.host, "Example.org:81");
}

}  // namespace
}  // namespace chroma::server::testing
