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

namespace chroma::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

namespace {

std::string ErrorBody(int code, const char* name, const char* message) {
  return std::string("{\"code\":") + std::to_string(code) + ",\"error\":\"" + name + "\",\"message\":\"" + message +
         "\"}";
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
      asio::co_spawn(executor, Serve(std::move(stream)), asio::detached);
    }
  }

  void SetBusy(Conn& c, bool busy) {
    std::lock_guard lock(connMutex);
    c.busy = busy;
  }

  awaitable<void> Write(beast::tcp_stream& stream, unsigned version, http::status status, std::string body,
                        bool keepAlive) {
    http::response<http::string_body> res{status, version};
    res.set(http::field::server, "chroma-server");
    res.set(http::field::content_type, "application/json");
    res.keep_alive(keepAlive);
    res.body() = std::move(body);
    res.prepare_payload();
    stream.expires_after(options.readTimeout);
    beast::error_code ec;
    co_await http::async_write(stream, res, asio::redirect_error(use_awaitable, ec));
  }

  awaitable<void> Serve(beast::tcp_stream stream) {
    Conn conn{&stream, stream.get_executor()};
    {
      std::lock_guard lock(connMutex);
      conns.insert(&conn);
    }
    beast::flat_buffer buffer;
    bool first = true;
    while (!stopping) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(options.bodyLimit);
      parser.header_limit(16 * 1024);
      stream.expires_after(first ? options.readTimeout : options.idleTimeout);
      first = false;
      beast::error_code ec;
      co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
      if (ec) {
        if (ec == http::error::header_limit || ec == http::error::bad_target || ec == http::error::bad_method ||
            ec == http::error::bad_version || ec == http::error::bad_field || ec == http::error::bad_value ||
            ec == http::error::bad_line_ending) {
          co_await Write(stream, 11, http::status::bad_request,
                         ErrorBody(1001, "InvalidJson", "the request could not be read"), false);
        } else if (ec == http::error::body_limit) {
          co_await Write(stream, 11, http::status::payload_too_large,
                         ErrorBody(1007, "BodyTooLarge", "the request body is too large"), false);
        }
        break;
      }
      SetBusy(conn, true);
      auto& header = parser.get();
      if (beast::iequals(header[http::field::expect], "100-continue")) {
        http::response<http::empty_body> cont{http::status::continue_, header.version()};
        beast::error_code cec;
        co_await http::async_write(stream, cont, asio::redirect_error(use_awaitable, cec));
      }
      stream.expires_after(options.readTimeout);
      beast::error_code ec2;
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec2));
      if (ec2) {
        if (ec2 == http::error::body_limit) {
          co_await Write(stream, header.version(), http::status::payload_too_large,
                         ErrorBody(1007, "BodyTooLarge", "the request body is too large"), false);
        } else if (ec2 != beast::error::timeout && ec2 != asio::error::eof && ec2 != http::error::end_of_stream &&
                   ec2 != http::error::partial_message) {
          co_await Write(stream, header.version(), http::status::bad_request,
                         ErrorBody(1001, "InvalidJson", "the request could not be read"), false);
        }
        break;
      }
      auto req = parser.release();
      ApiRequest api;
      api.method = std::string(req.method_string());
      api.target = std::string(req.target());
      api.authorization = std::string(req[http::field::authorization]);
      api.body = std::move(req.body());
      auto start = std::chrono::steady_clock::now();
      ApiResponse out;
      try {
        out = handler(api);
      } catch (const std::exception& e) {
        spdlog::error("handler failed: {}", e.what());
        out = ApiResponse{500, ErrorBody(1000, "Internal", "internal error")};
      }
      auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      if (out.status >= 500) {
        spdlog::warn("{} {} -> {} ({} us)", api.method, api.target, out.status, us.count());
      } else {
        spdlog::debug("{} {} -> {} ({} us)", api.method, api.target, out.status, us.count());
      }
      bool keepAlive = req.keep_alive() && !stopping;
      co_await Write(stream, req.version(), static_cast<http::status>(out.status), std::move(out.body), keepAlive);
      SetBusy(conn, false);
      if (!keepAlive) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    {
      std::lock_guard lock(connMutex);
      conns.erase(&conn);
    }
    connDone.notify_all();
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
