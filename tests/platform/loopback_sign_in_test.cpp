// The desktop's Google sign-in: the consent page opened through the OS with
// the client, the scope, the loopback redirect and a fresh state; the
// browser's return read on loopback without blocking a frame; a code only
// with this sign-in's state; and every way of not coming back a failure.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/LoopbackSignIn.h"
#include "support/EngineFixture.h"

namespace chroma::testing {
namespace {

// The query of the opened consent page, decoded enough for the test.
std::map<std::string, std::string> QueryOf(const std::string& url) {
  std::map<std::string, std::string> out;
  std::string rest = url.substr(url.find('?') + 1);
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string pair = rest.substr(0, amp);
    std::string value = pair.substr(pair.find('=') + 1);
    for (size_t i; (i = value.find('%')) != std::string::npos;)
      value.replace(i, 3, 1, static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16)));
    out[pair.substr(0, pair.find('='))] = value;
    if (amp == std::string::npos) break;
    rest = rest.substr(amp + 1);
  }
  return out;
}

// A browser coming back: sends `request` to the port and returns what the
// sign-in answered, running frames meanwhile.
std::string Browse(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return "no connection";
  }
  // In two parts over two frames: a request is read as it comes.
  const size_t half = request.size() / 2;
  (void)::send(fd, request.data(), half, MSG_NOSIGNAL);
  Engine::Get().Frames(1);
  (void)::send(fd, request.data() + half, request.size() - half, MSG_NOSIGNAL);
  // The connection stays open, as a browser's does, until the answer.
  std::string answer;
  char buf[1024];
  for (int i = 0; i < 2000; ++i) {
    Engine::Get().Frames(1);
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) answer.append(buf, static_cast<size_t>(n));
    if (n == 0) break;
    if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(fd);
  return answer;
}

class LoopbackSignInTest : public EngineFixture {
 protected:
  std::unique_ptr<LoopbackSignIn> Make(std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    LoopbackSignInOptions o;
    o.clientId = "desktop client";
    o.authorizationUrl = "https://accounts.example/auth";
    o.redirectUri = "http://127.0.0.1:0/callback";
    o.wait = wait;
    std::string error;
    auto signIn = LoopbackSignIn::Create(o, &error);
    EXPECT_TRUE(signIn) << error;
    return signIn;
  }
  // Starts an authentication; the answer lands in `result`.
  std::map<std::string, std::string> Start(LoopbackSignIn& signIn) {
    const size_t opened = services.os().openedUrls.size();
    signIn.Configure("profile", true);
    signIn.AuthenticateInteractive([this](bool ok) { result = ok; });
    Engine::Get().Frames(1);
    EXPECT_EQ(services.os().openedUrls.size(), opened + 1) << "the consent page is opened";
    return services.os().openedUrls.empty() ? std::map<std::string, std::string>{}
                                            : QueryOf(services.os().openedUrls.back());
  }
  static std::string Get(const std::string& target) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n";
  }
  std::optional<bool> result;
};

TEST_F(LoopbackSignInTest, TheBrowserReturnsWithTheCodeToTheLoopbackAddress) {
  auto signIn = Make();
  ASSERT_TRUE(signIn->IsAvailable());
  const auto query = Start(*signIn);
  const std::string& url = services.os().openedUrls.back();
  EXPECT_EQ(url.rfind("https://accounts.example/auth?", 0), 0u) << url;
  EXPECT_EQ(query.at("response_type"), "code");
  EXPECT_EQ(query.at("client_id"), "desktop client");
  EXPECT_EQ(query.at("scope"), "profile");
  const int port = signIn->listeningPort();
  ASSERT_GT(port, 0);
  EXPECT_EQ(query.at("redirect_uri"), "http://127.0.0.1:" + std::to_string(port) + "/callback");
  const std::string state = query.at("state");
  EXPECT_EQ(state.size(), 32u);

  // Another path, and the right path with another state: turned away, the
  // sign-in still waits.
  EXPECT_NE(Browse(port, Get("/favicon.ico")).find(" 404 "), std::string::npos);
  EXPECT_NE(Browse(port, Get("/callback?state=forged&code=theirs")).find(" 400 "), std::string::npos);
  EXPECT_FALSE(result.has_value());

  const std::string answer = Browse(port, Get("/callback?state=" + state + "&code=4%2F0Ab-c%2Bd&scope=profile"));
  EXPECT_NE(answer.find(" 200 "), std::string::npos) << answer;
  EXPECT_EQ(result, std::optional<bool>(true));
  EXPECT_EQ(signIn->GetServerAuthCode(), "4/0Ab-c+d");
  EXPECT_EQ(signIn->listeningPort(), 0) << "the address is given up";

  // The next authentication has a state of its own.
  result.reset();
  EXPECT_NE(Start(*signIn).at("state"), state);
}

TEST_F(LoopbackSignInTest, EveryWayOfNotComingBackWithACodeFails) {
  Debug::SetQuiet(true);
  {
    // Unasked (the start-up's sign-in): no browser, a failure next frame.
    auto signIn = Make();
    signIn->Authenticate([this](bool ok) { result = ok; });
    Engine::Get().Frames(1);
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_TRUE(services.os().openedUrls.empty());
    EXPECT_EQ(signIn->listeningPort(), 0);
    result.reset();
  }
  {
    // The player refuses on the consent page.
    auto signIn = Make();
    const auto query = Start(*signIn);
    Browse(signIn->listeningPort(), Get("/callback?state=" + query.at("state") + "&error=access_denied"));
    EXPECT_EQ(result, std::optional<bool>(false));
    EXPECT_TRUE(signIn->GetServerAuthCode().empty());
  }
  {
    // The consent page cannot be opened.
    result.reset();
    services.os().openSucceeds = false;
    auto signIn = Make();
    Start(*signIn);
    Engine::Get().Frames(1);
    EXPECT_EQ(result, std::optional<bool>(false));
    services.os().openSucceeds = true;
  }
  {
    // The browser never comes back; a second authentication meanwhile fails
    // at once and leaves the first waiting.
    result.reset();
    auto signIn = Make(std::chrono::milliseconds(200));
    Start(*signIn);
    std::optional<bool> second;
    signIn->AuthenticateInteractive([&second](bool ok) { second = ok; });
    Engine::Get().Frames(1);
    EXPECT_EQ(second, std::optional<bool>(false));
    EXPECT_FALSE(result.has_value());
    for (int i = 0; i < 100 && !result; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Engine::Get().Frames(1);
    }
    EXPECT_EQ(result, std::optional<bool>(false));
  }
  Debug::SetQuiet(false);
}

TEST(LoopbackSignInOptionsTest, OnlyALoopbackHttpRedirectWithAPortIsTaken) {
  struct Case {
    const char* clientId;
    const char* redirect;
    bool ok;
  };
  for (const Case& c : {Case{"id", "http://127.0.0.1:53682/", true}, Case{"id", "http://localhost:8080/back", true},
                        Case{"id", "http://127.0.0.1:0/", true}, Case{"", "http://127.0.0.1:53682/", false},
                        Case{"id", "https://127.0.0.1:53682/", false}, Case{"id", "http://example.com:80/", false},
                        Case{"id", "http://127.0.0.1/", false}, Case{"id", "http://127.0.0.1:99999/", false},
                        Case{"id", "http://127.0.0.1:80x/", false}, Case{"id", "http://127.0.0.1:80/?a=b", false}}) {
    SCOPED_TRACE(std::string(c.clientId) + " " + c.redirect);
    LoopbackSignInOptions o;
    o.clientId = c.clientId;
    o.redirectUri = c.redirect;
    std::string error;
    auto signIn = LoopbackSignIn::Create(o, &error);
    EXPECT_EQ(signIn != nullptr, c.ok) << error;
    EXPECT_EQ(error.empty(), c.ok);
  }
}

}  // namespace
}  // namespace chroma::testing
