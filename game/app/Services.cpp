#include "game/app/Services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "game/backend/BackendAnalytics.h"
#include "game/content/DataContent.h"
#include "game/data/ColorManager.h"
#include "game/framework/ReducedMotion.h"
#include "game/framework/GameSettings.h"
#include "game/framework/StartupProblem.h"
#include "game/platform/CompositeAnalytics.h"
#include "game/platform/DataFolder.h"
#include "game/platform/Engine.h"
#include "game/platform/FilePreferences.h"
#include "game/platform/HouseAdNetwork.h"
#include "game/platform/JsonLinesAnalytics.h"
#include "game/platform/Log.h"
#include "game/platform/LoopbackSignIn.h"
#include "game/platform/MemoryPreferences.h"
#include "game/platform/Time.h"
#include "game/platform/embedded/EmbeddedTransport.h"
#include "game/platform/headless/HeadlessServices.h"
#include "game/platform/net/CurlTransport.h"

namespace chroma::app {

namespace fs = std::filesystem;

// The preference the chosen language is kept under (TableLocalization's).
constexpr const char* kLanguageKey = "language";
constexpr const char* kUnwritableTerm = "name_data_folder_unwritable";

struct AppServices::Impl {
  std::string dataDir;
  std::unique_ptr<IBackendTransport> transport;
  CurlTransport* curl = nullptr;
  std::unique_ptr<BackendAnalytics> backendAnalytics;
  std::unique_ptr<CompositeAnalytics> analytics;
  // Persistent.
  std::unique_ptr<FilePreferences> prefs;
  std::unique_ptr<JsonLinesAnalytics> fileAnalytics;
  std::unique_ptr<HouseAdNetwork> ads;
  std::unique_ptr<RecordingOS> recordingOS;  // without a front end's own
  std::unique_ptr<LoopbackSignIn> signIn;
  // A data folder that cannot be written: preferences in memory only.
  std::unique_ptr<MemoryPreferences> memoryPrefs;
  // Ephemeral.
  std::unique_ptr<HeadlessServices> headless;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  double lastFlush = 0;
};

std::string DefaultDataDir() {
  if (!GameSettings::Get().dataDir.empty()) return GameSettings::Get().dataDir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return (fs::path(xdg) / "chroma").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (fs::path(home) / ".local" / "share" / "chroma").string();
  return (fs::temp_directory_path() / "chroma").string();
}

std::string DataFolderProblem(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.message();
  // The probe's name is this process's own, so two games never share one.
  const fs::path probe = fs::path(folder) / (".chroma-write-check-" + std::to_string(::getpid()));
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::strerror(errno);
  const bool wrote = ::write(fd, "x", 1) == 1;
  const int writeErrno = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return wrote ? std::string() : std::string(std::strerror(writeErrno));
}

std::string UnwritableDataFolderMessage(const std::string& folder, const std::string& why) {
  return "the game cannot save in its data folder " + folder + " (" + why +
         "). Make that folder writable for your user, or start the game with --data-dir and a folder you can "
         "write to (dataDir in chroma.toml). Nothing was changed.";
}

AppServices::AppServices() : impl_(std::make_unique<Impl>()) {}

AppServices::~AppServices() {
  if (impl_->backendAnalytics) impl_->backendAnalytics->Flush();
  *impl_->alive = false;
  RemoveServices();
  StartupProblem::Clear();
}

const std::string& AppServices::dataDir() const { return impl_->dataDir; }

namespace {
// The embedded backend on a database file. One that cannot be opened (a
// damaged file, another program's) is never replaced silently: the error
// names the file and the way out, and only with --fresh-backend is the file
// moved aside, with its journal files, for a fresh one.
std::unique_ptr<EmbeddedTransport> OpenEmbedded(const EmbeddedTransport::Options& options, bool fresh,
                                                std::string* error) {
  std::string why;
  auto embedded = EmbeddedTransport::Open(options, &why);
  if (embedded) return embedded;
  const fs::path file = options.databasePath;
  std::error_code ec;
  if (options.databasePath == ":memory:" || !fs::exists(file, ec)) {
    if (error) *error = "the embedded backend could not start: " + why;
    return nullptr;
  }
  if (!fresh) {
    if (error)
      *error = "the game's backend database " + file.string() + " cannot be opened (" + why +
               "). Nothing was changed. To start with a fresh one, move that file aside (for example rename it "
               "to " + file.filename().string() + ".damaged), or start the game with --fresh-backend to have it "
               "moved aside for you; the coins and items stored in it stay in the moved file.";
    return nullptr;
  }
  auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  fs::path aside = file;
  aside += ".damaged-" + std::to_string(stamp.count());
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path from = file;
    from += suffix;
    fs::path to = aside;
    to += suffix;
    if (fs::exists(from, ec)) fs::rename(from, to, ec);
    if (ec) {
      if (error) *error = "cannot move " + from.string() + " aside: " + ec.message();
      return nullptr;
    }
  }
  Debug::LogWarning("the backend database " + file.string() + " could not be opened (" + why + "); moved aside to " +
                    aside.string() + ", starting with a fresh one");
  embedded = EmbeddedTransport::Open(options, &why);
  if (!embedded && error) *error = "the embedded backend could not start: " + why;
  return embedded;
}

// Runs fn once per frame from the engine's queue, for as long as alive holds.
void EveryFrame(std::shared_ptr<bool> alive, std::function<void()> fn) {
  Engine::Get().Post([alive, fn]() {
    if (!*alive) return;
    fn();
    EveryFrame(alive, fn);
  });
}
}  // namespace

std::unique_ptr<AppServices> AppServices::Install(ServiceMode mode, const Services& frontEnd, std::string* error,
                                                  UnwritableDataFolder unwritable) {
  std::unique_ptr<AppServices> self(new AppServices());
  Impl& d = *self->impl_;
  const GameSettings& settings = GameSettings::Get();
  if (mode == ServiceMode::Ephemeral && !settings.dataDir.empty()) mode = ServiceMode::Persistent;
  const bool persistent = mode == ServiceMode::Persistent;

  if (persistent) {
    d.dataDir = DefaultDataDir();
    if (const std::string why = DataFolderProblem(d.dataDir); !why.empty()) {
      const std::string message = UnwritableDataFolderMessage(d.dataDir, why);
      if (unwritable == UnwritableDataFolder::Stop) {
        if (error) *error = message;
        return nullptr;
      }
      // The game starts on nothing it would have to write: preferences in
      // memory (with the language the folder's own hold, when they can be
      // read, so the alert speaks it), no backend, no analytics; the
      // start-up shows the problem instead of signing in.
      Debug::LogError(message);
      d.memoryPrefs = std::make_unique<MemoryPreferences>();
      if (fs::exists(fs::path(d.dataDir) / FilePreferencesOptions{}.fileName)) {
        FilePreferences stored(fs::path(d.dataDir));
        if (const std::string language = stored.GetString(kLanguageKey); !language.empty())
          d.memoryPrefs->SetString(kLanguageKey, language);
      }
      if (!frontEnd.os) d.recordingOS = std::make_unique<RecordingOS>();
      Services services;
      services.preferences = d.memoryPrefs.get();
      services.os = d.recordingOS.get();
      services.localization = &content::LocalizationTables();
      InstallServices(services.With(frontEnd));
      StartupProblem::Set(kUnwritableTerm, d.dataDir);
      return self;
    }
  }

  // The backend: a server when one is named, else the core in-process.
  if (!settings.backendUrl.empty()) {
    auto curl = std::make_unique<CurlTransport>(settings.backendUrl);
    d.curl = curl.get();
    d.transport = std::move(curl);
  } else {
    EmbeddedTransport::Options o;
    o.databasePath = persistent ? (fs::path(d.dataDir) / "backend.db").string() : ":memory:";
    o.seedDir = (FindDataFolder(settings.assetsDir) / "seed").string();
    o.runSeed = settings.seed;
    auto embedded = OpenEmbedded(o, settings.freshBackend, error);
    if (!embedded) return nullptr;
    d.transport = std::move(embedded);
  }

  // Analytics: the backend's endpoint in batches, plus a JSON-lines log in
  // the data folder (or memory for ephemeral runs).
  d.analytics = std::make_unique<CompositeAnalytics>();
  d.backendAnalytics = std::make_unique<BackendAnalytics>();

  Services services;
  if (persistent) {
    d.prefs = std::make_unique<FilePreferences>(fs::path(d.dataDir));
    d.fileAnalytics = std::make_unique<JsonLinesAnalytics>(fs::path(d.dataDir) / JsonLinesAnalytics::kFileName);
    d.analytics->Add(d.fileAnalytics.get());
    HouseAdSettings ads;
    ads.seed = settings.seed;
    d.ads = std::make_unique<HouseAdNetwork>(ads);
    services.preferences = d.prefs.get();
    services.ads = d.ads.get();
    // Headless with a data folder: the OS a window would have, recording.
    if (!frontEnd.os) {
      d.recordingOS = std::make_unique<RecordingOS>();
      services.os = d.recordingOS.get();
    }
    // The Google sign-in needs a backend that exchanges its codes: a
    // chroma-server with Google settings; the embedded core has none.
    if (!settings.googleClientId.empty() && settings.backendUrl.empty()) {
      Debug::LogWarning(
          "googleClientId is set, but the embedded backend cannot exchange Google sign-in codes: the Google link "
          "needs backendUrl, a chroma-server with its [google] settings; no Google link is offered");
    } else if (!settings.googleClientId.empty()) {
      LoopbackSignInOptions google;
      google.clientId = settings.googleClientId;
      google.redirectUri = settings.googleRedirectUri;
      google.authorizationUrl = settings.googleAuthUrl;
      std::string why;
      d.signIn = LoopbackSignIn::Create(google, &why);
      if (!d.signIn) {
        if (error) *error = "the Google sign-in of googleClientId cannot start: " + why;
        return nullptr;
      }
      services.signIn = d.signIn.get();
    }
  } else {
    // Scripted ads (every load fills, every reward pays) and a platform
    // sign-in that fails (the guest road), so the run repeats exactly; it
    // says it is not there, as the desktop's is not.
    HeadlessServicesOptions o;
    o.ads = ScriptedHouseAds(settings.seed);
    o.analyticsCapacity = 1000;
    d.headless = std::make_unique<HeadlessServices>(o);
    d.headless->signIn().available = false;
    d.analytics->Add(&d.headless->analytics());
    services = d.headless->services();
  }
  d.analytics->Add(d.backendAnalytics.get());
  services.backend = d.transport.get();
  services.analytics = d.analytics.get();
  services.localization = &content::LocalizationTables();
  InstallServices(services.With(frontEnd));
  // The colour-blind mode of the settings, kept as the options switch keeps it.
  if (auto mode = ColorManager::ParseColorBlindMode(settings.colorBlindMode)) ColorManager::StoreColorBlindMode(*mode);
  // So is reduced motion asked for by the settings.
  if (settings.reducedMotion) ReducedMotion::Store(true);

  // Per frame: move HTTP transfers on, and send analytics every 30 s.
  Impl* impl = &d;
  EveryFrame(d.alive, [impl] {
    if (impl->curl) impl->curl->Pump();
    double now = Time::realtimeSinceStartupAsDouble();
    if (now - impl->lastFlush >= 30.0) {
      impl->lastFlush = now;
      impl->backendAnalytics->Flush();
    }
  });
  return self;
}

}  // namespace chroma::app
