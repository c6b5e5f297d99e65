/*
 * Two routes erase secrets: plain text is searched directly, while JSON is parsed, walked
 * recursively and written out again. RedactJson hands a string that merely contains a secret to
 * RedactText, so both routes cut substrings alike. JsonStringsUnder walks a document the same way
 * but only gathers values.
 */
#include "protocol/Redact.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace chroma::protocol {

namespace {

using nlohmann::json;

bool Erases(const std::string& value, const std::vector<std::string>& secrets) {
  return std::any_of(secrets.begin(), secrets.end(), [&](const std::string& s) {
    return !s.empty() && (value == s || (s.size() >= kMinSecretInText && value.find(s) != std::string::npos));
  });
}

void RedactValues(json& j, const std::vector<std::string>& secrets) {
  if (j.is_string()) {
    const auto& value = j.get_ref<const std::string&>();
    // Skipping the marker keeps a repeated run stable: with the secret "erased", "[erased]" would
    // otherwise become "[[erased]]".
    if (value == kErased) return;
    if (std::find(secrets.begin(), secrets.end(), value) != secrets.end()) {
      j = std::string(kErased);
    } else if (Erases(value, secrets)) {
      j = RedactText(value, secrets);
    }
  } else if (j.is_structured()) {
    for (auto& child : j) RedactValues(child, secrets);
  }
}

void Collect(const json& j, std::initializer_list<std::string_view> keys, std::vector<std::string>& out) {
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool wanted = std::find(keys.begin(), keys.end(), it.key()) != keys.end();
      // An object or array under a wanted key is not taken whole; the walk goes into it and
      // matches its own keys.
      if (wanted && it->is_string() && !it->get_ref<const std::string&>().empty()) {
        out.push_back(it->get<std::string>());
      } else {
        Collect(*it, keys, out);
      }
    }
  } else if (j.is_array()) {
    for (const auto& child : j) Collect(child, keys, out);
  }
}

}  // namespace

std::string RedactText(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  for (const auto& secret : secrets) {
    if (secret.size() < kMinSecretInText) continue;
    // The search resumes after the inserted marker, so a secret found inside it, such as "erased",
    // cannot loop forever.
    for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + kErased.size()))
      out.replace(at, secret.size(), kErased);
  }
  return out;
}

std::string RedactJson(std::string_view text, const std::vector<std::string>& secrets) {
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) return RedactText(text, secrets);
  RedactValues(doc, secrets);
  // The replace handler turns invalid UTF-8 into U+FFFD where dump would otherwise throw.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<std::string> JsonStringsUnder(std::string_view text, std::initializer_list<std::string_view> keys) {
  std::vector<std::string> out;
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (!doc.is_discarded()) Collect(doc, keys, out);
  return out;
}

}  // namespace chroma::protocol
