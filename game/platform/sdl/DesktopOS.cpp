// The desktop's operating-system services. Links open through xdg-open,
// started directly with an argument vector (never through a shell), and only
// for web and mail addresses; its exit status says whether the link opened.
//
// Saved documents go to the user's download folder (XDG_DOWNLOAD_DIR of
// user-dirs.dirs, else ~/Downloads) when it exists, else to the game's data
// folder. The file is created exclusively (O_EXCL, no symbolic link
// followed) with mode 0600, so an existing file is never replaced and no one
// else on the machine can read the personal data in it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "game/platform/Engine.h"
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

namespace fs = std::filesystem;

// XDG_DOWNLOAD_DIR from user-dirs.dirs: a line XDG_DOWNLOAD_DIR="$HOME/Downloads"
// (an absolute path, or one under $HOME); empty when absent.
fs::path XdgDownloadDir(const fs::path& home) {
  fs::path config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') config = c;
  else config = home / ".config";
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME/", 0) == 0) return home / value.substr(6);
    if (!value.empty() && value.front() == '/') return value;
  }
  return {};
}

// The folder documents are saved in.
fs::path DocumentFolder(const fs::path& dataFolder) {
  std::error_code ec;
  if (const char* h = std::getenv("HOME"); h && *h == '/') {
    const fs::path home = h;
    for (const fs::path& candidate : {XdgDownloadDir(home), home / "Downloads"})
      if (!candidate.empty() && fs::is_directory(candidate, ec)) return candidate;
  }
  return dataFolder;
}

std::string LocalDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
  return buf;
}

// Writes all of text to a new file at path; false with errno set when the
// file exists or cannot be written (a partial file is removed).
bool WriteNewFile(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      ::close(fd);
      ::unlink(path.c_str());
      errno = saved;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0;
}

// xdg-open hands the link to the desktop's handler and exits: 0 when it
// did, non-zero when it found none or the handler failed. With no desktop
// environment it runs the browser itself and waits for it; a link still
// pending after this long has found its browser.
constexpr std::chrono::seconds kOpenerPatience{10};

void Answer(IOperatingSystem::Opened done, bool opened) {
  if (done) Engine::Get().Post([done = std::move(done), opened] { done(opened); });
}

// Looks once a frame whether the opener has exited (never blocking the
// frame) and answers with its exit status; past the deadline it answers
// "opened" and leaves the reaping to a thread.
void WatchOpener(pid_t pid, IOperatingSystem::Opened done, std::chrono::steady_clock::time_point deadline) {
  Engine::Get().Post([pid, done = std::move(done), deadline]() mutable {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) {
      const bool opened = r == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!opened)
        Debug::LogWarning("OpenURL: xdg-open could not open the link (" +
                          (r == pid && WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                         : std::string("it did not exit normally")) +
                          ")");
      if (done) done(opened);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
      if (done) done(true);
      return;
    }
    WatchOpener(pid, std::move(done), deadline);
  });
}

class DesktopOS final : public IOperatingSystem {
 public:
  DesktopOS(std::string version, std::string dataFolder)
      : version_(std::move(version)), dataFolder_(std::move(dataFolder)) {}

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

  void OpenURL(const std::string& url, Opened done) override {
    if (!IsOpenableUrl(url)) {
      Debug::LogWarning("OpenURL: refused \"" + url + "\" (only http, https and mailto addresses open)");
      Answer(std::move(done), false);
      return;
    }
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
      Debug::LogWarning(std::string("OpenURL: cannot start xdg-open (") + std::strerror(rc) + ")");
      Answer(std::move(done), false);
      return;
    }
    WatchOpener(pid, std::move(done), std::chrono::steady_clock::now() + kOpenerPatience);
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

  SavedDocument SaveDocument(const std::string& stem, const std::string& text) override {
    if (!IsDocumentStem(stem)) return {{}, "not a document name"};
    const fs::path folder = DocumentFolder(dataFolder_);
    if (folder.empty()) return {{}, "no folder to save documents in"};
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string base = stem + "-" + LocalDate();
    // A second document of the same day gets a number instead of replacing
    // the first.
    for (int n = 1; n <= 99; ++n) {
      const fs::path path = folder / (base + (n == 1 ? "" : "-" + std::to_string(n)) + ".json");
      if (WriteNewFile(path, text)) return {path.string(), {}};
      if (errno != EEXIST) {
        const std::string why = std::strerror(errno);
        Debug::LogWarning("SaveDocument: the document could not be written (" + why + ")");
        return {{}, why};
      }
    }
    return {{}, "too many documents of this name today"};
  }

  static bool IsOpenableUrl(const std::string& url) {
    for (unsigned char ch : url)
      if (ch < 0x20 || ch == 0x7f) return false;
    for (const char* scheme : {"http://", "https://", "mailto:"})
      if (url.rfind(scheme, 0) == 0 && url.size() > std::char_traits<char>::length(scheme)) return true;
    return false;
  }

 private:
  std::string version_;
  std::string dataFolder_;
  std::string fallbackClipboard_;
  int targetFrameRate_ = -1;
};
}  // namespace

std::unique_ptr<IOperatingSystem> CreateOperatingSystem(std::string appVersion, std::string dataFolder) {
  return std::make_unique<DesktopOS>(std::move(appVersion), std::move(dataFolder));
}

}  // namespace chroma::sdl
