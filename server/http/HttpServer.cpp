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

#include "server/api/ErrorResponse.h"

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

// Reading a header: a malformed or oversized one is answered before the
// connection closes; a time-out or a closed connection gets no answer.
std::optional<ApiResponse> HeaderRefusal(const beast::error_code& ec) {
  if (ec == http::error::body_limit) return TooLarge();
  static const http::error kMalformed[] = {http::error::header_limit, http::error::bad_target,
                                           http::error::bad_method,   http::error::bad_version,
                                           http::error::bad_field,    http::error::bad_value,
                                           http::error::bad_line_ending};
  for (auto e : kMalformed)
    if (ec == e) return Unreadable();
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

ApiRequest ToApiRequest(Request& req, const std::string& peer) {
  ApiRequest api;
  api.method = std::string(req.method_string());
  api.target = std::string(req.target());
  api.authorization = std::string(req[http::field::authorization]);
  api.cookie = std::string(req[http::field::cookie]);
  api.csrfToken = std::string(req["X-CSRF-Token"]);
  api.origin = std::string(req[http::field::origin]);
  api.host = std::string(req[http::field::host]);
  api.peer = peer;
  api.body = std::move(req.body());
  return api;
}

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

  awaitable<void> Accept() {
    for (;;) {
      beast::error_code ec;
      auto socket = co_await acceptor.async_accept(asio::make_strand(io), asio::redirect_error(use_awaitable, ec));
      if (ec) {
        if (stopping || ec == asio::error::operation_aborted) co_return;
        spdlog::warn("accept failed: {}", ec.message());
        continue;
      }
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
        if (in.refusal) co_await Write(stream, in.version, std::move(*in.refusal), false);
        break;
      }
      ApiResponse out = Handle(*in.request, peer);
      bool keepAlive = in.request->keep_alive() && !stopping;
      co_await Write(stream, in.request->version(), std::move(out), keepAlive);
      SetBusy(conn, false);
      if (!keepAlive) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    Unregister(conn);
  }

  // The header within the idle time-out (the read time-out for a new
  // connection), then the body within the read time-out. The connection
  // counts as busy from its header on.
  awaitable<Incoming> ReadRequest(beast::tcp_stream& stream, beast::flat_buffer& buffer, Conn& conn, bool first) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(options.bodyLimit);
    parser.header_limit(16 * 1024);
    stream.expires_after(first ? options.readTimeout : options.idleTimeout);
    beast::error_code ec;
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return Incoming{std::nullopt, HeaderRefusal(ec)};
    SetBusy(conn, true);
    auto& header = parser.get();
    if (beast::iequals(header[http::field::expect], "100-continue")) {
      http::response<http::empty_body> cont{http::status::continue_, header.version()};
      beast::error_code cec;
      co_await http::async_write(stream, cont, asio::redirect_error(use_awaitable, cec));
    }
    stream.expires_after(options.readTimeout);
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return Incoming{std::nullopt, BodyRefusal(ec), header.version()};
    co_return Incoming{parser.release(), std::nullopt};
  }

  // The handler's answer; an exception from it is an Internal error.
  ApiResponse Handle(Request& req, const std::string& peer) {
    ApiRequest api = ToApiRequest(req, peer);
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

  awaitable<void> Write(beast::tcp_stream& stream, unsigned version, ApiResponse out, bool keepAlive) {
    http::response<http::string_body> res{static_cast<http::status>(out.status), version};
    res.set(http::field::server, "chroma-server");
    res.set(http::field::content_type, out.contentType);
    for (const auto& [name, value] : out.headers) res.insert(name, value);
    res.keep_alive(keepAlive);
    res.body() = std::move(out.body);
    res.prepare_payload();
    stream.expires_after(options.readTimeout);
    beast::error_code ec;
    co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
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
}

}  // namespace chroma::server
