// The HTTP/1.1 front of the backend: Boost.Beast with C++20 coroutines on a
// few I/O threads, each running an event loop of its own that keeps the
// connections it is given from accept to close. Keep-alive, a body-size limit; an idle time-out
// until the first byte of the next request, then a header time-out, then a
// read time-out for the body; answers "Expect: 100-continue"; JSON errors
// (ErrorResponse) for requests it cannot read, a bad Content-Length among
// them; replies to HEAD carry no body. The I/O threads only read requests
// and write replies: the handler runs on a bounded pool of workers, so a
// slow store call holds one worker, never the other connections or the
// accept loop; requests the offload predicate picks (those that wait on an
// outside service) run on a bounded pool of their own. A connection's
// requests are handled one after another, in the order they came. When a
// pool is full the request is answered 503 ServerBusy at once. When
// accepting fails (out of descriptors)
// it waits before the next try and logs once a second at most, and the open
// connections go on being served. Connections past a cap (in all, or per
// client address) are answered 503 and closed at once, and the cap stays
// below what the descriptor limit allows. Stop() ends it gracefully: no new
// connections, idle ones closed, requests in flight answered (within a grace
// period).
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

class Metrics;

class HttpServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port, see port()
    int threads = 4;
    size_t bodyLimit = 64 * 1024;
    std::chrono::milliseconds headerTimeout{15000};  // from a request's first byte to the end of its header
    std::chrono::milliseconds readTimeout{15000};    // to read the body, and to write the reply
    std::chrono::milliseconds idleTimeout{60000};    // before the first byte of a keep-alive's next request
    // The longest a reply with a streamed body (an export) may take to go
    // out whole; past it the connection is cut.
    std::chrono::milliseconds streamTimeout{300000};
    std::chrono::milliseconds stopGrace{5000};  // Stop() waits this long for requests in flight
    // Requests for which atOnce is true are answered on the I/O thread that
    // read them, past the pools (no hand-over at all): for answers that never block (health,
    // readiness, metrics), so they come while every worker waits on a store.
    std::function<bool(const ApiRequest&)> atOnce;
    // Requests for which offload is true run on offloadThreads threads of
    // their own; beyond offloadQueue more waiting, they get ServerBusy.
    std::function<bool(const ApiRequest&)> offload;
    int offloadThreads = 2;
    int offloadQueue = 64;
    // Every other request runs on `workers` threads (handed over once; the
    // pool keeps about as many awake as there are I/O threads and wakes more
    // when the queue grows or stands still); beyond workQueue more waiting,
    // they get ServerBusy.
    int workers = 8;
    int workQueue = 1024;
    // Connections held at once, and from one client address (0: no cap
    // per address). A connection past either is answered 503 ServerBusy and
    // closed at once. The cap is lowered to what the process's descriptor
    // limit (RLIMIT_NOFILE) leaves after descriptorReserve, which the rest
    // of the process needs (the store's connections, the other listener,
    // logs), so that a store call never finds the descriptors used up by
    // connections.
    // After answering a request 429 (over a rate limit), a connection's
    // next request is read only this much later: a client that ignores
    // Retry-After sends its refused requests at this pace per connection,
    // not as fast as the server can refuse them.
    std::chrono::milliseconds refusalPause{250};
    size_t maxConnections = 10000;
    size_t maxConnectionsPerAddress = 64;
    size_t descriptorReserve = 64;
    // When set, the workers' queue length and busy count, the open
    // connections and those refused are kept there (GET /metrics); it must
    // outlive the server.
    Metrics* metrics = nullptr;
  };
  using Handler = std::function<ApiResponse(const ApiRequest&)>;

  HttpServer(Options options, Handler handler);
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts serving on the worker threads.
  bool Start(std::string* error);
  uint16_t port() const;
  // The connections it holds at most, once started (maxConnections, or
  // less where the descriptor limit leaves less).
  size_t connectionLimit() const;
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma::server
