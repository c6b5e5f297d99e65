// The desktop's operating-system services. Links open through xdg-open,
// started directly with an argument vector (never through a shell), and only
// for web and mail addresses.
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "game/platform/Log.h"
#include "game/platform/sdl/SdlInternal.h"

extern char** environ;

namespace chroma::sdl {
namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string ReadLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return Trim(line);
}

std::string OsRelease() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string v = line.substr(12);
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
  return {};
}

class DesktopOS final : public IOperatingSystem {
 public:
  explicit DesktopOS(std::string version) : version_(std::move(version)) {}

  void SetClipboard(const std::string& text) override {
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(text.c_str()) == 0) return;
    fallbackClipboard_ = text;
  }
  std::string GetClipboard() override {
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_HasClipboardText()) {
      char* t = SDL_GetClipboardText();
      std::string s = t ? t : "";
      SDL_free(t);
      return s;
    }
    return fallbackClipboard_;
  }

  void OpenURL(const std::string& url) override {
    if (!IsOpenableUrl(url)) {
      Debug::LogWarning("OpenURL: refused \"" + url + "\" (only http, https and mailto addresses open)");
      return;
    }
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
      Debug::LogWarning("OpenURL: cannot start xdg-open");
      return;
    }
    // Reap the opener when it exits so no zombie stays behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  }

  void Quit() override {
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
      SDL_Event e{};
      e.type = SDL_QUIT;
      SDL_PushEvent(&e);
    }
  }

  std::string AppVersion() override { return version_; }
  std::string DeviceModel() override {
    std::string vendor = ReadLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = ReadLine("/sys/devices/virtual/dmi/id/product_name");
    struct utsname u {};
    std::string machine = uname(&u) == 0 ? u.machine : "";
    std::string model = Trim(vendor + " " + product);
    if (model.empty()) model = "Desktop PC";
    return machine.empty() ? model : model + " (" + machine + ")";
  }
  std::string OperatingSystem() override {
    struct utsname u {};
    std::string kernel = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : SDL_GetPlatform();
    std::string distro = OsRelease();
    return distro.empty() ? kernel : distro + " / " + kernel;
  }
  std::string LocaleRegion() override {
    if (SDL_Locale* list = SDL_GetPreferredLocales()) {
      std::string region;
      for (SDL_Locale* l = list; l->language; ++l)
        if (l->country && *l->country) {
          region = l->country;
          break;
        }
      SDL_free(list);
      if (region.size() == 2) return region;
    }
    // LANG=ko_KR.UTF-8 and the like.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
      if (const char* v = std::getenv(var)) {
        std::string s = v;
        size_t u = s.find('_');
        if (u != std::string::npos && u + 3 <= s.size()) return s.substr(u + 1, 2);
      }
    return {};
  }
  void SetSleepTimeout(int value) override {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (value == -1) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  }
  void SetTargetFrameRate(int fps) override { targetFrameRate_ = fps; }

  static bool IsOpenableUrl(const std::string& url) {
    for (unsigned char ch : url)
      if (ch < 0x20 || ch == 0x7f) return false;
    for (const char* scheme : {"http://", "https://", "mailto:"})
      if (url.rfind(scheme, 0) == 0 && url.size() > std::char_traits<char>::length(scheme)) return true;
    return false;
  }

 private:
  std::string version_;
  std::string fallbackClipboard_;
  int targetFrameRate_ = -1;
};
}  // namespace

std::unique_ptr<IOperatingSystem> CreateOperatingSystem(std::string appVersion) {
  return std::make_unique<DesktopOS>(std::move(appVersion));
}

}  // namespace chroma::sdl
