// The browser's local storage as the preferences' store, and its random
// source (crypto.getRandomValues, behind getentropy).
#include <emscripten.h>
#include <unistd.h>

#include <cstdlib>

#include "game/platform/web/WebFrontEnd.h"

namespace chroma::web {

namespace {

EM_JS(char*, chroma_storage_get, (const char* key), {
  let value = null;
  try {
    value = window.localStorage.getItem(UTF8ToString(key));
  } catch (e) {
    // Storage switched off (private mode, a policy): as if empty.
  }
  if (value === null) return 0;
  const size = lengthBytesUTF8(value) + 1;
  const out = _malloc(size);
  stringToUTF8(value, out, size);
  return out;
});

EM_JS(int, chroma_storage_set, (const char* key, const char* value), {
  try {
    window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    return 1;
  } catch (e) {
    return 0;
  }
});

}  // namespace

PreferenceStore BrowserStorage() {
  PreferenceStore store;
  store.get = [](const std::string& key) -> std::optional<std::string> {
    char* p = chroma_storage_get(key.c_str());
    if (!p) return std::nullopt;
    std::string value(p);
    free(p);
    return value;
  };
  store.set = [](const std::string& key, const std::string& value) {
    return chroma_storage_set(key.c_str(), value.c_str()) != 0;
  };
  store.random = [](unsigned char* out, size_t n) {
    // getentropy gives at most 256 bytes a call.
    for (size_t done = 0; done < n;) {
      const size_t chunk = n - done < 256 ? n - done : 256;
      if (getentropy(out + done, chunk) != 0) return false;
      done += chunk;
    }
    return true;
  };
  return store;
}

}  // namespace chroma::web
