// The game against a real chroma-server over HTTP: the options screen's
// Google link, whose code the server exchanges at a stand-in for Google's
// token endpoint on loopback, and the analytics events, which reach both the
// JSON-lines log and the server's store.
#include <gtest/gtest.h>

#include "support/Base64Url.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/backend/BackendAnalytics.h"
#include "game/backend/ServerManager.h"
#include "game/data/DataManager.h"
#include "game/platform/Analytics.h"
#include "game/platform/CompositeAnalytics.h"
#include "game/platform/JsonLinesAnalytics.h"
#include "game/platform/Backend.h"
#include "game/platform/Engine.h"
#include "game/platform/PlatformSignIn.h"
#include "game/platform/net/CurlTransport.h"
#include "game/screens/OptionPopup.h"
#include "protocol/Records.h"
#include "server/http/HttpServer.h"
#include "server/service/Service.h"
#include "support/GameHarness.h"

namespace chroma::testing {
namespace {

using nlohmann::json;
using server::ApiRequest;
using server::ApiResponse;
using server::HttpServer;

using chroma::testing::Base64Url;

// Google's token endpoint as the server sees it: a code "good-<subject>"
// gets an ID token for that subject and our client id; any other code is an
// invalid grant.
ApiResponse TokenEndpoint(const ApiRequest& r) {
  std::string code = r.body.substr(r.body.find("code=") + 5);
  code = code.substr(0, code.find('&'));
  if (code.rfind("good-", 0) != 0) return ApiResponse{400, R"({"error":"invalid_grant"})"};
  const std::string claims = json{{"sub", code.substr(5)}, {"aud", "chroma-test"}}.dump();
  const std::string jwt = Base64Url(R"({"alg":"RS256"})") + "." + Base64Url(claims) + ".c2ln";
  return ApiResponse{200, json{{"access_token", "at"}, {"id_token", jwt}}.dump()};
}

// The game's HTTP transport, waited on until each reply has arrived: the
// harness drives frames without pumping a transport, so each request
// completes before Send returns, and its reply is still handed over through
// the engine's queue in the next frame, as every transport's is.
class WaitedHttp final : public IBackendTransport {
 public:
  explicit WaitedHttp(std::string url) : curl_(std::move(url), 10) {}
  void Send(BackendRequest request, Reply reply) override {
    curl_.Send(std::move(request), [reply](BackendResponse r) {
      Engine::Get().Post([reply, r] { reply(r); });
    });
    for (int i = 0; curl_.inFlight() > 0 && i < 20000; ++i) {
      curl_.Pump();
      if (curl_.inFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  CurlTransport curl_;
};

class OverHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("chroma-options-http-" + std::to_string(std::random_device{}()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);

    HttpServer::Options tokenOptions;
    tokenOptions.threads = 1;
    google_ = std::make_unique<HttpServer>(tokenOptions, TokenEndpoint);
    std::string error;
    ASSERT_TRUE(google_->Start(&error)) << error;

    server::ServerConfig config;
    config.database = (dir_ / "backend.db").string();
    config.seedDir = std::string(CHROMA_SOURCE_DIR) + "/assets/seed";
    config.backend.wordSheetPath = std::string(CHROMA_SOURCE_DIR) + "/assets/FilteringSheet.csv";
    config.backend.google.tokenEndpoint = "http://127.0.0.1:" + std::to_string(google_->port()) + "/token";
    config.backend.google.clientId = "chroma-test";
    config.backend.google.clientSecret = "secret";
    // One test sends more than two calls' worth of events at once.
    config.backend.limits.analytics.burst = 5000;
    service_ = server::Service::Open(config, nullptr, &error);
    ASSERT_TRUE(service_) << error;
    ASSERT_TRUE(service_->SeedIfEmpty(config.seedDir, &error)) << error;
    HttpServer::Options o = server::ListenOptions(config);
    o.port = 0;
    o.threads = 2;
    const server::Router& router = service_->router();
    http_ = std::make_unique<HttpServer>(o, [&router](const ApiRequest& r) { return router.Handle(r); });
    ASSERT_TRUE(http_->Start(&error)) << error;
    transport_ = std::make_unique<WaitedHttp>("http://127.0.0.1:" + std::to_string(http_->port()));
    // The harness boots on its embedded backend; the start that counts is
    // the second one, against the server.
    GameHarnessOptions options;
    options.overrides.signIn = &signIn_;
    game_ = std::make_unique<GameHarness>(options);
    Backend::Set(transport_.get());
  }

  void TearDown() override {
    game_.reset();
    PlatformSignIn::Set(nullptr);
    Analytics::Set(nullptr);
    transport_.reset();
    if (http_) http_->Stop();
    http_.reset();
    service_.reset();
    if (google_) google_->Stop();
    google_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A Google sign-in with `code`, straight to the server.
  protocol::SignInResult GoogleSignIn(const std::string& code) {
    BackendResponse reply;
    Backend::Get()->Send({"POST", "/v1/auth/google", json{{"ServerAuthCode", code}, {"CreateAccount", true}}.dump(), ""},
                         [&reply](BackendResponse r) { reply = std::move(r); });
    game_->Frames(1);
    auto parsed = protocol::Parse<protocol::SignInResult>(reply.body);
    EXPECT_TRUE(parsed) << reply.status << " " << reply.body;
    return parsed ? parsed.value() : protocol::SignInResult{};
  }

  void PressGoogleLink(const std::string& code) {
    signIn_.succeed = true;
    signIn_.authCode = code;
    ASSERT_TRUE(game_->Click("Canvas/OptionPopup/BackGround/GoogleButton"));
    game_->Frames(3);  // the platform's answer, then the backend's
  }

  std::filesystem::path dir_;
  std::unique_ptr<HttpServer> google_;
  std::unique_ptr<server::Service> service_;
  std::unique_ptr<HttpServer> http_;
  std::unique_ptr<WaitedHttp> transport_;
  ScriptedSignIn signIn_;
  std::unique_ptr<GameHarness> game_;
};

TEST_F(OverHttpTest, TheLinkButtonLinksTheGuestToGoogleAndGoesAway) {
  // A guest: the platform sign-in fails at start.
  ASSERT_TRUE(game_->Restart());
  const std::string guest = DataManager::Instance()->accountId;
  ASSERT_FALSE(guest.empty());
  ASSERT_TRUE(game_->Click("Canvas/Lobby/OptionButton"));
  EXPECT_TRUE(game_->State()["options"]["googleButton"]);

  // A code Google refuses: the failure toast, nothing linked.
  PressGoogleLink("expired-code");
  auto state = game_->State();
  EXPECT_EQ(state["toast"], "Google sign-in failed. Please try again later.");
  EXPECT_FALSE(state["options"]["linked"]);

  PressGoogleLink("good-player-1");
  state = game_->State();
  EXPECT_EQ(state["toast"], "Your account is now linked to Google.");
  EXPECT_TRUE(state["options"]["linked"]);
  // The server now knows the Google account as this guest's.
  const protocol::SignInResult viaGoogle = GoogleSignIn("good-player-1");
  EXPECT_EQ(viaGoogle.AccountId, guest);
  ASSERT_TRUE(viaGoogle.InfoPayload.AccountInfo.has_value());
  EXPECT_TRUE(viaGoogle.InfoPayload.AccountInfo->GoogleLinked);

  OptionPopup::Instance()->Close();
  ASSERT_TRUE(game_->Click("Canvas/Lobby/OptionButton"));
  EXPECT_FALSE(game_->State()["options"]["googleButton"]);

  // The next start signs in through Google into the same account, which
  // shows as linked from the start.
  ASSERT_TRUE(game_->Restart());
  EXPECT_EQ(DataManager::Instance()->accountId, guest);
  ASSERT_TRUE(game_->Click("Canvas/Lobby/OptionButton"));
  EXPECT_FALSE(game_->State()["options"]["googleButton"]);
}

TEST_F(OverHttpTest, AnalyticsEventsReachTheLogFileAndTheServer) {
  const auto logPath = dir_ / JsonLinesAnalytics::kFileName;
  JsonLinesAnalytics file(logPath);
  BackendAnalytics upload;
  CompositeAnalytics analytics({&file, &upload});
  Analytics::Set(&analytics);

  ASSERT_TRUE(game_->Restart());
  ASSERT_TRUE(game_->Click("Canvas/Lobby/Menu/LeaderBoardButton"));
  game_->Frames(2);
  upload.Flush();
  game_->Frames(1);

  std::vector<std::string> logged;
  std::ifstream in(logPath);
  for (std::string line; std::getline(in, line);) logged.push_back(json::parse(line).at("event"));
  EXPECT_EQ(logged, (std::vector<std::string>{"Init", "open_leaderboard"}));
  EXPECT_EQ(upload.queued(), 0u);
  auto tx = service_->store().Begin(server::store::TxMode::Read);
  EXPECT_EQ(tx->AnalyticsEventCount(DataManager::Instance()->accountId), 2);
}

// A queue longer than one call carries (events that waited for sign-in, or
// a batch size above the server's limit) goes over in calls the server takes.
TEST_F(OverHttpTest, AQueueLongerThanOneCallReachesTheServerWhole) {
  BackendAnalytics upload(/*batchSize=*/100000, /*maxQueued=*/100000);
  Analytics::Set(&upload);
  ASSERT_TRUE(game_->Restart());
  const size_t before = upload.queued();
  const int extra = static_cast<int>(protocol::AnalyticsBatch::kMaxEvents) * 2 + 7;
  for (int i = 0; i < extra; ++i) upload.LogEvent("queued_event", "i", i);
  upload.Flush();
  game_->Frames(3);
  EXPECT_EQ(upload.queued(), 0u);
  auto tx = service_->store().Begin(server::store::TxMode::Read);
  EXPECT_EQ(tx->AnalyticsEventCount(DataManager::Instance()->accountId), static_cast<int64_t>(before) + extra);
}

// The transport hands the server's Retry-After to the client, which waits
// it out before a call over a rate limit goes again.
TEST(CurlTransportTest, ARetryAfterReachesTheClient) {
  HttpServer::Options o;
  HttpServer server(o, [](const ApiRequest&) {
    ApiResponse r{429, R"({"code":1110,"error":"RateLimited","message":"too many"})"};
    r.headers.emplace_back("Retry-After", "7");
    return r;
  });
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  CurlTransport curl("http://127.0.0.1:" + std::to_string(server.port()), 10);
  BackendResponse got;
  BackendRequest request;
  request.path = "/v1/scripts/run";
  curl.Send(request, [&got](BackendResponse r) { got = std::move(r); });
  for (int i = 0; curl.inFlight() > 0 && i < 20000; ++i) {
    curl.Pump();
    if (curl.inFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got.status, 429);
  EXPECT_EQ(got.retryAfterSeconds, 7);
}

}  // namespace
}  // namespace chroma::testing
