/*
 * Sends backend requests through one libcurl multi handle and reports each outcome through its
 * reply callback. Send sets up an easy handle and files it in a map keyed by that handle; Pump
 * moves the transfers on, finds each finished one in the map, turns its result into a
 * BackendResponse, frees it and then calls the reply. Replies therefore come only from Pump, and
 * nothing progresses unless it is called repeatedly.
 */
#include "game/platform/net/CurlTransport.h"

#include <curl/curl.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "protocol/Contract.h"

#include "game/platform/Log.h"

namespace chroma {

// The Transfer sits on the heap because libcurl holds raw pointers into it until the handle is
// removed; moving the owning unique_ptr leaves those addresses unchanged.
struct CurlTransport::Impl {
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string requestBody;
    std::string responseBody;
    Reply reply;
  };
  std::string baseUrl;
  long timeout = 30;
  CURLM* multi = nullptr;
  std::map<CURL*, std::unique_ptr<Transfer>> transfers;

  // Called once per arriving chunk, so it appends. Returning any count other than size * n would
  // make libcurl abort the transfer.
  static size_t Write(char* data, size_t size, size_t n, void* user) {
    static_cast<Transfer*>(user)->responseBody.append(data, size * n);
    return size * n;
  }
};

CurlTransport::CurlTransport(std::string baseUrl, long timeoutSeconds) : impl_(std::make_unique<Impl>()) {
  // A function-local static, so the global set-up runs once per process however many transports
  // are built.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  impl_->baseUrl = std::move(baseUrl);
  impl_->timeout = timeoutSeconds;
  impl_->multi = curl_multi_init();
}

// Unfinished transfers are dropped without calling their replies. Easy handles leave the multi
// handle before either is cleaned up.
CurlTransport::~CurlTransport() {
  for (auto& [easy, t] : impl_->transfers) {
    curl_multi_remove_handle(impl_->multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(t->headers);
  }
  curl_multi_cleanup(impl_->multi);
}

void CurlTransport::Send(BackendRequest request, Reply reply) {
  auto t = std::make_unique<Impl::Transfer>();
  t->easy = curl_easy_init();
  t->reply = std::move(reply);
  t->requestBody = std::move(request.body);
  std::string url = impl_->baseUrl + request.path;
  curl_easy_setopt(t->easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(t->easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method != "GET") {
    // libcurl does not copy this body, so it must point into the Transfer and not at a local. The
    // explicit size keeps bodies with zero bytes whole.
    curl_easy_setopt(t->easy, CURLOPT_POSTFIELDS, t->requestBody.c_str());
    curl_easy_setopt(t->easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->requestBody.size()));
  }
  t->headers = curl_slist_append(t->headers, "Content-Type: application/json");
  if (!request.token.empty())
    t->headers = curl_slist_append(t->headers, ("Authorization: Bearer " + request.token).c_str());
  if (!request.requestId.empty())
    t->headers = curl_slist_append(t->headers, (std::string(protocol::kRequestIdHeader) + ": " + request.requestId).c_str());
  curl_easy_setopt(t->easy, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(t->easy, CURLOPT_WRITEFUNCTION, &Impl::Write);
  curl_easy_setopt(t->easy, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(t->easy, CURLOPT_TIMEOUT, impl_->timeout);
  // An address where nothing answers fails within this, not the whole time-out.
  curl_easy_setopt(t->easy, CURLOPT_CONNECTTIMEOUT, std::min(impl_->timeout, 5L));
  // Keeps libcurl from using signals for its time-outs.
  curl_easy_setopt(t->easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(t->easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_multi_add_handle(impl_->multi, t->easy);
  impl_->transfers.emplace(t->easy, std::move(t));
}

void CurlTransport::Pump() {
  int running = 0;
  curl_multi_perform(impl_->multi, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(impl_->multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    auto it = impl_->transfers.find(easy);
    if (it == impl_->transfers.end()) continue;
    // Taken out of the map first, so inFlight() no longer counts this transfer when its reply
    // runs.
    std::unique_ptr<Impl::Transfer> t = std::move(it->second);
    impl_->transfers.erase(it);
    BackendResponse response;
    // An HTTP error still counts as CURLE_OK: a 503 arrives as status 503 with its body and no
    // transport failure.
    if (msg->data.result == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      response.status = static_cast<int>(status);
      response.body = std::move(t->responseBody);
      // Seconds only: the server never sends a date.
      curl_header* retry = nullptr;
      if (curl_easy_header(easy, "Retry-After", 0, CURLH_HEADER, -1, &retry) == CURLHE_OK && retry &&
          retry->value) {
        response.retryAfterSeconds = std::atoi(retry->value);
      }
    } else {
      long osErrno = 0;
      curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
      response.failure = FailureOf(msg->data.result, osErrno);
      response.transportError = curl_easy_strerror(msg->data.result);
      Debug::LogWarning("backend request failed (" + std::string(TransportFailureName(response.failure)) +
                        "): " + response.transportError);
    }
    // The message, the header value and the handle's info become invalid from here on, so they are
    // read above.
    curl_multi_remove_handle(impl_->multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(t->headers);
    // Last, so a reply may call Send again without touching a half-released transfer.
    if (t->reply) t->reply(std::move(response));
  }
}

// osErrno matters only for CURLE_COULDNT_CONNECT: with ENETUNREACH it gives Offline, with
// ECONNREFUSED or 0 it gives Refused.
TransportFailure CurlTransport::FailureOf(int curlCode, long osErrno) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK: return TransportFailure::None;
    case CURLE_OPERATION_TIMEDOUT: return TransportFailure::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return TransportFailure::Offline;
    case CURLE_COULDNT_CONNECT:
      // libcurl reports every failed connection so; the system's error
      // tells a server that is not running from a network that is not there.
      switch (osErrno) {
        case ENETUNREACH:
        case ENETDOWN:
        case EHOSTUNREACH:
        case EHOSTDOWN: return TransportFailure::Offline;
        case ETIMEDOUT: return TransportFailure::TimedOut;
        default: return TransportFailure::Refused;
      }
    default: return TransportFailure::NoAnswer;
  }
}

int CurlTransport::inFlight() const { return static_cast<int>(impl_->transfers.size()); }

}  // namespace chroma
