// Rate limits: token buckets per class and key, answered 429 RateLimited
// with Retry-After, counted in /metrics, changing nothing.
#include "Harness.h"
#include "server/core/RateLimits.h"

namespace chroma::server::testing {
namespace {

using std::chrono::seconds;

// A clock that moves only when a test adds to now, so waits can be checked to the second without
// sleeping.
struct FakeTime {
  RateLimiter::TimePoint now{};
  // The returned function holds a pointer to this object, so a FakeTime has to outlive the limiter
  // that uses it and must not be moved. The tests declare it before the limiter for that reason.
  RateLimiter::Now Clock() {
    return [this] { return now; };
  }
};

TEST(RateLimiter, ABucketEmptiesThenFillsAtItsRate) {
  FakeTime t;
  LimitSettings s = LimitSettings::Off();
  s.scripts = {3600, 3};  // one a second, three at once
  RateLimiter limits(s, t.Clock());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limits.Take(LimitClass::Scripts, "A"), seconds(0)) << i;
  // The three tokens are gone and no time has passed, so the wait is one whole token at 3600 an
  // hour: 1 second.
  EXPECT_EQ(limits.Take(LimitClass::Scripts, "A"), seconds(1));
  EXPECT_EQ(limits.Take(LimitClass::Scripts, "B"), seconds(0)) << "each key has its own bucket";
  // Half a second brings half a token. The remaining half second is reported as 1, since waits are
  // rounded up to whole seconds.
  t.now += std::chrono::milliseconds(500);
  EXPECT_EQ(limits.Take(LimitClass::Scripts, "A"), seconds(1)) << "half a token is not one";
  t.now += std::chrono::milliseconds(500);
  EXPECT_EQ(limits.Take(LimitClass::Scripts, "A"), seconds(0));
  EXPECT_EQ(limits.Take(LimitClass::Scripts, "A"), seconds(1));
  // 100 seconds would bring 100 tokens, but the bucket holds 3, so three takes pass and the fourth
  // is refused.
  t.now += seconds(100);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limits.Take(LimitClass::Scripts, "A"), seconds(0)) << "full again, no more";
  EXPECT_EQ(limits.Take(LimitClass::Scripts, "A"), seconds(1));
  // The four refusals of key A so far: after the first three takes, at half a token, after the
  // single refilled token, and after the full refill. Successful takes, B's among them, are not
  // counted.
  EXPECT_EQ(limits.refused(LimitClass::Scripts), 4u);
  // A refusal costs nothing: it does not push the next token further out.
  EXPECT_EQ(limits.Take(LimitClass::Scripts, "A"), seconds(1));
  t.now += seconds(1);
  EXPECT_EQ(limits.Take(LimitClass::Scripts, "A"), seconds(0));
}

TEST(RateLimiter, TheWaitIsTheTimeToTheNextToken) {
  FakeTime t;
  LimitSettings s = LimitSettings::Off();
  // 6 an hour is one token each 3600 / 6 = 600 seconds, and a bucket of one leaves nothing for a
  // second request.
  s.exports = {6, 1};  // one each ten minutes
  RateLimiter limits(s, t.Clock());
  EXPECT_EQ(limits.Take(LimitClass::Export, "A"), seconds(0));
  EXPECT_EQ(limits.Take(LimitClass::Export, "A"), seconds(600));
  t.now += seconds(599);
  EXPECT_EQ(limits.Take(LimitClass::Export, "A"), seconds(1));
  t.now += seconds(1);
  EXPECT_EQ(limits.Take(LimitClass::Export, "A"), seconds(0));
}

// A request may cost more than one token (an analytics batch, by its
// events); more than a full bucket costs a full bucket.
TEST(RateLimiter, ACostlyRequestTakesItsTokens) {
  FakeTime t;
  LimitSettings s = LimitSettings::Off();
  s.analytics = {3600, 10};
  RateLimiter limits(s, t.Clock());
  EXPECT_EQ(limits.Take(LimitClass::Analytics, "A", 7), seconds(0));
  // A refused request takes no part of its cost: the three tokens stay, so one second later there
  // are the four that the same request needs.
  EXPECT_EQ(limits.Take(LimitClass::Analytics, "A", 4), seconds(1)) << "three left, one more a second";
  t.now += seconds(1);
  EXPECT_EQ(limits.Take(LimitClass::Analytics, "A", 4), seconds(0));
  t.now += seconds(100);
  // The cost of 500 is cut to the bucket's 10, otherwise such a request could never pass. It
  // empties the bucket, so the next one waits for 10 tokens, 10 seconds.
  EXPECT_EQ(limits.Take(LimitClass::Analytics, "A", 500), seconds(0)) << "a full bucket will do";
  EXPECT_EQ(limits.Take(LimitClass::Analytics, "A", 500), seconds(10));
}

TEST(RateLimiter, NoLimitWithoutARateOrWithoutAKey) {
  RateLimiter off(LimitSettings::Off());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(off.Take(LimitClass::SignIn, "10.0.0.1"), seconds(0));
  // Here the default limits are in force and only the empty key exempts the caller. No bucket is
  // made for it, hence the zero tracked keys below.
  RateLimiter on(LimitSettings{});
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(on.Take(LimitClass::SignIn, ""), seconds(0)) << "the embedded game";
  EXPECT_EQ(on.tracked(LimitClass::SignIn), 0u);
}

// The table of a class forgets buckets that filled up again; while every
// key it holds is still limited, a new key waits too.
TEST(RateLimiter, TheTableStaysBounded) {
  FakeTime t;
  LimitSettings s = LimitSettings::Off();
  s.signIn = {3600, 1};
  s.maxTracked = 3;
  RateLimiter limits(s, t.Clock());
  for (const char* key : {"a", "b", "c"}) EXPECT_EQ(limits.Take(LimitClass::SignIn, key), seconds(0));
  // The new key gets no bucket while a, b and c are all short of a token, so the table stays at
  // three. The wait is the second until their buckets are full and can be dropped.
  EXPECT_EQ(limits.Take(LimitClass::SignIn, "d"), seconds(1)) << "three keys, all limited";
  EXPECT_EQ(limits.tracked(LimitClass::SignIn), 3u);
  t.now += seconds(1);
  EXPECT_EQ(limits.Take(LimitClass::SignIn, "d"), seconds(0)) << "the full ones were forgotten";
  EXPECT_EQ(limits.tracked(LimitClass::SignIn), 1u);
  EXPECT_EQ(limits.Take(LimitClass::SignIn, "a"), seconds(0)) << "a forgotten key starts full";
}

// IPv6 addresses are cut to their /64, so changing the lower 64 bits gives no fresh bucket, while
// an IPv4 address mapped into IPv6 shares the key of its plain form. An empty address stays empty,
// which the limiter does not limit.
TEST(RateLimiter, AddressesAreKeyedByWhatOneClientHolds) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"203.0.113.7", "203.0.113.7"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::ffff:203.0.113.7", "203.0.113.7"},
      {"::1", "::/64"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressKey(c.address), c.key) << c.address;
}

// The limits of a real server, small enough to meet in a test and slow
// enough (one token a minute) that none comes back while it runs.
class RateLimits : public ServerTest {
 protected:
  void Configure(ServerConfig& c) override {
    auto& l = c.backend.limits;
    // Start with every limit off, so that only the four classes set below can refuse a request.
    l = LimitSettings::Off();
    l.signIn = {60, 4};
    // Smaller than the sign-in burst, so a third new account meets this limit while sign-in tokens
    // are still left.
    l.newAccounts = {60, 2};
    l.scripts = {60, 3};
    l.analytics = {60, 5};
  }
  // Signs in from a chosen loopback address, so one test can act as several clients with separate
  // buckets.
  HttpReply SignInFrom(const std::string& source, const std::string& customId) {
    HttpClient c(server_->port(), source);
    auto r = c.Post("/v1/auth/custom-id", json{{"CustomId", customId}}.dump());
    if (r.status == 200) accounts_.insert(r.doc.value("AccountId", ""));
    return r;
  }
  static void ExpectRateLimited(const HttpReply& r, const std::string& what) {
    EXPECT_EQ(r.status, 429) << what << ": " << r.body;
    EXPECT_EQ(r.doc.value("code", 0), 1110) << what;
    EXPECT_EQ(r.doc.value("error", ""), "RateLimited") << what;
    // Each refusal checked here is exactly one token short, and at 60 an hour that token takes 60
    // seconds.
    EXPECT_EQ(r.Header("Retry-After"), "60") << what;
  }
};

TEST_F(RateLimits, SignInsAndNewAccountsArePerAddress) {
  EXPECT_EQ(SignInFrom("127.0.0.2", "first").status, 200);
  EXPECT_EQ(SignInFrom("127.0.0.2", "second").status, 200);
  ExpectRateLimited(SignInFrom("127.0.0.2", "third"), "a third new account");
  EXPECT_FALSE(service_->store().Begin(store::TxMode::Read)->FindAccountByCustomId("third"))
      << "a refused sign-in makes nothing";
  EXPECT_EQ(SignInFrom("127.0.0.2", "first").status, 200) << "an account that exists signs in";
  // The refused third account used a sign-in token too: first, second, third and first again make
  // four, so this one finds the bucket empty.
  ExpectRateLimited(SignInFrom("127.0.0.2", "first"), "the fifth sign-in");
  EXPECT_EQ(SignInFrom("127.0.0.3", "third").status, 200) << "another address";
  auto tx = service_->store().Begin(store::TxMode::Read);
  // Two of the three sign-ins as "first" succeeded; the refused one left no session.
  EXPECT_EQ(tx->SessionsOf(tx->FindAccountByCustomId("first")->id).size(), 2u);
}

TEST_F(RateLimits, UnknownTokensCountAsSignInsOfTheirAddress) {
  HttpClient guesser(server_->port(), "127.0.0.4");
  // Four tries answer 401 although the script limit is 3: an unknown token names no account, so
  // the sign-in bucket of the address pays instead.
  for (int i = 0; i < 4; ++i) {
    auto r = guesser.Post("/v1/scripts/run", R"({"FunctionName":"Login"})", std::string(64, 'a' + i));
    EXPECT_EQ(r.status, 401) << i;
  }
  ExpectRateLimited(guesser.Post("/v1/scripts/run", R"({"FunctionName":"Login"})", std::string(64, 'f')),
                    "the fifth guess");
  ExpectRateLimited(guesser.Post("/v1/auth/custom-id", R"({"CustomId":"guesser"})"), "a sign-in after the guesses");
  EXPECT_EQ(SignInFrom("127.0.0.5", "bystander").status, 200);
}

TEST_F(RateLimits, ScriptsAndAnalyticsArePerAccountAndRefusalsChangeNothing) {
  auto a = SignIn("limited");
  auto b = SignIn("unlimited");
  // The result is the balance after the reward, so three calls give 5, 10 and 15 and use up the
  // account's script tokens.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Script(a, "RewardCoin", {{"coin", 5}, {"AD", false}})["result"], 5 * (i + 1));
  auto over = Post("/v1/scripts/run", {{"FunctionName", "RewardCoin"}, {"FunctionParameter", {{"coin", 5}, {"AD", false}}}},
                   a.token);
  ExpectRateLimited(over, "a fourth script");
  EXPECT_EQ(Balance(a, kCoins), 15) << "the refused call paid nothing";
  EXPECT_EQ(LedgerRows(a), 3);
  EXPECT_EQ(Script(b, "RewardCoin", {{"coin", 5}, {"AD", false}})["result"], 5) << "another account";
  // Analytics have a bucket of their own, counted by the event.
  auto batch = [](int n) {
    json events = json::array();
    for (int i = 0; i < n; ++i) events.push_back({{"Name", "open_shop"}});
    return json{{"Events", events}};
  };
  EXPECT_EQ(Post("/v1/analytics/events", batch(3), a.token).status, 200);
  // Two of five tokens are left. The batch is refused whole rather than stored in part, and the
  // two tokens remain for the next batch, which brings the stored count to exactly 5.
  ExpectRateLimited(Post("/v1/analytics/events", batch(3), a.token), "three events more than the five");
  EXPECT_EQ(Post("/v1/analytics/events", batch(2), a.token).status, 200) << "two fit";
  EXPECT_EQ(service_->store().Begin(store::TxMode::Read)->AnalyticsEventCount(a.accountId), 5);
  auto page = MetricsPage().body;
  // The newline in the searched text makes the count exact: a value such as 10 would not match.
  EXPECT_NE(page.find("chroma_rate_limited_total{class=\"scripts\"} 1\n"), std::string::npos) << page;
  EXPECT_NE(page.find("chroma_rate_limited_total{class=\"analytics\"} 1\n"), std::string::npos) << page;
  EXPECT_NE(page.find("chroma_requests_total{route=\"/v1/scripts/run\",status=\"429\"} 1\n"), std::string::npos);
}

}  // namespace
}  // namespace chroma::server::testing
