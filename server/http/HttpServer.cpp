#include <utility>  // before Boost: Asio's coroutines need std::exchange under GCC 12

// GCC 12 misreads Asio's recycling allocator for coroutine frames.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "server/http/HttpServer.h"

#include <boost/asio.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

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

// Kept out of the coroutines: GCC 12 mishandles temporaries in their conditions.
bool RepeatsContentLength(const Request& header) {
  return header.count(http::field::content_length) > 1 ||
         header[http::field::content_length].find(',') != beast::string_view::npos;
}

ApiRequest ToApiRequest(Request& req, const std::string& peer) {
  ApiRequest api;
  api.method = std::string(req.method_string());
  api.target = std::string(req.target());
  api.authorization = std::string(req[http::field::authorization]);
  api.requestId = std::string(req[beast::string_view(protocol::kRequestIdHeader.data(), protocol::kRequestIdHeader.size())]);
  api.cookie = std::string(req[http::field::cookie]);
  api.csrfToken = std::string(req["X-CSRF-Token"]);
  api.origin = std::string(req[http::field::origin]);
  api.host = std::string(req[http::field::host]);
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

}  // namespace

struct HttpServer::Impl {
  Options options;
  Handler handler;
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::acceptor acceptor{io};
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  uint16_t boundPort = 0;

  // Live connections; idle ones are closed on stop.
  struct Conn {
    beast::tcp_stream* stream;
    asio::any_io_executor executor;
    bool busy = false;
  };
  std::mutex connMutex;
  std::condition_variable connDone;
  std::set<Conn*> conns;

  // One request read from a connection, or none: then the connection closes,
  // after the refusal when there is one.
  struct Incoming {
    std::optional<Request> request;
    std::optional<ApiResponse> refusal;
    unsigned version = 11;
  };

  Impl(Options o, Handler h) : options(std::move(o)), handler(std::move(h)) {}

  // A pool of handler threads with a bound on the requests it holds
  // (running or waiting); past it a request is refused at once.
  struct Pool {
    std::optional<asio::thread_pool> threads;
    std::atomic<int> held{0};
    int limit = 0;
  };
  // Requests picked by options.offload run on `exchange`, the rest on `workers`.
  Pool exchange;
  Pool workers;

  awaitable<void> Accept() {
    asio::steady_timer pause(io);
    std::chrono::milliseconds backoff{0};
    Clock::time_point lastReport{};
    uint64_t unreported = 0;
    for (;;) {
      beast::error_code ec;
      auto socket = co_await acceptor.async_accept(asio::make_strand(io), asio::redirect_error(use_awaitable, ec));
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
      // Each connection runs on its own strand, so Stop() can reach its socket safely.
      beast::tcp_stream stream(std::move(socket));
      auto executor = stream.get_executor();
      asio::co_spawn(executor, ServeConnection(std::move(stream)), asio::detached);
    }
  }

  // Requests one after another on a keep-alive connection, until the client
  // or the server ends it.
  awaitable<void> ServeConnection(beast::tcp_stream stream) {
    Conn conn{&stream, stream.get_executor()};
    Register(conn);
    const std::string peer = PeerOf(stream);
    beast::flat_buffer buffer;
    bool first = true;
    while (!stopping) {
      Incoming in = co_await ReadRequest(stream, buffer, conn, first);
      first = false;
      if (!in.request) {
        if (in.refusal) co_await Write(stream, in.version, std::move(*in.refusal), false, false);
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
      co_await Write(stream, version, std::move(out), keepAlive, head);
      SetBusy(conn, false);
      if (!keepAlive) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    Unregister(conn);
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
    // The parser takes a repeated Content-Length of one value as one; a
    // request with two may be read differently by a proxy in front of us,
    // so it is refused whole.
    if (RepeatsContentLength(header)) co_return Incoming{std::nullopt, Unreadable(), header.version()};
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
    co_return co_await asio::co_spawn(pool.threads->get_executor(), HandleHere(std::move(api), load), use_awaitable);
  }
  // (A member, not a lambda: GCC 12 destroys a coroutine lambda's captures twice.)
  awaitable<ApiResponse> HandleHere(ApiRequest api, Metrics* load) {
    if (!load) co_return Handle(api);
    load->WorkerQueued(-1);
    load->WorkerBusy(1);
    struct Idle {
      Metrics* m;
      ~Idle() { m->WorkerBusy(-1); }
    } idle{load};
    co_return Handle(api);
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
  awaitable<void> WriteWhole(beast::tcp_stream& stream, unsigned version, ApiResponse out, bool keepAlive) {
    http::response<http::string_body> res{static_cast<http::status>(out.status), version};
    SetHeader(res, out, keepAlive);
    res.body() = std::move(out.body);
    res.prepare_payload();
    beast::error_code ec;
    co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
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
  void SetBusy(Conn& c, bool busy) {
    std::lock_guard lock(connMutex);
    c.busy = busy;
  }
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
  d.acceptor.open(endpoint.protocol(), ec);
  if (!ec) d.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) d.acceptor.bind(endpoint, ec);
  if (!ec) d.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot listen on " + d.options.address + ":" + std::to_string(d.options.port) + ": " +
                        ec.message();
    return false;
  }
  d.boundPort = d.acceptor.local_endpoint().port();
  d.work.emplace(d.io.get_executor());
  auto startPool = [](Impl::Pool& pool, int threads, int queue) {
    threads = std::max(1, threads);
    pool.threads.emplace(static_cast<size_t>(threads));
    pool.limit = threads + std::max(0, queue);
  };
  if (d.options.offload) startPool(d.exchange, d.options.offloadThreads, d.options.offloadQueue);
  startPool(d.workers, d.options.workers, d.options.workQueue);
  asio::co_spawn(d.io, d.Accept(), asio::detached);
  int n = std::max(1, d.options.threads);
  for (int i = 0; i < n; ++i) d.threads.emplace_back([&d] { d.io.run(); });
  return true;
}

uint16_t HttpServer::port() const { return impl_->boundPort; }

void HttpServer::Stop() {
  auto& d = *impl_;
  if (d.threads.empty() || d.stopping.exchange(true)) {
    for (auto& t : d.threads)
      if (t.joinable()) t.join();
    return;
  }
  asio::post(d.io, [&d] {
    beast::error_code ec;
    d.acceptor.close(ec);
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
  d.work.reset();
  d.io.stop();
  for (auto& t : d.threads)
    if (t.joinable()) t.join();
  for (Impl::Pool* pool : {&d.exchange, &d.workers})
    if (pool->threads) pool->threads->join();
}

}  // namespace chroma::server
