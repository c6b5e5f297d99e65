// Requests the server cannot honour: each answers a 4xx JSON error with a
// stable code and changes nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Harness.h"

namespace chroma::server::testing {
namespace {

// Uses the harness settings as they are, including the body limit of 16 KiB.
class HttpErrors : public ServerTest {};

TEST_F(HttpErrors, BadScriptCallsChangeNothing) {
  auto p = SignIn("careful");
  Grant(p, kCoins, 100);
  struct Case {
    const char* what;
    std::string body;
    int status;
    int code;
  };
  const Case cases[] = {
      {"malformed JSON", R"({"FunctionName": "RewardCoin", )", 400, 1001},
      {"not an object", R"(["RewardCoin"])", 400, 1002},
      {"no function name", R"({"FunctionParameter": {"coin": 5}})", 400, 1002},
      {"function name as number", R"({"FunctionName": 7})", 400, 1002},
      {"unknown script", R"({"FunctionName": "GiveMeCoins", "FunctionParameter": {"coin": 5}})", 404, 1008},
      {"script names are case-sensitive", R"({"FunctionName": "rewardcoin", "FunctionParameter": {"coin": 5}})", 404,
       1008},
      {"argument not an object", R"({"FunctionName": "RewardCoin", "FunctionParameter": "coin=5"})", 400, 1002},
      {"missing argument key", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"AD": false}})", 400, 1002},
      {"number as text", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"coin": "5"}})", 400, 1002},
      {"fractional number", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"coin": 5.5}})", 400, 1002},
      {"number out of range", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"coin": 4294967301}})", 400,
       1002},
      {"bool as number", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"coin": 5, "AD": 1}})", 400, 1002},
      {"score as bool", R"({"FunctionName": "NewBestScore", "FunctionParameter": {"score": true}})", 400, 1002},
      {"index as null", R"({"FunctionName": "DailyMissionClear", "FunctionParameter": {"index": null}})", 400, 1002},
      // A key the script's argument record does not have, even beside good ones, and on a script that takes none.
      {"unknown argument key", R"({"FunctionName": "RewardCoin", "FunctionParameter": {"coin": 5, "coins": 9}})", 400,
       1009},
      {"key of another script", R"({"FunctionName": "CoinRevive", "FunctionParameter": {"price": 0}})", 400, 1009},
      {"keys are case-sensitive", R"({"FunctionName": "DailyReward", "FunctionParameter": {"Ad": true}})", 400, 1009},
  };
  for (const auto& c : cases) {
    auto r = client_->Post("/v1/scripts/run", c.body, p.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    ASSERT_TRUE(r.doc.is_object()) << c.what << ": " << r.body;
    EXPECT_EQ(r.doc.value("code", 0), c.code) << c.what;
    EXPECT_FALSE(r.doc.value("error", "").empty()) << c.what;
    EXPECT_FALSE(r.doc.value("message", "").empty()) << c.what;
  }
  EXPECT_EQ(Balance(p, kCoins), 100);
  EXPECT_EQ(LedgerRows(p), 1) << "only the grant";
  auto login = Script(p, "Login")["result"];
  EXPECT_EQ(login["Score"], 0);
  EXPECT_TRUE(login["DailyMission"].is_null());
}

TEST_F(HttpErrors, RoutesMethodsAndRawRequests) {
  EXPECT_EQ(client_->Get("/healthz").status, 200);
  auto r = client_->Post("/v1/nothing-here", "{}");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.doc["code"], 1005);
  // The path exists for POST, so the answer is 405 with its own code, where an unknown path gets
  // 404.
  r = client_->Get("/v1/scripts/run");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.doc["code"], 1006);
  // Even bytes without a valid request line must be answered in JSON.
  r = client_->Raw("NOT HTTP AT ALL\r\n\r\n");
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(r.doc.is_object());
  // A client that waits for "100 Continue" gets it, then the answer.
  std::string body = R"({"CustomId":"patient","CreateAccount":true})";
  // The body goes out together with the header instead of after the interim reply. The client
  // skips the 100 and returns the final answer, so the status seen here is 200.
  r = client_->Raw("POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(r.status, 200) << r.body;
  // This account was created without SignIn, so it is added by hand to take part in the ledger
  // check of TearDown.
  accounts_.insert(r.doc.value("AccountId", ""));
}

// Every byte the server sends on one connection until it closes it (5 s at most).
std::string SendAndReadToClose(uint16_t port, const std::string& bytes) {
  // A bare socket is used because HttpClient drops interim replies, and the caller needs to see
  // them.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    // An empty result fails the caller's comparison of the first line.
    return {};
  }
  // Ends the wait when the server keeps the connection open; the bytes received until then are
  // still returned.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[4096];
  // Stops at 0, when the server has closed, and at -1, on an error or the timeout.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return got;
}

// "100 Continue" only where a client can take it: an HTTP/1.0 client knows
// no interim replies (it would read this one as the answer, and the real
// answer as its body), and a request without a body has nothing to wait for.
TEST_F(HttpErrors, ContinueOnlyToAnHttp11ClientWithABodyToSend) {
  const std::string body = R"({"CustomId":"expectant","CreateAccount":true})";
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // Reading goes on until the server closes, so the HTTP/1.1 requests ask for "Connection: close";
  // HTTP/1.0 closes by default. The request without a body ends in 400 because an empty body
  // counts as an empty object, which has no CustomId.
  const struct {
    const char* what;
    std::string request;
    const char* firstLine;
    bool interim;
  } cases[] = {
      {"HTTP/1.0 with a body", "POST /v1/auth/custom-id HTTP/1.0\r\nExpect: 100-continue\r\n" + length + "\r\n" + body,
       "HTTP/1.0 200 OK", false},
      {"HTTP/1.0, the expectation in capitals",
       "POST /v1/auth/custom-id HTTP/1.0\r\nEXPECT: 100-Continue\r\n" + length + "\r\n" + body, "HTTP/1.0 200 OK",
       false},
      {"HTTP/1.1 without a body",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nConnection: close\r\nExpect: 100-continue\r\n"
       "Content-Length: 0\r\n\r\n",
       "HTTP/1.1 400 Bad Request", false},
      {"HTTP/1.1 with a body",
       "POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nConnection: close\r\nExpect: 100-continue\r\n" + length +
           "\r\n" + body,
       "HTTP/1.1 100 Continue", true},
  };
  for (const auto& c : cases) {
    const std::string got = SendAndReadToClose(server_->port(), c.request);
    // Compares the first status line received, which is the interim one just in the last case.
    EXPECT_EQ(got.substr(0, got.find("\r\n")), c.firstLine) << c.what << ": " << got;
    // Searches everything received, so an interim reply in a later place would be noticed too.
    EXPECT_EQ(got.find("100 Continue") != std::string::npos, c.interim) << c.what << ": " << got;
    // The answer itself follows, whole.
    EXPECT_NE(got.find("\r\n\r\n{"), std::string::npos) << c.what << ": " << got;
  }
}

TEST_F(HttpErrors, BadContentLengthsGetAJsonAnswer) {
  const std::string body = R"({"CustomId":"counted"})";
  // The body is 22 bytes long, so "22, 22" and the doubled header are refused although each number
  // in them is right. The entries with a line break put a second Content-Length line into the
  // request: once with the same value, once with 3.
  const char* lengths[] = {
      "-1", "abc", "0x10", "99999999999999999999999", "22, 22", "22\r\nContent-Length: 22", "22\r\nContent-Length: 3",
  };
  for (const char* length : lengths) {
    // Raw opens a new connection for each length, so body bytes the server left unread cannot be
    // taken for the next request.
    auto r = client_->Raw("POST /v1/auth/custom-id HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::string(length) +
                          "\r\n\r\n" + body);
    EXPECT_EQ(r.status, 400) << length;
    EXPECT_EQ(r.doc.value("code", 0), 1001) << length << ": " << r.body;
  }
  EXPECT_EQ(client_->Get("/healthz").status, 200);
}

// HEAD gets the header of GET and no body: a body would be read as the
// beginning of the next reply on the same connection.
TEST_F(HttpErrors, HeadRepliesCarryNoBody) {
  for (const char* path : {"/healthz", "/v1/scripts/run", "/v1/nothing-here"}) {
    std::string both = "HEAD " + std::string(path) + " HTTP/1.1\r\nHost: x\r\n\r\nGET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
    // Raw reads one reply: the HEAD one, whose declared length must not be followed by a body.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(server_->port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ASSERT_EQ(::send(fd, both.data(), both.size(), MSG_NOSIGNAL), static_cast<ssize_t>(both.size()));
    std::string got;
    while (got.find("\"store\":\"ok\"}") == std::string::npos) {
      char buf[4096];
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    auto end = got.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << path << ": " << got;
    EXPECT_NE(got.substr(0, end).find("Content-Length: "), std::string::npos) << path;
    EXPECT_EQ(got.substr(end + 4, 9), "HTTP/1.1 ") << path << ": the next reply follows the header at once: " << got;
  }
}

TEST_F(HttpErrors, OversizedBodiesAreRefusedBeforeTheyAreRead) {
  auto p = SignIn("big talker");
  // One byte over the limit in the name alone; the JSON around it adds a few more.
  std::string name(config_.bodyLimit + 1, 'x');
  auto r = client_->Post("/v1/scripts/run", R"({"FunctionName":")" + name + R"("})", p.token);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.doc.value("code", 0), 1007);
  // The server is still there for the next request.
  EXPECT_EQ(Script(p, "Login")["result"]["Score"], 0);
}

// A text with a control character is refused on every route, before a
// store sees it: PostgreSQL would cut it at a NUL, so custom ids differing
// after one would sign into one account.
TEST_F(HttpErrors, ControlCharactersAreRefusedOnEveryRoute) {
  // "c-A" has to exist first: if "c-A" plus NUL plus "x" were cut at the NUL, it would sign into
  // this very account.
  auto p = SignIn("c-A");
  struct Case {
    const char* what;
    std::string path;
    std::string body;  // JSON text, the control character written as an escape
    // False for the sign-in routes, which are called without a token.
    bool session;
  };
  // The raw strings keep each backslash, so the server receives an escape and decodes it itself.
  // The rows cover characters below 0x20, 0x7F and 0x85, in values as well as in a key and in
  // nested parameters.
  const Case cases[] = {
      {"custom id after a NUL", "/v1/auth/custom-id", R"({"CustomId":"c-A\u0000x"})", false},
      {"custom id with a tab", "/v1/auth/custom-id", R"({"CustomId":"c\tA"})", false},
      {"country hint", "/v1/auth/custom-id", R"({"CustomId":"c-B","CountryCode":"K\u0000"})", false},
      {"Google code", "/v1/auth/google", R"({"ServerAuthCode":"4/\u0000"})", false},
      {"display name with a NUL", "/v1/account/display-name", R"({"DisplayName":"Clim\u0000ber"})", true},
      {"display name with a C1 control", "/v1/account/display-name", R"({"DisplayName":"Clim\u0085ber"})", true},
      {"script name", "/v1/scripts/run", R"({"FunctionName":"Login\u0000"})", true},
      {"script argument", "/v1/scripts/run", R"({"FunctionName":"Login","FunctionParameter":{"version":"1.00\u0000"}})", true},
      {"argument key", "/v1/scripts/run", R"({"FunctionName":"Login","FunctionParameter":{"ver\u001Fsion":"1.00"}})", true},
      {"item id", "/v1/catalog/purchase", R"({"ItemId":"Body_001\u0000","Price":300,"VirtualCurrency":"CO"})", true},
      {"statistic", "/v1/leaderboard", R"({"StatisticName":"Score\u007F"})", true},
      {"analytics parameter", "/v1/analytics/events", R"({"Events":[{"Name":"A","Params":{"k":"v\r\n"}}]})", true},
  };
  for (const auto& c : cases) {
    auto r = client_->Post(c.path, c.body, c.session ? p.token : "");
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_EQ(r.doc.value("code", 0), 1002) << c.what;
  }
  // Finding the old account shows that none of the refused sign-ins disturbed it, and its empty
  // display name shows that neither refused name was stored.
  auto again = Post("/v1/auth/custom-id", {{"CustomId", "c-A"}});
  EXPECT_FALSE(again.doc["NewlyCreated"].get<bool>());
  EXPECT_EQ(again.doc["AccountId"], p.accountId);
  EXPECT_EQ(again.doc["InfoPayload"]["Profile"]["DisplayName"], "");
  EXPECT_EQ(Post("/v1/auth/custom-id", {{"CustomId", "c-A x"}}).doc["NewlyCreated"], true)
      << "a printable difference is a different id";
  // Signs in again just to get the id of the account made above, so that its ledger is checked
  // too.
  accounts_.insert(Post("/v1/auth/custom-id", {{"CustomId", "c-A x"}}).doc["AccountId"]);
}

// The limit is raised to 1 MiB so that the deep bodies reach the parser. The largest, 100,000
// objects at six bytes a level, takes about 600,000 bytes and would otherwise end in 413.
class LargeBodies : public ServerTest {
  void Configure(ServerConfig& c) override { c.bodyLimit = 1024 * 1024; }
};

// Nesting is refused by the parser, on every route, before anything is built
// from it: a deep document once crashed the server in a recursive dump.
TEST_F(LargeBodies, DeepNestingIsRefusedAndTheServerStaysUp) {
  auto p = SignIn("nester");
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += "1";
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  struct Case {
    const char* what;
    std::string path;
    std::string body;
    int status;
    int code;
  };
  // At 64 levels the document is read, and then its key, which no script
  // takes, is refused: not its depth.
  const Case cases[] = {
      {"arrays 200,000 deep in the argument", "/v1/scripts/run",
       R"({"FunctionName":"Login","FunctionParameter":{"x":)" + nested(200000, "[", "]") + "}}", 400, 1001},
      {"objects 100,000 deep", "/v1/scripts/run", R"({"FunctionName":"Login","FunctionParameter":)" +
                                                     nested(100000, R"({"a":)", "}") + "}", 400, 1001},
      {"65 levels in all", "/v1/scripts/run",
       R"({"FunctionName":"Login","FunctionParameter":{"x":)" + nested(63, "[", "]") + "}}", 400, 1001},
      {"64 levels in all", "/v1/scripts/run",
       R"({"FunctionName":"Login","FunctionParameter":{"x":)" + nested(62, "[", "]") + "}}", 400, 1009},
      {"deep sign-in body", "/v1/auth/custom-id", R"({"CustomId":"x","More":)" + nested(70000, "[", "]") + "}", 400, 1001},
  };
  for (const auto& c : cases) {
    auto r = client_->Post(c.path, c.body, p.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.substr(0, 200);
    EXPECT_EQ(r.doc.value("code", 0), c.code) << c.what;
  }
  EXPECT_EQ(client_->Get("/healthz").status, 200);
}

TEST_F(HttpErrors, AnalyticsBatchesAreStoredWhole) {
  auto p = SignIn("tracked");
  // In these nested braces a list of pairs that start with a string becomes an object, any other
  // list an array, so Events is an array of two objects. The second has just a name, which is
  // enough.
  auto r = Post("/v1/analytics/events",
                {{"Events",
                  {{{"Name", "GameStart"}, {"Time", "2026-12-22T09:59:00Z"}, {"Params", {{"score", 12}}}},
                   {{"Name", "ResultCoinAD"}}}}},
                p.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.doc["Accepted"], 2);
  // The first event is valid and the second has an empty name; the whole batch must be refused.
  r = Post("/v1/analytics/events", {{"Events", {{{"Name", "Fine"}}, {{"Name", ""}}}}}, p.token);
  EXPECT_EQ(r.status, 400);
  // An array is not accepted as the value of a parameter.
  r = Post("/v1/analytics/events", {{"Events", {{{"Name", "Bad"}, {"Params", {{"nested", {1, 2}}}}}}}}, p.token);
  EXPECT_EQ(r.status, 400);
  auto tx = service_->store().Begin(store::TxMode::Read);
  // A count of 3 would mean that the valid event "Fine" had been stored before its batch was
  // refused.
  EXPECT_EQ(tx->AnalyticsEventCount(p.accountId), 2) << "a refused batch stores nothing";
}

}  // namespace
}  // namespace chroma::server::testing
