// One keep-alive HTTP/1.1 connection to a chroma-server, as a simulated
// player's device holds it: reconnects when the server closed it or a call
// failed, and reports a failure of the transport apart from any reply.
#pragma once

#include <utility>  // before Boost: Asio's coroutines need std::exchange under GCC 12

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>

#include <chrono>
#include <optional>
#include <string>

namespace chroma::load {

namespace asio = boost::asio;

struct Target {
  std::string host;
  std::string port;
};

// "http://host:port" (or "host:port"); none for anything else.
std::optional<Target> ParseTarget(const std::string& url);

struct HttpReply {
  bool answered = false;  // false: the connection failed before a whole reply came
  int status = 0;
  std::string body;
  int retryAfter = 0;  // seconds of its Retry-After header, 0 without one
};

class Connection {
 public:
  // source: the address to connect from (a loopback one, so each player
  // is a client of its own), or empty.
  Connection(asio::any_io_executor executor, Target target, std::string source = {})
      : executor_(executor), target_(std::move(target)), source_(std::move(source)) {}

  // POST path with a JSON body; the token and the request id are sent when
  // not empty. Never throws: a broken connection is a reply not answered.
  asio::awaitable<HttpReply> Post(const std::string& path, const std::string& body, const std::string& token,
                                  const std::string& requestId, std::chrono::seconds timeout);
  void Close();

 private:
  asio::awaitable<bool> Connect(std::chrono::seconds timeout);

  asio::any_io_executor executor_;
  Target target_;
  std::string source_;
  std::optional<boost::beast::tcp_stream> stream_;
  boost::beast::flat_buffer buffer_;
};

}  // namespace chroma::load
