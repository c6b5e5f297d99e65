/*
 * Sends JSON POSTs over one HTTP/1.1 connection and turns a failed resolve, connect, write or read
 * into a reply whose answered flag stays false. Post opens the stream through Connect when there
 * is none, writes the request and reads the whole reply. An error on the way, or a reply that ends
 * keep-alive, drops the stream, so the next Post connects anew. stream_ and buffer_ are shared by
 * the calls, so one Post must finish before the next starts.
 */
#include "Client.h"

#include <cstdlib>

// GCC 12 misreads Asio's recycling allocator for coroutine frames.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <boost/asio/redirect_error.hpp>
#include <boost/beast/http.hpp>

#include "protocol/Contract.h"

namespace chroma::load {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::optional<Target> ParseTarget(const std::string& url) {
  std::string rest = url;
  if (rest.rfind("http://", 0) == 0) rest = rest.substr(7);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  auto colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) return std::nullopt;
  Target t{rest.substr(0, colon), rest.substr(colon + 1)};
  if (t.port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return t;
}

void Connection::Close() {
  if (!stream_) return;
  beast::error_code ec;
  stream_->socket().shutdown(tcp::socket::shutdown_both, ec);
  stream_->close();
  stream_.reset();
  // Bytes left from the old connection would otherwise be read as the start of the next reply.
  buffer_.clear();
}

asio::awaitable<bool> Connection::Connect(std::chrono::seconds timeout) {
  beast::error_code ec;
  tcp::resolver resolver(executor_);
  auto endpoints = co_await resolver.async_resolve(target_.host, target_.port, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return false;
  stream_.emplace(executor_);
  stream_->expires_after(timeout);
  if (source_.empty()) {
    co_await stream_->async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  } else {
    // Bound first, then one endpoint: connecting to a list would open a socket of its own.
    tcp::endpoint to = *endpoints.begin();
    stream_->socket().open(to.protocol(), ec);
    // Port 0 lets the system pick a free local port.
    if (!ec) stream_->socket().bind(tcp::endpoint(asio::ip::make_address(source_, ec), 0), ec);
    if (!ec) co_await stream_->async_connect(to, asio::redirect_error(asio::use_awaitable, ec));
  }
  if (ec) {
    stream_.reset();
    co_return false;
  }
  stream_->socket().set_option(tcp::no_delay(true), ec);
  co_return true;
}

asio::awaitable<HttpReply> Connection::Post(const std::string& path, const std::string& body, const std::string& token,
                                            const std::string& requestId, std::chrono::seconds timeout) {
  HttpReply reply;
  if (!stream_ && !co_await Connect(timeout)) co_return reply;
  http::request<http::string_body> req{http::verb::post, path, 11};
  req.set(http::field::host, target_.host);
  req.set(http::field::content_type, "application/json");
  if (!token.empty()) req.set(http::field::authorization, "Bearer " + token);
  if (!requestId.empty()) req.set(std::string(protocol::kRequestIdHeader), requestId);
  req.keep_alive(true);
  req.body() = body;
  // Sets Content-Length from the body, so it must follow the body's assignment.
  req.prepare_payload();

  beast::error_code ec;
  // One deadline covers both the write and the read.
  stream_->expires_after(timeout);
  co_await http::async_write(*stream_, req, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    Close();
    co_return reply;
  }
  // The parser form is used because it can cap the body; a reply over 16 MiB ends as not answered.
  http::response_parser<http::string_body> parser;
  parser.body_limit(16 * 1024 * 1024);
  co_await http::async_read(*stream_, buffer_, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    Close();
    co_return reply;
  }
  auto& res = parser.get();
  reply.answered = true;
  reply.status = static_cast<int>(res.result_int());
  reply.body = std::move(res.body());
  // atoi gives 0 for a date, so only the seconds form counts.
  if (auto after = res[http::field::retry_after]; !after.empty()) reply.retryAfter = std::atoi(std::string(after).c_str());
  if (!res.keep_alive()) Close();
  co_return reply;
}

}  // namespace chroma::load
