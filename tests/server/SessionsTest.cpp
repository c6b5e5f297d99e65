// Sign-in, sessions, account isolation and Google sign-in against a stand-in
// token endpoint on loopback.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Harness.h"
#include "support/Base64Url.h"

namespace chroma::server::testing {
namespace {

using std::chrono::hours;

// Checks how players sign in, how long their sessions last and that a session reaches only its own
// account. The tests post to the sign-in routes, take SessionToken from the reply and send it with
// later calls, and tell failures apart by HTTP status and numeric code. For Google sign-in, a
// small HTTP server inside the test process plays the token endpoint; it has to be listening
// before the tested server is configured, because its port goes into the configuration. A second
// such server holds its answers back, to show that other requests are still served meanwhile.
class Sessions : public ServerTest {};

TEST_F(Sessions, CustomIdSignInCreatesOnceThenFinds) {
  auto first = Post("/v1/auth/custom-id", {{"CustomId", "device-1"}, {"CreateAccount", true}, {"CountryCode", "KR"}});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_TRUE(first.doc["NewlyCreated"].get<bool>());
  EXPECT_EQ(first.doc["SessionToken"].get<std::string>().size(), 64u) << "256 random bits in hex";
  const auto& payload = first.doc["InfoPayload"];
  EXPECT_EQ(payload["Profile"]["DisplayName"], "");
  EXPECT_EQ(payload["Profile"]["Locations"][0]["CountryCode"], "KR");
  EXPECT_EQ(payload["VirtualCurrency"]["CO"], 0);
  EXPECT_EQ(payload["AccountInfo"]["GoogleLinked"], false);
  EXPECT_TRUE(payload["PlayerData"].empty());
  EXPECT_TRUE(payload["TitleData"].contains("DailyReward"));
  EXPECT_EQ(payload["TitleData"]["Version"], CHROMA_VERSION) << "the seed publishes the build's version";
  // This sign-in is sent with Post, so the test notes the new account itself.
  accounts_.insert(first.doc["AccountId"]);

  auto again = Post("/v1/auth/custom-id", {{"CustomId", "device-1"}, {"CreateAccount", true}});
  EXPECT_FALSE(again.doc["NewlyCreated"].get<bool>());
  EXPECT_EQ(again.doc["AccountId"], first.doc["AccountId"]);
  // Each sign-in opens a session of its own and does not replace the earlier one.
  EXPECT_NE(again.doc["SessionToken"], first.doc["SessionToken"]);
  // Both sessions stay valid.
  for (const auto& r : {first, again})
    EXPECT_EQ(Post("/v1/scripts/run", {{"FunctionName", "Login"}}, r.doc["SessionToken"]).status, 200);

  // With CreateAccount false an unknown id is reported as not found, and no account is made for
  // it.
  auto missing = Post("/v1/auth/custom-id", {{"CustomId", "device-2"}, {"CreateAccount", false}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.doc["code"], 1010);
}

TEST_F(Sessions, CountryHintIsTwoUpperCaseLettersOnly) {
  // A text of the wrong form is dropped and the sign-in still succeeds with no location; only a
  // value of the wrong JSON type, as at the end, fails the request.
  const std::pair<json, bool> hints[] = {{"IT", true}, {"it", false}, {"ITA", false}, {"I", false}, {"1T", false}};
  int n = 0;
  for (const auto& [hint, kept] : hints) {
    // Every hint gets a new id, and so a new account, so that no location from an earlier hint can
    // show.
    auto r = Post("/v1/auth/custom-id", {{"CustomId", "hint-" + std::to_string(n++)}, {"CountryCode", hint}});
    ASSERT_EQ(r.status, 200) << hint;
    accounts_.insert(r.doc["AccountId"]);
    EXPECT_EQ(r.doc["InfoPayload"]["Profile"]["Locations"].size(), kept ? 1u : 0u) << hint;
  }
  EXPECT_EQ(Post("/v1/auth/custom-id", {{"CustomId", "hint-x"}, {"CountryCode", 7}}).status, 400);
}

TEST_F(Sessions, BadTokensAreRefused) {
  auto p = SignIn("holder");
  json login = {{"FunctionName", "Login"}};
  struct Case {
    const char* what;
    // The whole header value; when empty, the Authorization line is left out.
    std::string header;
    int code;
  };
  // The changed token keeps its first 63 digits and gets another last one: 0 becomes 1, and
  // anything else becomes 0, so it always differs from the real token.
  const Case cases[] = {
      {"no header", "", 1003},
      {"forged token", "Bearer " + std::string(64, 'a'), 1003},
      {"token with one digit changed", "Bearer " + p.token.substr(0, 63) + (p.token.back() == '0' ? "1" : "0"), 1003},
      {"other scheme", "Basic " + p.token, 1003},
      {"bare token", p.token, 1003},
  };
  for (const auto& c : cases) {
    // Written by hand so that the header can be missing or malformed. Content-Length has to match
    // the body's bytes, or the server would misread the request.
    std::string raw = "POST /v1/scripts/run HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    if (!c.header.empty()) raw += "Authorization: " + c.header + "\r\n";
    std::string body = login.dump();
    raw += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    auto r = client_->Raw(raw);
    EXPECT_EQ(r.status, 401) << c.what;
    EXPECT_EQ(r.doc.value("code", 0), c.code) << c.what;
  }
  // The same token works in a proper header, so the refusals above were not caused by the token
  // itself.
  EXPECT_EQ(Post("/v1/scripts/run", login, p.token).status, 200);

  // Past the session lifetime the token is expired; signing in again helps.
  clock_.Advance(hours(24 * 30));
  auto r = Post("/v1/scripts/run", login, p.token);
  EXPECT_EQ(r.status, 401);
  // Expired has its own code, 1004, where an unknown token gets 1003, so a client can tell that it
  // only needs to sign in again.
  EXPECT_EQ(r.doc["code"], 1004);
  auto fresh = SignIn("holder");
  EXPECT_EQ(Post("/v1/scripts/run", login, fresh.token).status, 200);
}

TEST_F(Sessions, AnExpiredTokenSaysSoUntilHousekeepingForgetsIt) {
  auto p = SignIn("sleeper");
  json login = {{"FunctionName", "Login"}};
  clock_.Advance(hours(24 * 30));
  // Other sign-ins, the same account's among them, leave the expired session be.
  SignIn("someone else");
  // The account now has two sessions, one expired and one live, and housekeeping has to treat them
  // differently.
  auto fresh = SignIn("sleeper");
  EXPECT_EQ(Post("/v1/scripts/run", login, p.token).doc["code"], 1004);
  EXPECT_EQ(Post("/v1/scripts/run", login, fresh.token).status, 200);

  ASSERT_TRUE(service_->backend().Housekeeping().ok());
  EXPECT_EQ(Post("/v1/scripts/run", login, p.token).doc["code"], 1004) << "within the retention";
  // Housekeeping removes nothing until it runs again, so the clock moves past the retention first
  // and the second run follows.
  clock_.Advance(config_.backend.expiredSessionRetention + std::chrono::seconds(1));
  ASSERT_TRUE(service_->backend().Housekeeping().ok());
  EXPECT_EQ(Post("/v1/scripts/run", login, p.token).doc["code"], 1003) << "past the retention it is gone";
  // This also relies on the retention being shorter than a session's life; otherwise the fresh
  // token would have expired by now too.
  EXPECT_EQ(Post("/v1/scripts/run", login, fresh.token).status, 200) << "a live session stays";
}

TEST_F(Sessions, AnAccountOnlyReachesItsOwnData) {
  auto a = SignIn("alice");
  auto b = SignIn("bob");
  Grant(b, kCoins, 500);
  // Account fields in the body are not honoured: the session decides (one
  // in the script's argument is refused outright, see HostileInput).
  auto r = Post("/v1/scripts/run",
                {{"FunctionName", "RewardCoin"}, {"AccountId", b.accountId},
                 {"FunctionParameter", {{"coin", 5}, {"AD", false}}}},
                a.token);
  EXPECT_EQ(r.doc["result"], 5);
  EXPECT_EQ(Balance(a, kCoins), 5);
  EXPECT_EQ(Balance(b, kCoins), 500);
  r = Post("/v1/catalog/purchase",
           {{"ItemId", "Body_001"}, {"Price", 300}, {"VirtualCurrency", "CO"}, {"AccountId", b.accountId}}, a.token);
  // The account b holds 500 coins, enough for the 300 asked, so a purchase charged to the account
  // in the body would have succeeded.
  EXPECT_EQ(r.doc["code"], 1022) << "a pays with its own coins, and has too few";
  EXPECT_EQ(Balance(b, kCoins), 500);
  EXPECT_EQ(Post("/v1/account/display-name", {{"DisplayName", "Alice"}, {"AccountId", b.accountId}}, a.token).status,
            200);
  // Signing in again as b reads its data from the server, which must show neither the new name nor
  // a changed balance.
  auto bPayload = Post("/v1/auth/custom-id", {{"CustomId", "bob"}}).doc["InfoPayload"];
  EXPECT_EQ(bPayload["Profile"]["DisplayName"], "");
  EXPECT_EQ(bPayload["VirtualCurrency"]["CO"], 500);
  EXPECT_EQ(Script(b, "Login")["result"]["Inventory"].size(), 0u);
}

TEST_F(Sessions, GoogleSignInWithoutAnEndpointFailsClearly) {
  // This fixture configures no Google endpoint. The answer is 503 with a code of its own, so it
  // can't be mistaken for the 401 that a bad code gets.
  auto r = Post("/v1/auth/google", {{"ServerAuthCode", "code"}, {"CreateAccount", true}});
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.doc["code"], 1011);
  EXPECT_EQ(r.doc["error"], "GoogleNotConfigured");
  auto p = SignIn("guest");
  r = Post("/v1/account/link-google", {{"ServerAuthCode", "code"}, {"ForceLink", true}}, p.token);
  EXPECT_EQ(r.doc["code"], 1011);
}

using chroma::testing::Base64Url;

// A stand-in for Google's token endpoint: "good-<subject>" codes succeed,
// "other-aud-<subject>" ones carry a token for another client, others fail.
class GoogleStub {
 public:
  GoogleStub() {
    HttpServer::Options o;
    // Port 0 lets the system pick a free port; url() reads the real one, so it is of use only
    // after Start.
    o.port = 0;
    o.threads = 1;
    server_ = std::make_unique<HttpServer>(o, [](const ApiRequest& r) {
      // Takes the text after "code=" up to the next '&' from the form body. When the code is the
      // last field, no '&' is found and the rest of the body is used.
      auto code = r.body.substr(r.body.find("code=") + 5);
      code = code.substr(0, code.find('&'));
      std::string aud = "test-client";
      std::string sub;
      // Finding the prefix at position 0 means the code starts with it: "good-subject-1" gives the
      // subject "subject-1".
      if (code.rfind("good-", 0) == 0) {
        sub = code.substr(5);
      } else if (code.rfind("other-aud-", 0) == 0) {
        sub = code.substr(10);
        aud = "someone-else";
      } else {
        return ApiResponse{400, R"({"error":"invalid_grant"})"};
      }
      // The subject appears only inside this token, in the JWT form of parts joined by dots, so a
      // sign-in that finds the right account must have read it from there.
      std::string jwt = Base64Url(R"({"alg":"RS256"})") + "." +
                        Base64Url(json{{"sub", sub}, {"aud", aud}, {"iss", "https://accounts.google.com"}}.dump()) +
                        ".c2ln";
      return ApiResponse{200, json{{"access_token", "at"}, {"id_token", jwt}}.dump()};
    });
    std::string error;
    // A failed start is remembered, as a constructor can't use ASSERT; the tests check started()
    // first.
    started_ = server_->Start(&error);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()) + "/token"; }
  bool started() const { return started_; }

 private:
  std::unique_ptr<HttpServer> server_;
  bool started_ = false;
};

class Google : public ServerTest {
 protected:
  void Configure(ServerConfig& c) override {
    c.backend.google.tokenEndpoint = stub_.url();
    // Has to equal the audience the stub writes for "good-" codes, or those sign-ins would fail
    // too.
    c.backend.google.clientId = "test-client";
    c.backend.google.clientSecret = "secret";
  }
  HttpReply GoogleSignIn(const std::string& code) {
    auto r = Post("/v1/auth/google", {{"ServerAuthCode", code}, {"CreateAccount", true}});
    if (r.status == 200) accounts_.insert(r.doc["AccountId"]);
    return r;
  }
  GoogleStub stub_;
};

TEST_F(Google, SignInTakesTheSubjectFromTheIdToken) {
  ASSERT_TRUE(stub_.started());
  auto first = GoogleSignIn("good-subject-1");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_TRUE(first.doc["NewlyCreated"].get<bool>());
  EXPECT_EQ(first.doc["InfoPayload"]["AccountInfo"]["GoogleLinked"], true);
  auto again = GoogleSignIn("good-subject-1");
  EXPECT_FALSE(again.doc["NewlyCreated"].get<bool>());
  EXPECT_EQ(again.doc["AccountId"], first.doc["AccountId"]);

  // The first code is refused by the endpoint itself. The second gets a 200 from it, with a token
  // for another client and the subject of the account made above; ignoring the audience would sign
  // in to that account.
  for (const char* bad : {"expired-code", "other-aud-subject-1"}) {
    auto r = GoogleSignIn(bad);
    EXPECT_EQ(r.status, 401) << bad;
    EXPECT_EQ(r.doc["code"], 1012) << bad;
  }
}

TEST_F(Google, LinkingMovesOnlyWithForce) {
  ASSERT_TRUE(stub_.started());
  auto p = SignIn("guest-p");
  auto q = SignIn("guest-q");
  auto r = Post("/v1/account/link-google", {{"ServerAuthCode", "good-subject-2"}, {"ForceLink", false}}, p.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(GoogleSignIn("good-subject-2").doc["AccountId"], p.accountId);
  EXPECT_EQ(Post("/v1/auth/custom-id", {{"CustomId", "guest-p"}}).doc["InfoPayload"]["AccountInfo"]["GoogleLinked"],
            true);

  // The Google subject already belongs to p, so without force the link is a conflict and p keeps
  // it.
  r = Post("/v1/account/link-google", {{"ServerAuthCode", "good-subject-2"}, {"ForceLink", false}}, q.token);
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.doc["code"], 1013);
  r = Post("/v1/account/link-google", {{"ServerAuthCode", "good-subject-2"}, {"ForceLink", true}}, q.token);
  EXPECT_EQ(r.status, 200);
  // A forced link moves the subject: Google sign-in now reaches q, and p is no longer linked.
  EXPECT_EQ(GoogleSignIn("good-subject-2").doc["AccountId"], q.accountId);
  EXPECT_EQ(Post("/v1/auth/custom-id", {{"CustomId", "guest-p"}}).doc["InfoPayload"]["AccountInfo"]["GoogleLinked"],
            false);
  // Force overrides an existing link, not a code the endpoint rejects.
  r = Post("/v1/account/link-google", {{"ServerAuthCode", "nonsense"}, {"ForceLink", true}}, p.token);
  EXPECT_EQ(r.doc["code"], 1012);
}

// A token endpoint that holds every exchange until the test releases it.
class HeldGoogle {
 public:
  HeldGoogle() {
    HttpServer::Options o;
    o.threads = 2;
    server_ = std::make_unique<HttpServer>(o, [this](const ApiRequest&) {
      std::unique_lock lock(mutex_);
      ++entered_;
      changed_.notify_all();
      // Waiting gives up the mutex, so WaitUntilEntered and Release can take it while the exchange
      // is held.
      changed_.wait(lock, [this] { return released_; });
      std::string jwt = Base64Url(R"({"alg":"RS256"})") + "." + Base64Url(json{{"sub", "held"}, {"aud", "test-client"}}.dump()) + ".c2ln";
      return ApiResponse{200, json{{"id_token", jwt}}.dump()};
    });
    std::string error;
    server_->Start(&error);
  }
  ~HeldGoogle() {
    // Must come before Stop: a handler still waiting would never return.
    Release();
    server_->Stop();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()) + "/token"; }
  void WaitUntilEntered() {
    std::unique_lock lock(mutex_);
    // The count is checked under the lock, so an exchange that arrived before this call is not
    // missed.
    changed_.wait(lock, [this] { return entered_ > 0; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    // Stays true, so later exchanges pass straight through and the destructor may call Release a
    // second time.
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool released_ = false;
  // Declared last and so destroyed first, before the mutex and the condition its handler uses.
  std::unique_ptr<HttpServer> server_;
};

// One I/O thread, so a code exchange held on it would hold every request.
class SlowGoogle : public ServerTest {
 protected:
  void Configure(ServerConfig& c) override {
    c.threads = 1;
    c.backend.google.tokenEndpoint = google_.url();
    c.backend.google.clientId = "test-client";
  }
  HeldGoogle google_;
};

TEST_F(SlowGoogle, OtherRequestsAreAnsweredWhileAnExchangeWaits) {
  // Atomic because it is read here while the other thread may write it. The reply itself is plain
  // and is read only after join.
  std::atomic<bool> signedIn{false};
  HttpReply google;
  std::thread signIn([&] {
    // A client of its own, since client_ is in use on the main thread at the same time.
    HttpClient c(server_->port());
    google = c.Post("/v1/auth/google", R"({"ServerAuthCode":"slow","CreateAccount":true})");
    signedIn = true;
  });
  // Without this wait the requests below could finish before the exchange began, and would prove
  // nothing.
  google_.WaitUntilEntered();
  EXPECT_EQ(client_->Get("/healthz").status, 200);
  auto guest = SignIn("meanwhile");
  EXPECT_EQ(Script(guest, "Login")["result"]["Score"], 0);
  EXPECT_FALSE(signedIn) << "all of it while the exchange was still waiting";
  // Has to come before join, as the other thread is waiting for the reply being held.
  google_.Release();
  signIn.join();
  EXPECT_EQ(google.status, 200) << google.body;
  accounts_.insert(google.doc.value("AccountId", ""));
}

}  // namespace
}  // namespace chroma::server::testing
