// The backend over the browser's fetch (emscripten_fetch, asynchronous):
// the same paths, headers and JSON bodies as the desktop's HTTP client, so
// the retries and session renewals above the transport behave the same.
// Answers arrive from the browser's event loop between frames; they wait in
// a list until Pump() hands them to their replies inside a frame.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cstring>
#include <map>
#include <vector>

#include "game/platform/Log.h"
#include "game/platform/web/WebFrontEnd.h"
#include "protocol/Contract.h"

namespace chroma::web {

namespace {
EM_JS(int, chroma_browser_online, (), { return navigator.onLine === false ? 0 : 1; });

// One request on its way. Found again by its number, so an answer that
// arrives after its transport is gone is dropped safely.
struct Transfer {
  FetchTransport::Impl* owner = nullptr;
  std::string method, url, body;
  std::vector<std::string> headerText;
  std::vector<const char*> headers;
  IBackendTransport::Reply reply;
  double sentAt = 0;  // emscripten_get_now(), milliseconds
};
std::map<uintptr_t, Transfer>& Transfers() {
  static std::map<uintptr_t, Transfer> transfers;
  return transfers;
}
uintptr_t g_next = 0;
}  // namespace

struct FetchTransport::Impl {
  std::string baseUrl;
  int timeoutSeconds = 30;
  int inFlight = 0;
  std::vector<std::pair<IBackendTransport::Reply, BackendResponse>> done;

  static void Finished(emscripten_fetch_t* fetch) {
    const auto id = reinterpret_cast<uintptr_t>(fetch->userData);
    auto it = Transfers().find(id);
    if (it != Transfers().end()) {
      Transfer t = std::move(it->second);
      Transfers().erase(it);
      if (t.owner) {
        BackendResponse response;
        if (fetch->status > 0) {
          response.status = fetch->status;
          response.body.assign(fetch->data ? fetch->data : "", static_cast<size_t>(fetch->numBytes));
        } else {
          // The browser tells no more than "no answer"; what it knows of the
          // network and the time spent tell an offline device and a time-out
          // from the rest (a refused connection looks like any other).
          const double spent = emscripten_get_now() - t.sentAt;
          if (!chroma_browser_online())
            response.failure = TransportFailure::Offline;
          else if (spent >= t.owner->timeoutSeconds * 1000.0 - 50.0)
            response.failure = TransportFailure::TimedOut;
          else
            response.failure = TransportFailure::NoAnswer;
          response.transportError = "no answer after " + std::to_string(static_cast<long>(spent)) + " ms";
          Debug::LogWarning("backend request failed (" + std::string(TransportFailureName(response.failure)) +
                            "): " + t.method + " " + t.url + " got no answer");
        }
        --t.owner->inFlight;
        t.owner->done.emplace_back(std::move(t.reply), std::move(response));
      }
    }
    emscripten_fetch_close(fetch);
  }
};

FetchTransport::FetchTransport(std::string baseUrl, int timeoutSeconds) : impl_(std::make_unique<Impl>()) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  impl_->baseUrl = std::move(baseUrl);
  impl_->timeoutSeconds = timeoutSeconds;
}

FetchTransport::~FetchTransport() {
  for (auto& [id, t] : Transfers())
    if (t.owner == impl_.get()) t.owner = nullptr;
}

void FetchTransport::Send(BackendRequest request, Reply reply) {
  const uintptr_t id = ++g_next;
  Transfer& t = Transfers()[id];
  t.owner = impl_.get();
  t.method = request.method;
  t.url = impl_->baseUrl + request.path;
  t.body = std::move(request.body);
  t.reply = std::move(reply);
  t.headerText = {"Content-Type", "application/json"};
  if (!request.token.empty()) {
    t.headerText.push_back("Authorization");
    t.headerText.push_back("Bearer " + request.token);
  }
  if (!request.requestId.empty()) {
    t.headerText.push_back(std::string(protocol::kRequestIdHeader));
    t.headerText.push_back(request.requestId);
  }
  for (const std::string& h : t.headerText) t.headers.push_back(h.c_str());
  t.headers.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strncpy(attr.requestMethod, t.method.c_str(), sizeof attr.requestMethod - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.requestHeaders = t.headers.data();
  if (t.method != "GET") {
    attr.requestData = t.body.data();
    attr.requestDataSize = t.body.size();
  }
  attr.timeoutMSecs = static_cast<unsigned>(impl_->timeoutSeconds) * 1000u;
  attr.userData = reinterpret_cast<void*>(id);
  attr.onsuccess = &Impl::Finished;
  attr.onerror = &Impl::Finished;
  ++impl_->inFlight;
  t.sentAt = emscripten_get_now();
  emscripten_fetch(&attr, t.url.c_str());
}

void FetchTransport::Pump() {
  std::vector<std::pair<Reply, BackendResponse>> done;
  done.swap(impl_->done);
  for (auto& [reply, response] : done)
    if (reply) reply(std::move(response));
}

int FetchTransport::inFlight() const { return impl_->inFlight; }
int FetchTransport::ready() const { return static_cast<int>(impl_->done.size()); }

}  // namespace chroma::web
