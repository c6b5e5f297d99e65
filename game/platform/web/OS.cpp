// The browser's operating-system services: links open in a new tab (never
// this one, so the game keeps its state), the clipboard through the
// asynchronous clipboard API (what the game copied is what it reads back:
// reading another page's text needs a permission prompt a game should not
// raise), the region of the browser's language, and saved documents as a
// download of the browser's own.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "game/platform/Engine.h"
#include "game/platform/web/WebFrontEnd.h"

namespace chroma::web {

namespace {

// 1 when the link was handed to the browser, 0 when it was refused. (With
// "noopener" window.open tells nothing more: a blocked tab looks the same.)
EM_JS(int, chroma_open_url, (const char* url), {
  const text = UTF8ToString(url);
  // Only web links leave the page; anything else (javascript:, data:) is refused.
  const lower = text.toLowerCase();
  if (!lower.startsWith("https:") && !lower.startsWith("http:") && !lower.startsWith("mailto:")) return 0;
  window.open(text, "_blank", "noopener,noreferrer");
  return 1;
});

EM_JS(void, chroma_copy_text, (const char* text), {
  const value = UTF8ToString(text);
  if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(value).catch(() => {});
});

EM_JS(char*, chroma_browser_fact, (int which), {
  let text = "";
  if (which === 0) text = navigator.language || "";
  else if (which === 1) text = navigator.userAgent || "";
  else if (which === 2) text = (navigator.userAgentData && navigator.userAgentData.platform) || navigator.platform || "";
  else if (which === 3) {
    const d = new Date();
    const two = (n) => String(n).padStart(2, "0");
    text = d.getFullYear() + "-" + two(d.getMonth() + 1) + "-" + two(d.getDate());
  }
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

EM_JS(void, chroma_download, (const char* name, const char* text), {
  const blob = new Blob([UTF8ToString(text)], {type: "application/json"});
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = UTF8ToString(name);
  document.body.appendChild(a);
  a.click();
  setTimeout(() => { URL.revokeObjectURL(a.href); a.remove(); }, 0);
});


std::string Fact(int which) {
  char* p = chroma_browser_fact(which);
  std::string s = p ? p : "";
  free(p);
  return s;
}

class BrowserOS final : public IOperatingSystem {
 public:
  explicit BrowserOS(std::string version) : version_(std::move(version)) {}
  void SetClipboard(const std::string& text) override {
    clipboard_ = text;
    chroma_copy_text(text.c_str());
  }
  std::string GetClipboard() override { return clipboard_; }
  void OpenURL(const std::string& url, Opened done) override {
    const bool opened = chroma_open_url(url.c_str()) != 0;
    if (done) Engine::Get().Post([done, opened] { done(opened); });
  }
  void Quit() override {}
  std::string AppVersion() override { return version_; }
  std::string DeviceModel() override { return "Browser"; }
  std::string OperatingSystem() override {
    const std::string platform = Fact(2);
    return platform.empty() ? "Web" : "Web (" + platform + ")";
  }
  std::string LocaleRegion() override {
    // "ko-KR" -> "KR"; a language alone ("ko") says no region.
    const std::string language = Fact(0);
    const size_t dash = language.find_last_of("-_");
    if (dash == std::string::npos || language.size() - dash != 3) return {};
    std::string region = language.substr(dash + 1);
    for (char& c : region) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return region;
  }
  void SetSleepTimeout(int) override {}
  void SetTargetFrameRate(int) override {}
  SavedDocument SaveDocument(const std::string& stem, const std::string& text) override {
    if (!IsDocumentStem(stem)) return {{}, "not a document name"};
    // The browser names a second download of the same name itself.
    const std::string name = stem + "-" + Fact(3) + ".json";
    chroma_download(name.c_str(), text.c_str());
    return {name, {}};
  }

 private:
  std::string version_;
  std::string clipboard_;
};

}  // namespace

std::unique_ptr<IOperatingSystem> CreateOperatingSystem(std::string appVersion) {
  return std::make_unique<BrowserOS>(std::move(appVersion));
}

}  // namespace chroma::web
