#pragma once
// The backend over HTTP: libcurl's multi interface, driven by Pump() once per
// frame on the main thread, so replies arrive on the main thread without
// locks or threads of our own.
#include <memory>
#include <string>

#include "game/platform/Backend.h"

namespace chroma {

class CurlTransport : public IBackendTransport {
 public:
  // baseUrl: "http://127.0.0.1:8080" (no trailing slash needed).
  explicit CurlTransport(std::string baseUrl, long timeoutSeconds = 30);
  ~CurlTransport() override;
  void Send(BackendRequest request, Reply reply) override;
  // Moves transfers forward and delivers finished replies.
  void Pump();
  int inFlight() const;

  // The kind of a transfer that failed with libcurl's result `curlCode`
  // (a CURLcode) and, for a failed connection, the system's error number.
  static TransportFailure FailureOf(int curlCode, long osErrno);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace chroma
