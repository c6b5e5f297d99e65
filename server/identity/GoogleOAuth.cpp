/*
 * Trades an auth code for an account subject: posts the code as a form through libcurl, parses the
 * JSON reply, decodes the payload of its ID token and returns the subject once the audience has
 * been checked. MakeGoogleOAuth vets the endpoint and starts libsodium before it constructs the
 * provider. Each exchange has its own curl handle and buffers, and only reads the settings.
 */
#include "server/identity/GoogleOAuth.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <mutex>

namespace chroma::server {

namespace {

using nlohmann::json;

// curl may call this several times for one reply, so it appends. Returning less than it was given
// makes curl abort the transfer, which SubjectForCode reports as an unreachable endpoint. With
// 1,048,000 bytes held, a chunk of 1,000 would pass 1,048,576 and is refused.
size_t Collect(char* data, size_t size, size_t n, void* out) {
  auto* s = static_cast<std::string*>(out);
  if (s->size() + size * n > 1024 * 1024) return 0;  // refuse absurd replies
  s->append(data, size * n);
  return size * n;
}

// Percent-encodes a value so that a '&', '+' or '=' in it cannot break up the form: "4/a+b"
// becomes "4%2Fa%2Bb". A failed encoding yields an empty string.
std::string Escape(CURL* curl, const std::string& v) {
  char* e = curl_easy_escape(curl, v.c_str(), static_cast<int>(v.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

bool LoopbackOrHttps(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return true;
  for (const char* p : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
                        "http://[::1]:", "http://[::1]/"}) {
    if (url.rfind(p, 0) == 0) return true;
  }
  return false;
}

std::optional<json> JwtPayload(const std::string& token) {
  auto a = token.find('.');
  // Without a first dot the search starts at npos and finds nothing, where a + 1 would wrap round
  // to 0. For "ab.cd.ef", a is 2 and b is 5, so the payload is the 2 characters from index 3.
  auto b = token.find('.', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return std::nullopt;
  std::string part = token.substr(a + 1, b - a - 1);
  // Base64 text is longer than what it decodes to, so its own length is room enough; the resize
  // below trims the rest.
  std::string bin(part.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bin.data()), bin.size(), part.data(), part.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
    return std::nullopt;
  bin.resize(len);
  auto j = json::parse(bin, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

class GoogleOAuth final : public IdentityProvider {
 public:
  explicit GoogleOAuth(GoogleSettings s) : s_(std::move(s)) {
    static std::once_flag once;
    // curl's global set-up runs once per process, however many providers are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  Result<std::string> SubjectForCode(std::string_view code) override {
    CURL* curl = curl_easy_init();
    if (!curl) return MakeError(ErrorCode::Internal, "cannot start an HTTP client");
    std::string form = "grant_type=authorization_code&code=" + Escape(curl, std::string(code)) +
                       "&client_id=" + Escape(curl, s_.clientId) + "&client_secret=" + Escape(curl, s_.clientSecret) +
                       "&redirect_uri=" + Escape(curl, s_.redirectUri);
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, s_.tokenEndpoint.c_str());
    // curl keeps this pointer without copying the text, so form must live until the transfer has
    // ended. Setting it also makes the request a POST.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(s_.timeout.count()));
    // Keeps curl from using signals for time-outs, which do not mix with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed, so the code and the client secret are not sent on to another
    // address; a 3xx reply ends as a refusal below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
      spdlog::warn("google token endpoint unreachable: {}", curl_easy_strerror(rc));
      return MakeError(ErrorCode::GoogleAuthFailed, "the Google token endpoint could not be reached");
    }
    // Parsed before the status check because a refusal can carry JSON too:
    // {"error":"invalid_grant"} puts that word in the message, while a 502 with an HTML page gives
    // "HTTP 502".
    auto j = json::parse(reply, nullptr, false);
    if (status != 200) {
      std::string why = (!j.is_discarded() && j.is_object() && j.contains("error") && j["error"].is_string())
                            ? j["error"].get<std::string>()
                            : "HTTP " + std::to_string(status);
      return MakeError(ErrorCode::GoogleAuthFailed, "Google refused the auth code: " + why);
    }
    if (j.is_discarded() || !j.is_object() || !j.contains("id_token") || !j["id_token"].is_string())
      return MakeError(ErrorCode::GoogleAuthFailed, "the token endpoint returned no ID token");
    auto claims = JwtPayload(j["id_token"].get<std::string>());
    if (!claims || !claims->contains("sub") || !(*claims)["sub"].is_string())
      return MakeError(ErrorCode::GoogleAuthFailed, "the ID token carries no subject");
    if (!s_.clientId.empty()) {
      auto aud = claims->find("aud");
      // Only a single string is accepted: an audience given as an array fails, even if it lists
      // our id.
      bool match = aud != claims->end() && aud->is_string() && aud->get<std::string>() == s_.clientId;
      if (!match) return MakeError(ErrorCode::GoogleAuthFailed, "the ID token was issued for another client");
    }
    auto sub = (*claims)["sub"].get<std::string>();
    if (sub.empty() || sub.size() > 255) return MakeError(ErrorCode::GoogleAuthFailed, "the ID token subject is invalid");
    return sub;
  }

 private:
  GoogleSettings s_;
};

}  // namespace

std::unique_ptr<IdentityProvider> MakeGoogleOAuth(const GoogleSettings& settings, std::string* error) {
  if (settings.tokenEndpoint.empty()) {
    if (error) *error = "no Google token endpoint configured";
    return nullptr;
  }
  if (!LoopbackOrHttps(settings.tokenEndpoint)) {
    if (error) *error = "the Google token endpoint must be an https:// address (http only on loopback)";
    return nullptr;
  }
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) {
    if (error) *error = "libsodium failed to initialise";
    return nullptr;
  }
  return std::make_unique<GoogleOAuth>(settings);
}

}  // namespace chroma::server
