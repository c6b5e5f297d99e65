// The HTTP transport's failures as kinds the game can put in the player's
// words: libcurl's results mapped, and three real failures on loopback (a
// port where nothing listens, a server that hangs up, one that never
// answers).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "game/platform/Log.h"
#include "game/platform/net/CurlTransport.h"

namespace chroma {
namespace {

TEST(CurlTransportTest, LibcurlResultsMapToFailureKinds) {
  struct Case {
    CURLcode code;
    long osErrno;
    TransportFailure kind;
  };
  for (const Case& c : {Case{CURLE_COULDNT_CONNECT, ECONNREFUSED, TransportFailure::Refused},
                        Case{CURLE_COULDNT_CONNECT, 0, TransportFailure::Refused},
                        Case{CURLE_COULDNT_CONNECT, ENETUNREACH, TransportFailure::Offline},
                        Case{CURLE_COULDNT_CONNECT, EHOSTUNREACH, TransportFailure::Offline},
                        Case{CURLE_COULDNT_CONNECT, ETIMEDOUT, TransportFailure::TimedOut},
                        Case{CURLE_COULDNT_RESOLVE_HOST, 0, TransportFailure::Offline},
                        Case{CURLE_OPERATION_TIMEDOUT, 0, TransportFailure::TimedOut},
                        Case{CURLE_GOT_NOTHING, 0, TransportFailure::NoAnswer},
                        Case{CURLE_RECV_ERROR, ECONNRESET, TransportFailure::NoAnswer},
                        Case{CURLE_SSL_CONNECT_ERROR, 0, TransportFailure::NoAnswer}}) {
    SCOPED_TRACE(curl_easy_strerror(c.code));
    EXPECT_EQ(CurlTransport::FailureOf(c.code, c.osErrno), c.kind);
  }
}

// A loopback socket on a port of the system's choosing, listening or not.
class Loopback {
 public:
  explicit Loopback(bool listen) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    if (listen) {
      ::listen(fd_, 4);
    } else {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Loopback() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

BackendResponse SendAndWait(CurlTransport& curl) {
  std::optional<BackendResponse> got;
  curl.Send({"POST", "/v1/leaderboard", "{}", ""}, [&got](BackendResponse r) { got = std::move(r); });
  for (int i = 0; i < 5000 && !got; ++i) {
    curl.Pump();
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(got.has_value()) << "no reply at all";
  return got.value_or(BackendResponse{});
}

TEST(CurlTransportTest, RealFailuresOnLoopbackSayWhatHappened) {
  Debug::SetQuiet(true);
  {
    Loopback nothing(false);
    CurlTransport curl(nothing.url(), 5);
    const BackendResponse r = SendAndWait(curl);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.failureKind(), TransportFailure::Refused) << r.transportError;
    EXPECT_FALSE(r.transportError.empty());
  }
  {
    // Takes the connection and hangs up without a word.
    Loopback rude(true);
    std::thread server([&rude] {
      const int c = ::accept(rude.fd(), nullptr, nullptr);
      if (c >= 0) ::close(c);
    });
    CurlTransport curl(rude.url(), 5);
    const BackendResponse r = SendAndWait(curl);
    server.join();
    EXPECT_EQ(r.failureKind(), TransportFailure::NoAnswer) << r.transportError;
  }
  {
    // Listens (the system completes the connection) and never answers.
    Loopback silent(true);
    CurlTransport curl(silent.url(), 1);
    const BackendResponse r = SendAndWait(curl);
    EXPECT_EQ(r.failureKind(), TransportFailure::TimedOut) << r.transportError;
  }
  Debug::SetQuiet(false);
}

}  // namespace
}  // namespace chroma
