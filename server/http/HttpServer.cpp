#include <utility>  // before Boost: Asio's coroutines need std::exchange under GCC 12

// GCC 12 misreads Asio's recycling allocator for coroutine frames.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "server/http/HttpServer.h"

#include <boost/asio.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <spdlog/spdlog.h>

#include <array>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include <sys/resource.h>

#include "protocol/Contract.h"
#include "server/api/ErrorResponse.h"
#include "server/core/Metrics.h"

namespace chroma::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

using Request = http::request<http::string_body>;

namespace {

ApiResponse TooLarge() { return ErrorResponse({ErrorCode::BodyTooLarge, "the request body is too large"}); }
ApiResponse Unreadable() { return ErrorResponse({ErrorCode::InvalidJson, "the request could not be read"}); }

// Reading a header: every error of the HTTP parser (a malformed line, an
// oversized header, a bad, negative or repeated Content-Length, a bad
// Transfer-Encoding) is answered before the connection closes; a time-out
// or a connection the client closed or reset gets no answer.
std::optional<ApiResponse> HeaderRefusal(const beast::error_code& ec) {
  if (ec == http::error::body_limit) return TooLarge();
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return std::nullopt;
  if (&ec.category() == &http::make_error_code(http::error::bad_target).category()) return Unreadable();
  return std::nullopt;
}

// Reading a body: only a time-out or a connection the client ended gets no answer.
std::optional<ApiResponse> BodyRefusal(const beast::error_code& ec) {
  if (ec == http::error::body_limit) return TooLarge();
  if (ec == beast::error::timeout || ec == asio::error::eof || ec == http::error::end_of_stream ||
      ec == http::error::partial_message)
    return std::nullopt;
  return Unreadable();
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view TrimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The transfer codings of every Transfer-Encoding line, in order (empty
// list elements are skipped, as RFC 9110, 5.6.1 asks).
std::vector<std::string_view> TransferCodings(const Request& header) {
  std::vector<std::string_view> codings;
  auto range = header.equal_range(http::field::transfer_encoding);
  for (auto it = range.first; it != range.second; ++it) {
    std::string_view value(it->value().data(), it->value().size());
    size_t from = 0;
    for (;;) {
      size_t comma = value.find(',', from);
      auto element = TrimOws(value.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
      if (!element.empty()) codings.push_back(element);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  }
  return codings;
}

// uri-host [ ":" port ] (RFC 3986, 3.2): a registered name, an IPv4 address
// or an IP literal in brackets; an empty value is allowed.
bool ValidAuthority(std::string_view host) {
  size_t end = host.size();
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    for (char c : host.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.' && c != 'v' && c != 'V') return false;
    end = close + 1;
  } else {
    size_t colon = host.find(':');
    end = colon == std::string_view::npos ? host.size() : colon;
    for (char c : host.substr(0, end)) {
      bool unreserved = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
      bool subDelim = std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
      if (!unreserved && !subDelim && c != '%') return false;
    }
  }
  if (end == host.size()) return true;
  if (host[end] != ':') return false;
  for (char c : host.substr(end + 1))
    if (c < '0' || c > '9') return false;
  return true;
}

// Why the request's framing or Host cannot be trusted (RFC 9112, 6.1 and
// 6.3; 3.2), or nothing. A body whose length a proxy in front of us might
// read differently from us would let its bytes run as a request of their
// own, so any doubt refuses the request and closes the connection.
std::optional<std::string> FramingProblem(const Request& header) {
  if (header.count(http::field::transfer_encoding) > 0) {
    if (header.version() < 11) return "an HTTP/1.0 request may not carry Transfer-Encoding";
    if (header.count(http::field::content_length) > 0)
      return "a request may carry Transfer-Encoding or Content-Length, not both";
    auto codings = TransferCodings(header);
    if (codings.size() != 1 || !SameLetters(codings.front(), "chunked"))
      return "Transfer-Encoding must be chunked, alone";
  }
  size_t hosts = header.count(http::field::host);
  if (hosts > 1) return "a request must carry one Host header, not more";
  if (hosts == 0 && header.version() >= 11) return "an HTTP/1.1 request must carry a Host header";
  if (hosts == 1) {
    auto host = header[http::field::host];
    if (!ValidAuthority(std::string_view(host.data(), host.size()))) return "the Host header is not a host name";
  }
  return std::nullopt;
}

// The request target as the router takes it (a path and its query) and
// the host it names. An absolute-form target ("http://host/path", RFC
// 9112, 3.2.2) names the host itself, in place of the Host header; "*" is
// kept as it is; anything else is no target.
struct Target {
  std::string path;
  std::optional<std::string> host;
};
std::optional<Target> ReadTarget(std::string_view target) {
  if (target.empty()) return std::nullopt;
  if (target.front() == '/' || target == "*") return Target{std::string(target), std::nullopt};
  size_t sep = target.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  auto scheme = target.substr(0, sep);
  if (!SameLetters(scheme, "http") && !SameLetters(scheme, "https")) return std::nullopt;
  auto rest = target.substr(sep + 3);
  size_t pathAt = rest.find_first_of("/?#");
  auto authority = rest.substr(0, pathAt);
  // User information in an http URI is refused (RFC 9110, 4.2.4).
  if (authority.empty() || authority.find('@') != std::string_view::npos || !ValidAuthority(authority))
    return std::nullopt;
  std::string path = pathAt == std::string_view::npos ? "/" : std::string(rest.substr(pathAt));
  if (path.front() != '/') path.insert(0, "/");
  return Target{std::move(path), std::string(authority)};
}

// A header the request is refused for, before its body is read: the
// parser takes a repeated Content-Length of one value as one, which a proxy
// in front of us may read differently; then the framing, the Host and the
// target. (Kept out of the coroutines: GCC 12 mishandles temporaries in
// their conditions.)
std::optional<ApiResponse> RefusalOfHeader(const Request& header) {
  if (header.count(http::field::content_length) > 1 ||
      header[http::field::content_length].find(',') != beast::string_view::npos)
    return Unreadable();
  if (auto problem = FramingProblem(header)) return ErrorResponse({ErrorCode::InvalidJson, *problem});
  if (!ReadTarget(std::string_view(header.target().data(), header.target().size())))
    return ErrorResponse({ErrorCode::InvalidJson, "the request target is not a path"});
  return std::nullopt;
}

ApiRequest ToApiRequest(Request& req, const std::string& peer) {
  ApiRequest api;
  api.method = std::string(req.method_string());
  auto target = ReadTarget(std::string_view(req.target().data(), req.target().size()));
  api.target = target ? target->path : std::string(req.target());
  api.authorization = std::string(req[http::field::authorization]);
  api.requestId = std::string(req[beast::string_view(protocol::kRequestIdHeader.data(), protocol::kRequestIdHeader.size())]);
  api.cookie = std::string(req[http::field::cookie]);
  api.csrfToken = std::string(req["X-CSRF-Token"]);
  api.origin = std::string(req[http::field::origin]);
  api.host = target && target->host ? *target->host : std::string(req[http::field::host]);
  api.peer = peer;
  api.ifNoneMatch = std::string(req[http::field::if_none_match]);
  api.ifModifiedSince = std::string(req[http::field::if_modified_since]);
  api.acceptEncoding = std::string(req[http::field::accept_encoding]);
  api.body = std::move(req.body());
  return api;
}

using Clock = std::chrono::steady_clock;

std::string PeerOf(beast::tcp_stream& stream) {
  beast::error_code ec;
  auto endpoint = stream.socket().remote_endpoint(ec);
  return ec ? std::string() : endpoint.address().to_string();
}


// Threads that run handlers which may block (on a store, on an outside
// service). A job is handed to a thread that is awake when there is one: a
// sleeping thread is woken only while fewer are awake than `eager` (the
// I/O threads, one a core by default) or the queue is long for those awake, so on
// a busy core a few threads run the queue back to back instead of each job
// waking a thread of its own (every wake-up is a switch of the core). A
// job that blocks must not hold up the queue: when the queue has not moved
// for a tick (a millisecond), another thread is woken, however many are
// awake.
class WorkPool {
 public:
  struct Job {
    virtual ~Job() = default;
    virtual void Run() = 0;
  };

  void Start(int threads, int eager) {
    eager_ = std::max(1, eager);
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
    watch_ = std::thread([this] { Watch(); });
  }
  ~WorkPool() { Join(); }

  void Post(std::unique_ptr<Job> job) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(job));
      if (sleeping_ > woken_) {
        int awake = static_cast<int>(threads_.size()) - (sleeping_ - woken_);
        if (awake < eager_ || static_cast<int>(queue_.size()) > kQueuePerThread * std::max(1, awake)) {
          ++woken_;
          wake = true;
        }
      }
    }
    if (wake) ready_.notify_one();
  }

  // Runs the queued jobs, then ends the threads.
  void Join() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && threads_.empty()) return;
      stopping_ = true;
    }
    ready_.notify_all();
    tick_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    if (watch_.joinable()) watch_.join();
    threads_.clear();
  }

 private:
  static constexpr int kQueuePerThread = 4;

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (queue_.empty() && !stopping_) {
        ++sleeping_;
        ready_.wait(lock);
        --sleeping_;
        if (woken_ > 0) --woken_;
      }
      if (queue_.empty()) return;
      auto job = std::move(queue_.front());
      queue_.pop_front();
      ++taken_;
      lock.unlock();
      job->Run();
      job.reset();
      lock.lock();
    }
  }

  void Watch() {
    std::unique_lock lock(mutex_);
    uint64_t seen = taken_;
    while (!stopping_) {
      tick_.wait_for(lock, std::chrono::milliseconds(1));
      if (!queue_.empty() && taken_ == seen && sleeping_ > woken_) {
        ++woken_;
        ready_.notify_one();
      }
      seen = taken_;
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable tick_;
  std::deque<std::unique_ptr<Job>> queue_;
  std::vector<std::thread> threads_;
  std::thread watch_;
  int eager_ = 1;
  int sleeping_ = 0;
  int woken_ = 0;  // told to wake, not yet awake
  uint64_t taken_ = 0;
  bool stopping_ = false;
};

// Runs fn() on the pool; the awaiting coroutine resumes on its own
// executor with the result.
template <class T, class Fn>
awaitable<T> RunOn(WorkPool& pool, Fn fn) {
  return asio::async_initiate<decltype(use_awaitable), void(T)>(
      [&pool](auto handler, Fn fn) {
        using Handler = decltype(handler);
        struct Task final : WorkPool::Job {
          Task(Handler h, Fn f) : handler(std::move(h)), fn(std::move(f)), work(asio::get_associated_executor(handler)) {}
          void Run() override {
            T result = fn();
            auto executor = asio::get_associated_executor(handler);
            asio::post(executor, [h = std::move(handler), r = std::move(result)]() mutable { std::move(h)(std::move(r)); });
          }
          Handler handler;
          Fn fn;
          asio::executor_work_guard<asio::associated_executor_t<Handler>> work;
        };
        pool.Post(std::make_unique<Task>(std::move(handler), std::move(fn)));
      },
      use_awaitable, std::move(fn));
}

}  // namespace

struct HttpServer::Impl {
  Options options;
  Handler handler;
  // One event loop per I/O thread: a connection lives on one of them, from
  // its accept to its close, so its reads, the handlers that run where they
  // are read and its writes never cross threads or take a strand. The
  // acceptor is on the first; it deals the connections out in turn.
  std::vector<std::unique_ptr<asio::io_context>> loops;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  size_t nextLoop = 0;
  std::optional<tcp::acceptor> acceptor;
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  uint16_t boundPort = 0;

  // Live connections; idle ones are closed on stop.
  struct Conn {
    beast::tcp_stream* stream;
    asio::any_io_executor executor;
    // Set and cleared on the connection's own thread, read by Stop() from
    // another.
    std::atomic<bool> busy{false};
  };
  std::mutex connMutex;
  std::condition_variable connDone;
  std::set<Conn*> conns;

  // Connections admitted, in all and per client address.
  std::mutex admitMutex;
  size_t connectionLimit = 0;
  size_t admitted = 0;
  std::unordered_map<std::string, size_t> perAddress;
  static constexpr int kMaxRefusing = 64;
  std::atomic<int> refusing{0};

  // One request read from a connection, or none: then the connection closes,
  // after the refusal when there is one.
  struct Incoming {
    std::optional<Request> request;
    std::optional<ApiResponse> refusal;
    unsigned version = 11;
  };

  Impl(Options o, Handler h) : options(std::move(o)), handler(std::move(h)) {}
  struct Piped;

  // A pool of handler threads with a bound on the requests it holds
  // (running or waiting); past it a request is refused at once.
  struct Pool {
    std::optional<WorkPool> threads;
    std::atomic<int> held{0};
    int limit = 0;
  };
  // Requests picked by options.offload run on `exchange`, the rest on `workers`.
  Pool exchange;
  Pool workers;

  awaitable<void> Accept() {
    asio::steady_timer pause(*loops.front());
    std::chrono::milliseconds backoff{0};
    Clock::time_point lastReport{};
    uint64_t unreported = 0;
    for (;;) {
      beast::error_code ec;
      asio::io_context& loop = *loops[nextLoop++ % loops.size()];
      auto socket = co_await acceptor->async_accept(loop.get_executor(), asio::redirect_error(use_awaitable, ec));
      if (ec) {
        if (stopping || ec == asio::error::operation_aborted) co_return;
        // Out of descriptors, most likely: the waiting connection stays in
        // the backlog and a new try fails the same way until a descriptor
        // is free. Wait before it, a little longer each time up to a
        // second, so the loop does not spin; the open connections are
        // served meanwhile on their own strands.
        auto now = Clock::now();
        if (now - lastReport >= std::chrono::seconds(1)) {
          spdlog::warn("accept failed: {} ({} more failures since the last report); waiting before the next try",
                       ec.message(), unreported);
          lastReport = now;
          unreported = 0;
        } else {
          ++unreported;
        }
        backoff = std::min<std::chrono::milliseconds>(std::max(backoff * 2, std::chrono::milliseconds(10)),
                                                      std::chrono::seconds(1));
        pause.expires_after(backoff);
        co_await pause.async_wait(asio::redirect_error(use_awaitable, ec));
        continue;
      }
      backoff = std::chrono::milliseconds(0);
      socket.set_option(tcp::no_delay(true), ec);
      // Each connection runs on its own loop's one thread, so Stop() can reach its socket safely.
      beast::tcp_stream stream(std::move(socket));
      auto executor = stream.get_executor();
      std::string peer = PeerOf(stream);
      const char* refused = Admit(peer);
      if (refused) {
        asio::co_spawn(executor, Refuse(std::move(stream), refused), asio::detached);
        continue;
      }
      asio::co_spawn(executor, ServeConnection(std::move(stream), std::move(peer)), asio::detached);
    }
  }

  // Counts a new connection in, or says why it is refused ("total",
  // "address").
  const char* Admit(const std::string& peer) {
    std::lock_guard lock(admitMutex);
    const char* refused = nullptr;
    if (admitted >= connectionLimit) {
      refused = "total";
    } else if (options.maxConnectionsPerAddress > 0 && perAddress[peer] >= options.maxConnectionsPerAddress) {
      refused = "address";
    }
    if (refused) {
      if (perAddress[peer] == 0) perAddress.erase(peer);
      if (options.metrics) options.metrics->CountRefusedConnection(refused);
      return refused;
    }
    ++admitted;
    ++perAddress[peer];
    if (options.metrics) options.metrics->ConnectionsOpen(1);
    return nullptr;
  }
  void Leave(const std::string& peer) {
    std::lock_guard lock(admitMutex);
    --admitted;
    if (--perAddress[peer] == 0) perAddress.erase(peer);
    if (options.metrics) options.metrics->ConnectionsOpen(-1);
  }

  // A connection past a cap gets its 503 at once, without its request being
  // read, and is closed. While many are refused at once, the rest are
  // closed with no answer, so refusing costs no more descriptors.
  awaitable<void> Refuse(beast::tcp_stream stream, const char* why) {
    if (refusing.fetch_add(1) >= kMaxRefusing) {
      --refusing;
      co_return;
    }
    Error busy = ServerBusyError();
    busy.message = std::string_view(why) == "total"
                       ? "the server holds as many connections as it may; try again shortly"
                       : "too many connections from this address; close one or try again shortly";
    co_await Write(stream, 11, ErrorResponse(busy), false, false);
    co_await Linger(stream);
    --refusing;
  }

  // Requests one after another on a keep-alive connection, until the client
  // or the server ends it.
  awaitable<void> ServeConnection(beast::tcp_stream stream, std::string peer) {
    Conn conn{&stream, stream.get_executor()};
    Register(conn);
    beast::flat_buffer buffer;
    bool first = true;
    while (!stopping) {
      Incoming in = co_await ReadRequest(stream, buffer, conn, first);
      first = false;
      if (!in.request) {
        if (in.refusal) {
          co_await Write(stream, in.version, std::move(*in.refusal), false, false);
          co_await Linger(stream);
        }
        break;
      }
      bool head = in.request->method() == http::verb::head;
      bool keepAlive = in.request->keep_alive();
      unsigned version = in.request->version();
      ApiRequest api = ToApiRequest(*in.request, peer);
      ApiResponse out;
      if (options.atOnce && options.atOnce(api)) {
        out = Handle(api);
      } else if (options.offload && options.offload(api)) {
        out = co_await HandleOn(exchange, std::move(api), false);
      } else {
        out = co_await HandleOn(workers, std::move(api), true);
      }
      keepAlive = keepAlive && !stopping;
      const bool refused = out.status == 429;
      if (out.stream && !head) {
        keepAlive = co_await WriteStreamed(stream, version, std::move(out), keepAlive) && keepAlive;
      } else {
        co_await Write(stream, version, std::move(out), keepAlive, head);
      }
      SetBusy(conn, false);
      if (!keepAlive) break;
      if (refused && options.refusalPause.count() > 0) co_await Pause(stream, options.refusalPause);
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    Unregister(conn);
    Leave(peer);
  }

  // In slices, so that a stop does not wait for it.
  awaitable<void> Pause(beast::tcp_stream& stream, std::chrono::milliseconds pause) {
    asio::steady_timer timer(stream.get_executor());
    const auto end = Clock::now() + pause;
    while (!stopping && Clock::now() < end) {
      timer.expires_after(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(100)));
      beast::error_code ec;
      co_await timer.async_wait(asio::redirect_error(use_awaitable, ec));
    }
  }

  // After a refusal the connection closes. What the client sent after the
  // refused header is read and dropped for a moment first: closing a socket
  // with unread bytes resets it, and the reset may reach the client before
  // the refusal does.
  awaitable<void> Linger(beast::tcp_stream& stream) {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream.expires_after(std::chrono::milliseconds(500));
    char sink[4096];
    for (size_t total = 0; !ec && total < 64 * 1024;) {
      total += co_await stream.async_read_some(asio::buffer(sink), asio::redirect_error(use_awaitable, ec));
    }
  }

  // The first byte of a request within the idle time-out (the header
  // time-out on a new connection, which must not sit idle), the rest of the
  // header within the header time-out, then the body within the read
  // time-out: a header trickled in byte by byte is given up after the
  // header time-out whatever came before it. The connection counts as busy
  // from the first byte of a request on.
  awaitable<Incoming> ReadRequest(beast::tcp_stream& stream, beast::flat_buffer& buffer, Conn& conn, bool first) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(options.bodyLimit);
    parser.header_limit(16 * 1024);
    beast::error_code ec;
    if (buffer.size() == 0) {
      stream.expires_after(first ? options.headerTimeout : options.idleTimeout);
      size_t n = co_await stream.async_read_some(buffer.prepare(4096), asio::redirect_error(use_awaitable, ec));
      if (ec) co_return Incoming{};
      buffer.commit(n);
    }
    SetBusy(conn, true);
    stream.expires_after(options.headerTimeout);
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return Incoming{std::nullopt, HeaderRefusal(ec)};
    auto& header = parser.get();
    std::optional<ApiResponse> refused = RefusalOfHeader(header);
    if (refused) co_return Incoming{std::nullopt, std::move(refused), header.version()};
    // "100 Continue" goes to an HTTP/1.1 client with a body still to send.
    // An HTTP/1.0 client's expectation is ignored (RFC 9110, 10.1.1): it
    // knows no interim replies and would read this one as the answer.
    if (header.version() >= 11 && !parser.is_done() && beast::iequals(header[http::field::expect], "100-continue")) {
      http::response<http::empty_body> cont{http::status::continue_, header.version()};
      beast::error_code cec;
      co_await http::async_write(stream, cont, asio::redirect_error(use_awaitable, cec));
    }
    stream.expires_after(options.readTimeout);
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return Incoming{std::nullopt, BodyRefusal(ec), header.version()};
    co_return Incoming{parser.release(), std::nullopt};
  }

  // The request on a pool's thread; the connection's coroutine resumes on
  // its own strand when it is answered. `counted`: the pool's load is kept
  // in the metrics.
  awaitable<ApiResponse> HandleOn(Pool& pool, ApiRequest api, bool counted) {
    if (pool.held.fetch_add(1) >= pool.limit) {
      --pool.held;
      co_return ErrorResponse({ErrorCode::ServerBusy, &pool == &exchange
                                                          ? "too many sign-ins are waiting for Google; try again shortly"
                                                          : "the server is busy; try again shortly"});
    }
    Metrics* load = counted ? options.metrics : nullptr;
    if (load) load->WorkerQueued(1);
    struct Release {
      std::atomic<int>& n;
      ~Release() { --n; }
    } release{pool.held};
    co_return co_await HandleThere(pool, std::move(api), load);
  }
  // (Not coroutines: GCC 12 mishandles a lambda made inside a coroutine's
  // co_await expression.)
  awaitable<ApiResponse> HandleThere(Pool& pool, ApiRequest api, Metrics* load) {
    return RunOn<ApiResponse>(*pool.threads, [this, api = std::move(api), load] { return HandleHere(api, load); });
  }
  awaitable<bool> StreamThere(std::shared_ptr<Piped> piped, BodyStream body) {
    return RunOn<bool>(*workers.threads, [this, piped = std::move(piped), body = std::move(body)]() mutable {
      return RunStream(piped, std::move(body));
    });
  }
  ApiResponse HandleHere(const ApiRequest& api, Metrics* load) {
    if (!load) return Handle(api);
    load->WorkerQueued(-1);
    load->WorkerBusy(1);
    struct Idle {
      Metrics* m;
      ~Idle() { m->WorkerBusy(-1); }
    } idle{load};
    return Handle(api);
  }

  // The handler's answer; an exception from it is an Internal error.
  ApiResponse Handle(const ApiRequest& api) {
    auto start = std::chrono::steady_clock::now();
    ApiResponse out;
    try {
      out = handler(api);
    } catch (const std::exception& e) {
      spdlog::error("handler failed: {}", e.what());
      out = ErrorResponse({ErrorCode::Internal, "internal error"});
    }
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    if (out.status >= 500) {
      spdlog::warn("{} {} -> {} ({} us)", api.method, api.target, out.status, us.count());
    } else {
      spdlog::debug("{} {} -> {} ({} us)", api.method, api.target, out.status, us.count());
    }
    return out;
  }

  // A reply whose body its stream writes (ApiResponse::stream): the stream
  // runs on a worker, and each piece it writes is handed to this
  // connection's strand and written there (HTTP/1.1: as a chunk; HTTP/1.0:
  // as it is, the body ending when the connection closes), the worker
  // waiting for it, so the body never sits in memory whole. True when the
  // body went out whole and the connection may go on.
  awaitable<bool> WriteStreamed(beast::tcp_stream& stream, unsigned version, ApiResponse out, bool keepAlive) {
    auto piped = std::make_shared<Piped>(stream, version, keepAlive && version >= 11, options.readTimeout,
                                         options.streamTimeout);
    http::response<http::empty_body> res{static_cast<http::status>(out.status), version};
    SetHeader(res, out, piped->keepAlive);
    if (version >= 11) res.chunked(true);
    std::ostringstream header;
    header << res.base();
    piped->header = header.str();
    bool whole = co_await StreamThere(piped, std::move(out.stream));
    if (!whole && !piped->started) {
      co_await Write(stream, version, std::move(piped->instead), piped->keepAlive, false);
      co_return piped->keepAlive;
    }
    co_return whole && piped->keepAlive;
  }

  // What a stream's worker and the connection share.
  struct Piped {
    Piped(beast::tcp_stream& s, unsigned v, bool k, std::chrono::milliseconds w, std::chrono::milliseconds total)
        : stream(s), version(v), keepAlive(k), writeTimeout(w), deadline(Clock::now() + total) {}
    beast::tcp_stream& stream;
    unsigned version;
    bool keepAlive;
    std::chrono::milliseconds writeTimeout;
    Clock::time_point deadline;
    std::string header;
    bool started = false;  // the header went out
    ApiResponse instead;
  };

  // On a worker: the stream, then the last chunk.
  bool RunStream(const std::shared_ptr<Piped>& piped, BodyStream body) {
    Metrics* load = options.metrics;
    if (load) load->WorkerBusy(1);
    bool whole = false;
    try {
      whole = body([this, piped](std::string_view piece) { return Send(*piped, piece, false); }, piped->instead);
      if (whole) whole = Send(*piped, {}, true);
    } catch (const std::exception& e) {
      spdlog::error("a streamed reply failed: {}", e.what());
      if (!piped->started) piped->instead = ErrorResponse({ErrorCode::Internal, "internal error"});
      whole = false;
    }
    if (load) load->WorkerBusy(-1);
    return whole;
  }

  // Writes one piece (the header first, with the first piece) on the
  // connection's strand and waits for it, at most the write time-out; false
  // when the client is gone, too slow, or the whole reply took too long.
  bool Send(Piped& piped, std::string_view piece, bool last) {
    if (Clock::now() > piped.deadline) return false;
    if (piece.empty() && !last) return true;
    auto bytes = std::make_shared<std::string>();
    if (!piped.started) *bytes = piped.header;
    piped.started = true;
    if (piped.version >= 11) {
      char size[24];
      std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
      if (!piece.empty()) {
        *bytes += size;
        bytes->append(piece);
        *bytes += "\r\n";
      }
      if (last) *bytes += "0\r\n\r\n";
    } else {
      bytes->append(piece);
    }
    if (bytes->empty()) return true;
    auto done = std::make_shared<std::promise<bool>>();
    auto written = done->get_future();
    beast::tcp_stream* stream = &piped.stream;
    auto timeout = piped.writeTimeout;
    asio::post(stream->get_executor(), [stream, bytes, done, timeout] {
      stream->expires_after(timeout);
      asio::async_write(*stream, asio::buffer(*bytes),
                        [bytes, done](const beast::error_code& ec, size_t) { done->set_value(!ec); });
    });
    // The write's own time-out ends it; a little more covers a server
    // that stops meanwhile and never runs its handler.
    if (written.wait_for(timeout + std::chrono::seconds(1)) != std::future_status::ready) return false;
    return written.get();
  }

  // A reply to HEAD has the header of the reply to GET, Content-Length
  // included, and no body: a body would be read as the start of the next
  // reply on a keep-alive connection.
  // (One message per coroutine: GCC 12 destroys a local of a branch that
  // holds a co_await twice.)
  awaitable<void> Write(beast::tcp_stream& stream, unsigned version, ApiResponse out, bool keepAlive, bool head) {
    stream.expires_after(options.readTimeout);
    if (head) {
      co_await WriteHeader(stream, version, out, keepAlive);
    } else {
      co_await WriteWhole(stream, version, std::move(out), keepAlive);
    }
  }
  awaitable<void> WriteHeader(beast::tcp_stream& stream, unsigned version, const ApiResponse& out, bool keepAlive) {
    http::response<http::empty_body> res{static_cast<http::status>(out.status), version};
    SetHeader(res, out, keepAlive);
    res.content_length(out.body.size());
    beast::error_code ec;
    co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
  }
  // The header is written out by hand, the fields as Beast would write
  // them, and goes out with the body in one gathered write: no message
  // object and its fields on the heap for every reply.
  awaitable<void> WriteWhole(beast::tcp_stream& stream, unsigned version, ApiResponse out, bool keepAlive) {
    std::string header = HeaderText(version, out, keepAlive);
    std::array<asio::const_buffer, 2> bytes{asio::buffer(header), asio::buffer(out.body)};
    beast::error_code ec;
    co_await asio::async_write(stream, bytes, asio::redirect_error(use_awaitable, ec));
  }
  static std::string HeaderText(unsigned version, const ApiResponse& out, bool keepAlive) {
    auto reason = http::obsolete_reason(static_cast<http::status>(out.status));
    size_t size = 96 + reason.size() + out.contentType.size();
    for (const auto& [name, value] : out.headers) size += name.size() + value.size() + 4;
    std::string text;
    text.reserve(size);
    text += version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
    char number[24];
    int n = std::snprintf(number, sizeof number, "%d ", out.status);
    text.append(number, static_cast<size_t>(n));
    text.append(reason.data(), reason.size());
    text += "\r\nServer: chroma-server\r\nContent-Type: ";
    AppendFieldValue(text, out.contentType);
    for (const auto& [name, value] : out.headers) {
      text += "\r\n";
      AppendFieldValue(text, name);
      text += ": ";
      AppendFieldValue(text, value);
    }
    if (version >= 11 && !keepAlive) text += "\r\nConnection: close";
    if (version < 11 && keepAlive) text += "\r\nConnection: keep-alive";
    n = std::snprintf(number, sizeof number, "%zu", out.body.size());
    text += "\r\nContent-Length: ";
    text.append(number, static_cast<size_t>(n));
    text += "\r\n\r\n";
    return text;
  }
  // A line break in a field would end the header early; none of ours hold
  // one, and none gets through.
  static void AppendFieldValue(std::string& text, std::string_view value) {
    if (value.find_first_of("\r\n") == std::string_view::npos) {
      text.append(value.data(), value.size());
      return;
    }
    for (char c : value)
      if (c != '\r' && c != '\n') text += c;
  }
  template <class Response>
  static void SetHeader(Response& res, const ApiResponse& out, bool keepAlive) {
    res.set(http::field::server, "chroma-server");
    res.set(http::field::content_type, out.contentType);
    for (const auto& [name, value] : out.headers) res.insert(name, value);
    res.keep_alive(keepAlive);
  }

  void Register(Conn& c) {
    std::lock_guard lock(connMutex);
    conns.insert(&c);
  }
  void Unregister(Conn& c) {
    {
      std::lock_guard lock(connMutex);
      conns.erase(&c);
    }
    connDone.notify_all();
  }
  static void SetBusy(Conn& c, bool busy) { c.busy.store(busy, std::memory_order_relaxed); }
};

HttpServer::HttpServer(Options options, Handler handler)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(std::string* error) {
  auto& d = *impl_;
  beast::error_code ec;
  auto address = asio::ip::make_address(d.options.address, ec);
  if (ec) {
    if (error) *error = "bad listen address " + d.options.address;
    return false;
  }
  tcp::endpoint endpoint{address, d.options.port};
  const int n = std::max(1, d.options.threads);
  for (int i = 0; i < n; ++i) {
    d.loops.push_back(std::make_unique<asio::io_context>(1));
    // A loop makes its reactor (with descriptors of its own) on its first
    // socket: made now, not while accepting with no descriptor left.
    tcp::socket warm(*d.loops.back());
  }
  d.acceptor.emplace(*d.loops.front());
  d.acceptor->open(endpoint.protocol(), ec);
  if (!ec) d.acceptor->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) d.acceptor->bind(endpoint, ec);
  if (!ec) d.acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot listen on " + d.options.address + ":" + std::to_string(d.options.port) + ": " +
                        ec.message();
    return false;
  }
  d.boundPort = d.acceptor->local_endpoint().port();
  d.connectionLimit = std::max<size_t>(1, d.options.maxConnections);
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    size_t room = files.rlim_cur > d.options.descriptorReserve ? files.rlim_cur - d.options.descriptorReserve : 0;
    if (room < d.connectionLimit) {
      spdlog::warn("{}:{} holds {} connections at most, not {}: the descriptor limit is {} and {} are kept for the "
                   "rest of the server (raise LimitNOFILE or ulimit -n)",
                   d.options.address, d.boundPort, std::max<size_t>(1, room), d.connectionLimit, files.rlim_cur,
                   d.options.descriptorReserve);
      d.connectionLimit = std::max<size_t>(1, room);
    }
  }
  for (auto& loop : d.loops) d.work.push_back(asio::make_work_guard(*loop));
  auto startPool = [n](Impl::Pool& pool, int threads, int queue) {
    threads = std::max(1, threads);
    pool.threads.emplace();
    pool.threads->Start(threads, n);
    pool.limit = threads + std::max(0, queue);
  };
  if (d.options.offload) startPool(d.exchange, d.options.offloadThreads, d.options.offloadQueue);
  startPool(d.workers, d.options.workers, d.options.workQueue);
  asio::co_spawn(*d.loops.front(), d.Accept(), asio::detached);
  for (auto& loop : d.loops) d.threads.emplace_back([loop = loop.get()] { loop->run(); });
  return true;
}

uint16_t HttpServer::port() const { return impl_->boundPort; }

size_t HttpServer::connectionLimit() const { return impl_->connectionLimit; }

void HttpServer::Stop() {
  auto& d = *impl_;
  if (d.threads.empty() || d.stopping.exchange(true)) {
    for (auto& t : d.threads)
      if (t.joinable()) t.join();
    return;
  }
  asio::post(*d.loops.front(), [&d] {
    beast::error_code ec;
    d.acceptor->close(ec);
  });
  // Close idle connections now; busy ones finish their request (keep-alive off).
  auto closeIdle = [&d] {
    std::lock_guard lock(d.connMutex);
    for (auto* c : d.conns) {
      if (!c->busy) {
        asio::post(c->executor, [&d, c] {
          std::lock_guard inner(d.connMutex);
          if (d.conns.count(c) && !c->busy) {
            beast::error_code ec;
            c->stream->socket().cancel(ec);
          }
        });
      }
    }
  };
  closeIdle();
  {
    std::unique_lock lock(d.connMutex);
    auto deadline = std::chrono::steady_clock::now() + d.options.stopGrace;
    while (!d.conns.empty()) {
      if (d.connDone.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                             std::chrono::milliseconds(50))) ==
              std::cv_status::timeout &&
          std::chrono::steady_clock::now() >= deadline)
        break;
      lock.unlock();
      closeIdle();
      lock.lock();
    }
  }
  d.work.clear();
  for (auto& loop : d.loops) loop->stop();
  for (auto& t : d.threads)
    if (t.joinable()) t.join();
  for (Impl::Pool* pool : {&d.exchange, &d.workers})
    if (pool->threads) pool->threads->Join();
}

}  // namespace chroma::server
