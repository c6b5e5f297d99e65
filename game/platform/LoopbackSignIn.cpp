/*
 * Signs a player in through the browser: opens a consent page and waits on a loopback HTTP socket
 * for the browser to return with a code. Create checks the redirect address and splits it into
 * host, port and path; AuthenticateInteractive starts listening, opens the page and hands over to
 * Poll. Poll drives Flow::Step through jobs posted to the Engine, on non-blocking sockets, until
 * Flow::Finish closes them and reports once. LoopbackSignIn owns the Flow; the posted jobs and the
 * browser callback hold weak references, so its destruction ends the wait.
 */
#include "game/platform/LoopbackSignIn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string_view>

#include "game/platform/Engine.h"
#include "game/platform/Log.h"
#include "game/platform/OS.h"

namespace chroma {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxRequest = 8192;
// One connection is served at a time, so a silent one is dropped after this long to let the next
// be accepted.
constexpr std::chrono::seconds kConnectionPatience{5};

std::string Escape(std::string_view text) {
  std::string out;
  // The byte must be unsigned: a negative char would widen to more than two hex digits. "a b/c"
  // becomes "a%20b%2Fc".
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      // Form encoding writes a space as '+', while a literal plus arrives as %2B. "a%2Fb+c" gives
      // "a/b c"; a broken escape such as "%zz" or a trailing "%4" is copied as it stands.
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::map<std::string, std::string> QueryOf(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    // The pair is split before it is unescaped, so an encoded %26 or %3D stays inside its value. A
    // piece without '=' is dropped, and emplace keeps the first of repeated keys.
    if (eq != std::string_view::npos) out.emplace(Unescape(pair.substr(0, eq)), Unescape(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

// Four draws of eight hex digits, zero-padded, make 32 characters. The result is never empty, so a
// request lacking the state cannot match it, and it needs no escaping in the URL.
std::string NewState() {
  std::random_device rd;
  std::string out;
  for (int i = 0; i < 4; ++i) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", rd());
    out += buf;
  }
  return out;
}

// Closes the tab's request with a small page (best effort: a browser that
// went away meanwhile changes nothing).
void Reply(int fd, int status, const char* reason, const std::string& text) {
  const std::string page = "<!doctype html><meta charset=\"utf-8\"><title>Chroma Climb</title><p>" + text + "</p>\n";
  const std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                               "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
  (void)::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
}

}  // namespace

// One authentication: the listening socket, the browser's connection being
// read, and the answer still owed.
struct LoopbackSignIn::Flow {
  int listenFd = -1;
  int clientFd = -1;
  std::string request;
  Clock::time_point deadline, clientDeadline;
  std::string state, path;
  int port = 0;
  std::function<void(bool, const std::string& code)> done;
  bool finished = false;

  ~Flow() { CloseAll(); }
  void CloseClient() {
    if (clientFd >= 0) ::close(clientFd);
    clientFd = -1;
    request.clear();
  }
  void CloseAll() {
    CloseClient();
    if (listenFd >= 0) ::close(listenFd);
    listenFd = -1;
  }
  void Finish(bool ok, const std::string& code = {}) {
    if (finished) return;
    // Set before the callback runs, and with the port already released, so the callback may start
    // another sign-in. Later calls return at once, which keeps the answer to one.
    finished = true;
    CloseAll();
    if (auto d = std::move(done)) d(ok, code);
  }

  // What the browser asked for, once its request line and headers are in;
  // true when the flow is over.
  bool Handle() {
    const size_t lineEnd = request.find("\r\n");
    const std::string_view line = std::string_view(request).substr(0, lineEnd);
    const size_t sp1 = line.find(' ');
    // Without a first space this is npos too, so one check below covers both. "GET
    // /cb?code=4&state=ab HTTP/1.1" yields the target "/cb?code=4&state=ab".
    const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || line.substr(0, sp1) != "GET") {
      Reply(clientFd, 400, "Bad Request", "This address only takes the browser back to the game.");
      return false;
    }
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const size_t q = target.find('?');
    // A browser may ask for other things, such as an icon. Those get a 404 and lose their
    // connection only; the listener goes on waiting.
    if (target.substr(0, q) != path) {
      Reply(clientFd, 404, "Not Found", "Nothing here.");
      return false;
    }
    // Holds unescaped copies, so the code outlives the request buffer that Finish clears. Looking
    // up a missing key gives an empty string.
    auto query = QueryOf(q == std::string_view::npos ? std::string_view() : target.substr(q + 1));
    if (query["state"] != state) {
      Debug::LogWarning("sign-in: a request to the redirect address without this sign-in's state was turned away");
      Reply(clientFd, 400, "Bad Request", "This sign-in was not started by the game.");
      return false;
    }
    if (!query["code"].empty()) {
      // The page has to go out before Finish, which closes the connection.
      Reply(clientFd, 200, "OK", "You are signed in. You can close this tab and go back to Chroma Climb.");
      Finish(true, query["code"]);
      return true;
    }
    Debug::LogWarning("sign-in: the browser came back without a code (" +
                      (query["error"].empty() ? std::string("no error named") : query["error"]) + ")");
    Reply(clientFd, 200, "OK", "The sign-in did not complete. You can close this tab and go back to Chroma Climb.");
    Finish(false);
    return true;
  }

  // One look at the sockets, never blocking.
  void Step() {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      Debug::LogWarning("sign-in: the browser did not come back in time");
      Finish(false);
      return;
    }
    if (clientFd < 0) {
      clientFd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (clientFd < 0) return;
      clientDeadline = now + kConnectionPatience;
    }
    char buf[2048];
    bool closed = false;
    // Reads until the socket has no more for now. The limit is tested before each read, so the
    // buffer can exceed it by up to one 2048-byte chunk, and is then refused below.
    while (request.size() <= kMaxRequest) {
      const ssize_t n = ::recv(clientFd, buf, sizeof buf, 0);
      if (n > 0) {
        request.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      closed = true;  // by the other end, or an error
      break;
    }
    if (request.size() > kMaxRequest) {
      Reply(clientFd, 431, "Request Header Fields Too Large", "Too long.");
      CloseClient();
      return;
    }
    // A browser keeps its connection open: the request is whole once its
    // headers end.
    if (request.find("\r\n\r\n") != std::string::npos) {
      // A request that did not settle the sign-in costs only its connection; after true, Finish
      // has already closed everything.
      if (!Handle()) CloseClient();
      return;
    }
    // Tested after the headers, so a request that arrived whole is answered even when the other
    // end has finished sending.
    if (closed || now >= clientDeadline) CloseClient();
  }
};

namespace {
// Each job runs one Step and posts the next, until the flow is finished or gone. The locked
// pointer keeps the flow alive through Step, even if its callback replaces the owner's flow.
void Poll(std::weak_ptr<LoopbackSignIn::Flow> weak) {
  Engine::Get().Post([weak] {
    auto flow = weak.lock();
    if (!flow || flow->finished) return;
    flow->Step();
    if (!flow->finished) Poll(weak);
  });
}
}  // namespace

std::unique_ptr<LoopbackSignIn> LoopbackSignIn::Create(LoopbackSignInOptions options, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  if (options.clientId.empty()) return fail("no OAuth client id");
  const std::string& uri = options.redirectUri;
  const std::string_view scheme = "http://";
  if (uri.rfind(scheme, 0) != 0) return fail("the redirect address " + uri + " is not an http:// loopback address");
  const std::string rest = uri.substr(scheme.size());
  const size_t colon = rest.find(':');
  const size_t slash = rest.find('/');
  if (colon == std::string::npos || (slash != std::string::npos && slash < colon))
    return fail("the redirect address " + uri + " names no port");
  const std::string host = rest.substr(0, colon);
  if (host != "127.0.0.1" && host != "localhost")
    return fail("the redirect address " + uri + " is not on this machine (127.0.0.1 or localhost)");
  const std::string portText = rest.substr(colon + 1, slash == std::string::npos ? std::string::npos : slash - colon - 1);
  if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(portText) > 65535)
    return fail("the redirect address " + uri + " has no valid port");
  std::unique_ptr<LoopbackSignIn> self(new LoopbackSignIn(std::move(options)));
  self->host_ = host;
  self->port_ = std::stoi(portText);
  self->path_ = slash == std::string::npos ? "/" : rest.substr(slash);
  if (self->path_.find('?') != std::string::npos || self->path_.find('#') != std::string::npos)
    return fail("the redirect address " + uri + " carries a query");
  return self;
}

LoopbackSignIn::LoopbackSignIn(LoopbackSignInOptions options) : options_(std::move(options)) {}

LoopbackSignIn::~LoopbackSignIn() {
  if (flow_) {
    // Dropped first because the callback captures this object; the sockets close and the waiting
    // caller gets no answer.
    flow_->done = nullptr;
    flow_->Finish(false);
  }
}

void LoopbackSignIn::Configure(const std::string& scope, bool) {
  if (!scope.empty()) scope_ = scope;
}

int LoopbackSignIn::listeningPort() const { return flow_ && !flow_->finished ? flow_->port : 0; }

std::string LoopbackSignIn::GetServerAuthCode() { return code_; }

// There is no silent sign-in here: the answer is false, and it comes through a posted job rather
// than inside the call.
void LoopbackSignIn::Authenticate(std::function<void(bool)> done) {
  Engine::Get().Post([done = std::move(done)] {
    if (done) done(false);
  });
}

void LoopbackSignIn::AuthenticateInteractive(std::function<void(bool)> done) {
  auto answerNow = [done](bool ok) {
    Engine::Get().Post([done, ok] {
      if (done) done(ok);
    });
  };
  if (flow_ && !flow_->finished) {
    Debug::LogWarning("sign-in: one is already waiting for the browser");
    answerNow(false);
    return;
  }
  code_.clear();
  auto flow = std::make_shared<Flow>();
  flow->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Lets the same port be bound again while connections of an earlier sign-in linger in TIME_WAIT.
  const int yes = 1;
  ::setsockopt(flow->listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  socklen_t size = sizeof address;
  if (flow->listenFd < 0 || ::bind(flow->listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(flow->listenFd, 4) != 0 ||
      ::getsockname(flow->listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    Debug::LogWarning("sign-in: cannot listen on 127.0.0.1:" + std::to_string(port_) + " (" + std::strerror(errno) +
                      ")");
    answerNow(false);
    return;
  }
  // Read back from the socket, since a configured port 0 makes the system choose one. The redirect
  // address below must carry the real number.
  flow->port = ntohs(address.sin_port);
  flow->path = path_;
  flow->state = NewState();
  flow->deadline = Clock::now() + options_.wait;
  flow->done = [this, done](bool ok, const std::string& code) {
    // Stored before the caller is told, so its callback can already fetch the code. A failed flow
    // passes an empty one.
    code_ = code;
    if (done) done(ok);
  };
  flow_ = flow;

  const std::string redirect = "http://" + host_ + ":" + std::to_string(flow->port) + path_;
  const std::string& base = options_.authorizationUrl;
  // The base address may already have a query: "?" starts one, "&" extends it.
  const std::string url = base + (base.find('?') == std::string::npos ? "?" : "&") +
                          "response_type=code&client_id=" + Escape(options_.clientId) +
                          "&redirect_uri=" + Escape(redirect) + "&scope=" + Escape(scope_) + "&state=" + flow->state;
  std::weak_ptr<Flow> weak = flow;
  // The listener is already up, so a quick return from the browser finds it. A page that fails to
  // open ends the flow without waiting for the deadline.
  OS::Get().OpenURL(url, [weak](bool opened) {
    auto live = weak.lock();
    if (!opened && live) {
      Debug::LogWarning("sign-in: the consent page could not be opened");
      live->Finish(false);
    }
  });
  Poll(weak);
}

}  // namespace chroma
