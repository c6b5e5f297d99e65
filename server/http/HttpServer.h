// The HTTP/1.1 front of the backend: Boost.Beast with C++20 coroutines on a
// small pool of threads. Keep-alive, a body-size limit, a read time-out per
// request and an idle time-out between requests; answers "Expect:
// 100-continue"; JSON errors (ErrorResponse) for requests it cannot read.
// Stop() ends it gracefully: no new connections, idle ones closed, requests
// in flight answered (within a grace period).
//
// The handler is a pure function (see Router); Beast stays inside
// HttpServer.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/api/Api.h"

namespace chroma::server {

class HttpServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port, see port()
    int threads = 4;
    size_t bodyLimit = 64 * 1024;
    std::chrono::milliseconds readTimeout{15000};
    std::chrono::milliseconds idleTimeout{60000};
    std::chrono::milliseconds stopGrace{5000};
  };
  using Handler = std::function<ApiResponse(const ApiRequest&)>;

  HttpServer(Options options, Handler handler);
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts serving on the worker threads.
  bool Start(std::string* error);
  uint16_t port() const;
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma::server
