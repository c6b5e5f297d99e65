// A chroma-server held to 256 file descriptors, as the attack found it:
// one client's keep-alive connections and another's slow headers may take
// what the caps give them, and an honest player is still served; past the
// caps the answer is 503 ServerBusy, never a failure of the storage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "Harness.h"

namespace chroma::server::testing {
namespace {

int OpenFrom(uint16_t port, const std::string& source) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// The status of the answer to one /healthz on the connection (0: none).
int Health(int fd) {
  std::string request = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) <= 0) return 0;
  std::string got;
  char buf[2048];
  while (got.find('}') == std::string::npos) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got.size() > 12 ? std::stoi(got.substr(9, 3)) : 0;
}

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(DescriptorLimit, HonestPlayersAreServedAndTheRestIsToldToWait) {
  auto dir = std::filesystem::temp_directory_path() / ("chroma-descriptors-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ServerChild server(dir, "fds", (dir / "backend.db").string(), "", ChildLimits{0, 256});
  ASSERT_TRUE(server.WaitUntilServing()) << "see " << server.log();

  // One client's 235 keep-alive connections: the first 64 are served, the
  // rest refused at once.
  std::vector<int> hog;
  int served = 0, refused = 0;
  for (int i = 0; i < 235; ++i) {
    int fd = OpenFrom(server.port(), "127.0.0.2");
    int status = fd >= 0 ? Health(fd) : 0;
    served += status == 200;
    refused += status == 503;
    if (status == 200) hog.push_back(fd);
    else if (fd >= 0) ::close(fd);
  }
  EXPECT_EQ(served, 64);
  EXPECT_EQ(refused, 235 - 64);
  // Another's 300 headers that never end hold no more than their share.
  std::vector<int> slow;
  for (int i = 0; i < 300; ++i) {
    int fd = OpenFrom(server.port(), "127.0.0.3");
    if (fd < 0) continue;
    ::send(fd, "GET /healthz HTTP/1.1\r\nHo", 25, MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  // An honest player signs in and plays.
  HttpClient player(server.port(), "127.0.0.9");
  auto signIn = player.Post("/v1/auth/custom-id", R"({"CustomId":"honest"})");
  ASSERT_EQ(signIn.status, 200) << signIn.body;
  std::string token = signIn.doc["SessionToken"];
  for (int i = 0; i < 20; ++i) {
    auto login = player.Post("/v1/scripts/run", R"({"FunctionName":"Login"})", token);
    ASSERT_EQ(login.status, 200) << i << ": " << login.body;
  }
  // Clients from many addresses until the cap in all: each past it is
  // refused (503, or closed with no answer while many refusals are under
  // way), and the player's open connection goes on.
  int crowdServed = 0;
  std::vector<int> crowd;
  for (int i = 0; i < 200; ++i) {
    int fd = OpenFrom(server.port(), "127.0.1." + std::to_string(i + 1));
    int status = fd >= 0 ? Health(fd) : 0;
    EXPECT_TRUE(status == 200 || status == 503 || status == 0) << status;
    crowdServed += status == 200;
    if (status == 200) {
      crowd.push_back(fd);
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  EXPECT_LT(crowdServed, 200) << "the cap in all was met";
  EXPECT_GT(crowdServed, 0);
  // The refusals still lingering end.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  for (int i = 0; i < 5; ++i) {
    auto login = player.Post("/v1/scripts/run", R"({"FunctionName":"Login"})", token);
    EXPECT_EQ(login.status, 200) << login.body;
  }
  HttpClient late(server.port(), "127.0.0.10");
  auto lateReply = late.Post("/v1/auth/custom-id", R"({"CustomId":"late"})");
  EXPECT_EQ(lateReply.status, 503) << "a new client past the cap is told to wait: " << lateReply.body;
  EXPECT_EQ(lateReply.Header("Retry-After"), "1");
  for (auto* list : {&hog, &slow, &crowd})
    for (int fd : *list) ::close(fd);
  EXPECT_TRUE(server.Running());
  server.Kill(SIGTERM);
  server.Wait();
  auto log = Read(server.log());
  EXPECT_EQ(log.find("storage failure"), std::string::npos) << log.substr(0, 3000);
  EXPECT_EQ(log.find("-> 500"), std::string::npos) << log.substr(0, 3000);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace chroma::server::testing
