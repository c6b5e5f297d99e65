// The game's browser build under /play on the game's listener: the files of
// the play folder with their types, cache headers and validators, the
// page's security policy, no way out of the folder, and a clear answer while
// the folder is missing.
#include <unistd.h>

#include <fstream>
#include <set>

#include "Harness.h"
#include "server/api/StaticFiles.h"

namespace chroma::server::testing {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, so a nested path needs no setup of its own. The stream is a
// temporary that closes at the end of its statement, so the whole text is written before the next
// line runs. Writing to an existing path replaces its content, which the tests use to stand in for
// a rebuild.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A play folder beside a secret the page must never serve.
class PlayPage : public ServerTest {
 protected:
  // Lays out both sides of the folder's edge: files to serve inside play_, and two files holding
  // SECRET outside it. Any answer containing that word therefore came from beyond the folder.
  void Configure(ServerConfig& c) override {
    play_ = dir_ / "play";
    Write(play_ / "index.html", "<!doctype html><title>Chroma Climb</title>");
    Write(play_ / "chroma.js", "console.log('chroma');");
    // The explicit length is needed because the literal begins with a zero byte: built from the
    // bare pointer, the string would be empty instead of 8 bytes long.
    Write(play_ / "chroma.wasm", std::string("\0asm\1\0\0\0", 8));
    Write(play_ / "chroma.data", "data");
    Write(play_ / "font.3f9a2c1e.ttf", "font");
    Write(play_ / "assets" / "sub.json", "{}");
    Write(play_ / ".hidden", "hidden");
    Write(dir_ / "secret.txt", "SECRET");
    fs::create_directories(dir_ / "outside");
    Write(dir_ / "outside" / "secret.txt", "SECRET");
    // Two links lead out of the folder, one to a file and one to a directory, while link-in.js
    // stays inside. The tests expect 404 for the first two and 200 for the last, so a link has to
    // be judged by where it ends, not refused for being a link.
    fs::create_symlink(dir_ / "secret.txt", play_ / "link-out.txt");
    fs::create_directory_symlink(dir_ / "outside", play_ / "linkdir");
    fs::create_symlink(play_ / "chroma.js", play_ / "link-in.js");
    c.playFolder = play_.string();
  }
  HttpReply Get(const std::string& target, const std::string& headers = "") {
    return client_->Send("GET", target, headers);
  }
  fs::path play_;
};

TEST_F(PlayPage, ServesEachFileWithItsTypeAndCachePolicy) {
  struct Case {
    std::string target, type, cache, body;
  };
  // The query plays no part in finding the file, so /play/?driver gives the index page. %63 is an
  // encoded "c", so /play/%63hroma.js must decode to chroma.js. Only the font, with eight hex
  // digits in its name, may be cached for long.
  const Case cases[] = {
      {"/play/", "text/html; charset=utf-8", "no-cache", "<!doctype html><title>Chroma Climb</title>"},
      {"/play/?driver", "text/html; charset=utf-8", "no-cache", "<!doctype html><title>Chroma Climb</title>"},
      {"/play/index.html", "text/html; charset=utf-8", "no-cache", "<!doctype html><title>Chroma Climb</title>"},
      {"/play/chroma.js", "text/javascript; charset=utf-8", "no-cache", "console.log('chroma');"},
      {"/play/chroma.wasm", "application/wasm", "no-cache", std::string("\0asm\1\0\0\0", 8)},
      {"/play/chroma.data", "application/octet-stream", "no-cache", "data"},
      {"/play/font.3f9a2c1e.ttf", "font/ttf", "public, max-age=31536000, immutable", "font"},
      {"/play/assets/sub.json", "application/json", "no-cache", "{}"},
      {"/play/%63hroma.js", "text/javascript; charset=utf-8", "no-cache", "console.log('chroma');"},
      {"/play/link-in.js", "text/javascript; charset=utf-8", "no-cache", "console.log('chroma');"},
  };
  for (const auto& c : cases) {
    auto r = Get(c.target);
    EXPECT_EQ(r.status, 200) << c.target;
    EXPECT_EQ(r.Header("Content-Type"), c.type) << c.target;
    EXPECT_EQ(r.Header("Cache-Control"), c.cache) << c.target;
    EXPECT_EQ(r.body, c.body) << c.target;
    EXPECT_FALSE(r.Header("ETag").empty()) << c.target;
    EXPECT_FALSE(r.Header("Last-Modified").empty()) << c.target;
  }
}

TEST_F(PlayPage, EveryAnswerCarriesThePagesSecurityPolicy) {
  // These targets cover a page, a plain file, a 404 and a 301, so the policy must be set on errors
  // and redirects as well as on files served.
  for (const char* target : {"/play/", "/play/chroma.wasm", "/play/missing.js", "/play"}) {
    auto r = Get(target);
    std::string csp = r.Header("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << target << ": " << csp;
    EXPECT_NE(csp.find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos) << target << ": " << csp;
    EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos) << target << ": " << csp;
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << target << ": " << csp;
    EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << target << ": " << csp;
    // The quotes are part of the search. The allowed 'wasm-unsafe-eval' contains unsafe-eval, but
    // with a hyphen before it rather than a quote, so only the broader permission would match
    // here.
    EXPECT_EQ(csp.find("'unsafe-eval'"), std::string::npos) << target << ": " << csp;
    EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff") << target;
  }
  // The API's answers are not the page's.
  auto api = Post("/v1/auth/custom-id", json{{"CustomId", "play-page-1"}, {"CreateAccount", true}});
  EXPECT_EQ(api.status, 200);
  accounts_.insert(api.doc.value("AccountId", ""));
}

TEST_F(PlayPage, TheBarePrefixMovesToTheFolderKeepingTheQuery) {
  auto r = Get("/play");
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.Header("Location"), "/play/");
  // The query holds an address of its own, with colons and slashes, and must come back unchanged,
  // neither encoded again nor cut short.
  r = Get("/play?driver&server=http://127.0.0.1:1");
  EXPECT_EQ(r.status, 301);
  EXPECT_EQ(r.Header("Location"), "/play/?driver&server=http://127.0.0.1:1");
  // Only the prefix itself and what lies under it are the page's.
  r = Get("/playground");
  EXPECT_EQ(r.status, 404);
  // RouteNotFound shows that the request went past the page's handler. A plain "starts with /play"
  // test would catch /playground too, so the match must end at the prefix or at a slash.
  EXPECT_EQ(r.doc.value("error", ""), "RouteNotFound") << r.body;
}

TEST_F(PlayPage, AValidatorThatMatchesGets304AndNoBody) {
  auto first = Get("/play/chroma.wasm");
  ASSERT_EQ(first.status, 200);
  const std::string etag = first.Header("ETag");
  const std::string modified = first.Header("Last-Modified");
  struct Case {
    std::string headers;
    int status;
  };
  // The tag from the first answer already has its quotes, so it goes into the header as it is. A
  // match may stand anywhere in a list, may carry the weak mark W/, or may be the star. A date
  // that can't be parsed is ignored, which gives the full 200 instead of an error.
  const Case cases[] = {
      {"If-None-Match: " + etag + "\r\n", 304},
      {"If-None-Match: \"other\", " + etag + "\r\n", 304},
      {"If-None-Match: W/" + etag + "\r\n", 304},
      {"If-None-Match: *\r\n", 304},
      {"If-None-Match: \"other\"\r\n", 200},
      {"If-Modified-Since: " + modified + "\r\n", 304},
      {"If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT\r\n", 200},
      {"If-Modified-Since: not a date\r\n", 200},
      // The entity tag decides when both are sent.
      {"If-None-Match: \"other\"\r\nIf-Modified-Since: " + modified + "\r\n", 200},
  };
  for (const auto& c : cases) {
    auto r = Get("/play/chroma.wasm", c.headers);
    EXPECT_EQ(r.status, c.status) << c.headers;
    // Checks both directions at once: a 304 must have no body, and a 200 must have one.
    EXPECT_EQ(r.body.empty(), c.status == 304) << c.headers;
    EXPECT_EQ(r.Header("ETag"), etag) << c.headers;
    EXPECT_EQ(r.Header("Cache-Control"), "no-cache") << c.headers;
  }

  // A new build of the file has a new tag, and the old one no longer matches.
  Write(play_ / "chroma.wasm", std::string("\0asm\1\0\0\0 rebuilt", 16));
  // The rewrite grows the file from 8 to 16 bytes. Last-Modified counts whole seconds and may be
  // the same for both writes, so the tag has to change even then.
  auto after = Get("/play/chroma.wasm", "If-None-Match: " + etag + "\r\n");
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body.size(), 16u);
  EXPECT_NE(after.Header("ETag"), etag);
}

TEST_F(PlayPage, HeadHasTheHeaderOfGetAndOtherMethodsAreRefused) {
  auto head = client_->Send("HEAD", "/play/chroma.js", "");
  EXPECT_EQ(head.status, 200);
  // 22 is the length of the script text written in Configure. HEAD must report the size GET would
  // send, although its own body is empty.
  EXPECT_EQ(head.Header("Content-Length"), "22");
  EXPECT_EQ(head.Header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_TRUE(head.body.empty());
  auto post = client_->Send("POST", "/play/chroma.js", "");
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.Header("Allow"), "GET, HEAD");
}

TEST_F(PlayPage, NoRequestReachesAFileOutsideTheFolder) {
  // The encoded forms matter because a check made before decoding would miss them. %252e decodes
  // once to the literal text %2e, and only a second decoding would turn it into a dot. After
  // /play/ is removed, //secret.txt leaves an absolute path, which would replace the folder when
  // joined with fs::path. A zero byte could cut index.html%00.js down to index.html in a C call.
  // Dot names, "." segments and directories get 404 as well, even though they lie inside the
  // folder.
  const char* escapes[] = {
      "/play/../secret.txt",
      "/play/%2e%2e/secret.txt",
      "/play/%2E%2E%2Fsecret.txt",
      "/play/..%2fsecret.txt",
      "/play/assets/../../secret.txt",
      "/play/assets/%2e%2e/%2e%2e/secret.txt",
      "/play/%252e%252e/secret.txt",
      "/play/..%5csecret.txt",
      "/play/%5c..%5csecret.txt",
      "/play//secret.txt",
      "/play/%2fsecret.txt",
      "/play/link-out.txt",
      "/play/linkdir/secret.txt",
      "/play/index.html%00.js",
      "/play/%00",
      "/play/.hidden",
      "/play/%2ehidden",
      "/play/./index.html",
      "/play/assets",
      "/play/nothing.js",
  };
  for (const char* target : escapes) {
    auto r = Get(target);
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.body.find("SECRET"), std::string::npos) << target;
    // Since "hidden" is also part of the requested name, this fails for an error text that repeats
    // the path, not only for one that leaks the content.
    EXPECT_EQ(r.body.find("hidden"), std::string::npos) << target;
  }
}

TEST_F(PlayPage, ACompressedCopyBesideAFileGoesToAClientThatTakesIt) {
  Write(play_ / "chroma.wasm.br", "brotli bytes");
  Write(play_ / "chroma.wasm.gz", "gzip bytes");
  Write(play_ / "chroma.js.gz", "an old gzip copy");
  // The copy of chroma.js is older than the file: a stale copy is never sent.
  fs::last_write_time(play_ / "chroma.js.gz", fs::last_write_time(play_ / "chroma.js") - std::chrono::hours(1));
  Write(dir_ / "outside.gz", "SECRET");
  // The copy leads out of the folder through a link, so the rule for links must hold for
  // compressed copies too. The request for chroma.data then gets the plain file.
  fs::create_symlink(dir_ / "outside.gz", play_ / "chroma.data.gz");
  struct Case {
    std::string target, acceptEncoding, body, encoding;
  };
  const std::string wasm("\0asm\1\0\0\0", 8);
  // With both copies acceptable, br wins although gzip is listed first. A weight of zero, written
  // 0 or 0.0, refuses a coding. chroma.js has no br copy and its gzip copy is stale, so it goes
  // out plain.
  const Case cases[] = {
      {"/play/chroma.wasm", "gzip, deflate, br", "brotli bytes", "br"},
      {"/play/chroma.wasm", "gzip", "gzip bytes", "gzip"},
      {"/play/chroma.wasm", "br;q=0, gzip;q=0.5", "gzip bytes", "gzip"},
      {"/play/chroma.wasm", "br;q=0.0, gzip;q=0", wasm, ""},
      {"/play/chroma.wasm", "identity", wasm, ""},
      {"/play/chroma.wasm", "", wasm, ""},
      {"/play/chroma.js", "gzip, br", "console.log('chroma');", ""},
      {"/play/chroma.data", "gzip", "data", ""},
  };
  std::set<std::string> tags;
  for (const auto& c : cases) {
    // An empty entry leaves the header out altogether, which is a different request from one
    // sending "identity".
    auto r = Get(c.target, c.acceptEncoding.empty() ? "" : "Accept-Encoding: " + c.acceptEncoding + "\r\n");
    EXPECT_EQ(r.status, 200) << c.target << " " << c.acceptEncoding;
    EXPECT_EQ(r.body, c.body) << c.target << " " << c.acceptEncoding;
    EXPECT_EQ(r.Header("Content-Encoding"), c.encoding) << c.target << " " << c.acceptEncoding;
    EXPECT_EQ(r.Header("Content-Type"), ContentTypeOf(c.target)) << c.target;
    // Vary is expected on plain answers too. Without it a shared cache could hand a stored copy to
    // a client that asked for another coding.
    EXPECT_EQ(r.Header("Vary"), "Accept-Encoding") << c.target;
    if (c.target == "/play/chroma.wasm") tags.insert(r.Header("ETag"));
  }
  // Six requests for chroma.wasm yield one br, two gzip and three plain answers, and the set
  // reduces these to three tags.
  EXPECT_EQ(tags.size(), 3u) << "each coding of a file has its own entity tag";
}

class PlayPageMissing : public ServerTest {
 protected:
  void Configure(ServerConfig& c) override {
    // Only the path is set; neither web nor play is created, so the server starts with no folder
    // there.
    play_ = dir_ / "web" / "play";
    c.playFolder = play_.string();
  }
  fs::path play_;
};

TEST_F(PlayPageMissing, SaysHowToBuildItAndServesItOnceBuilt) {
  for (const char* target : {"/play", "/play/", "/play/chroma.js"}) {
    auto r = client_->Send("GET", target, "");
    EXPECT_EQ(r.status, 404) << target;
    EXPECT_EQ(r.Header("Content-Type"), "text/plain; charset=utf-8") << target;
    EXPECT_NE(r.body.find("run ./dev web"), std::string::npos) << target << ": " << r.body;
    EXPECT_EQ(r.body.find(dir_.string()), std::string::npos) << target << ": the folder shows: " << r.body;
  }
  // Built while the server runs: served without a restart.
  Write(play_ / "index.html", "<!doctype html>");
  auto r = client_->Send("GET", "/play/", "");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<!doctype html>");
}

// Refusals, misses and errors say what is wrong in words, never where the
// server's files lie: no answer holds the test's folder (the database and
// the missing page are in it) or the source and build trees.
TEST_F(PlayPageMissing, NoAnswerNamesAFolderOfTheServer) {
  auto p = SignIn("pathless");
  const std::string folders[] = {dir_.string(), CHROMA_SOURCE_DIR, CHROMA_BINARY_DIR};
  std::vector<HttpReply> replies = {
      client_->Send("GET", "/play", ""),
      client_->Send("GET", "/play/index.html", ""),
      client_->Send("HEAD", "/play/chroma.wasm", ""),
      client_->Send("GET", "/play/../backend.db", ""),
      client_->Send("GET", "/no/such/route", ""),
      client_->Send("GET", "/metrics", ""),
      client_->Send("DELETE", "/v1/scripts/run", ""),
      client_->Post("/v1/scripts/run", R"({"FunctionName":"Nothing"})", p.token),
      client_->Post("/v1/scripts/run", R"({"FunctionName":)", p.token),
      client_->Post("/v1/scripts/run", R"({"FunctionName":"Login"})", "not a token"),
      client_->Raw("GET /healthz HTTP/1.1\r\nTransfer-Encoding: gzip\r\nHost: x\r\n\r\n"),
      client_->Raw("NOT HTTP\r\n\r\n"),
  };
  for (const auto& r : replies) {
    EXPECT_GE(r.status, 400) << r.head;
    for (const auto& folder : folders)
      EXPECT_EQ((r.head + r.body).find(folder), std::string::npos) << folder << " in:\n" << r.head << "\n" << r.body;
  }
}

TEST(StaticFiles, CacheControlKeepsOnlyHashedNamesForLong) {
  // A long life needs at least eight hex digits after a dot or hyphen, filling that part of the
  // name. deadbeef.js has nothing before its digits, 3f9a2 is too short, and 3f9a2c1exyz runs on
  // into other letters. HTML stays no-cache even with a hash, because the page must be fetched
  // afresh to name the newest files.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "no-cache"},
      {"index.0123abcd.html", "no-cache"},
      {"chroma.js", "no-cache"},
      {"chroma.wasm", "no-cache"},
      {"deadbeef.js", "no-cache"},
      {"chroma.3f9a2.js", "no-cache"},
      {"chroma.3f9a2c1e.wasm", "public, max-age=31536000, immutable"},
      {"chroma-3f9a2c1e.js", "public, max-age=31536000, immutable"},
      {"chroma.3f9a2c1exyz.js", "no-cache"},
  };
  for (const auto& [name, cache] : cases) EXPECT_EQ(StaticFolder::CacheControlOf(name), cache) << name;
}

TEST(StaticFiles, HttpDatesRoundTrip) {
  EXPECT_EQ(HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  // 1798070400 is 20811 whole days of 86400 seconds, and 20811 divides by seven, so the weekday is
  // Thursday again, as at the epoch.
  EXPECT_EQ(HttpDate(1798070400), "Thu, 24 Dec 2026 00:00:00 GMT");
  EXPECT_EQ(ParseHttpDate("Thu, 24 Dec 2026 00:00:00 GMT"), 1798070400);
  // The older date form with a full weekday name is refused, and so is any text left over after a
  // valid date.
  EXPECT_FALSE(ParseHttpDate("Thursday, 24-Dec-26 00:00:00 GMT"));
  EXPECT_FALSE(ParseHttpDate("Thu, 24 Dec 2026 00:00:00 GMT trailing"));
}

}  // namespace
}  // namespace chroma::server::testing
