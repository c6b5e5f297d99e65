// chroma-server: the game backend service.
//
//   chroma-server [serve]  run the HTTP API (seeds the catalogue when empty)
//   chroma-server migrate  bring the database schema up to date
//   chroma-server seed     load assets/seed into the database
//   chroma-server reindex  rebuild the ranks in Redis from the database
//   chroma-server backup PATH
//                          copy the SQLite database, consistently, while it serves
//   chroma-server settings list every setting with its value and default
//   chroma-server operator add NAME --role viewer|support|admin
//                          add an operator of the console (password on stdin)
//
// Settings: defaults, then the TOML file (--config, default
// ./chroma-server.toml when present), then --set key=value pairs, then the
// dedicated flags. SIGHUP reads them again and puts the live ones in force
// (ListSettings in ServerConfig.h says which). The seed directory, the word sheet and the game's browser
// build default to the server's data folder beside the program (DataFolder.h).
#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <sys/resource.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <filesystem>
#include <iostream>
#include <optional>

#include "server/app/DataFolder.h"
#include "server/console/Console.h"
#include "server/console/OperatorCommand.h"
#include "server/console/PasswordChecks.h"
#include "server/http/HttpServer.h"
#include "server/seed/Seed.h"
#include "server/service/JsonLog.h"
#include "server/service/Service.h"

using namespace chroma::server;

namespace {

enum class Verb { Serve, Migrate, Seed, Reindex, OperatorAdd, Backup, Settings };

// The command line as given; unset flags leave the settings as they are.
struct Flags {
  Verb verb = Verb::Serve;
  std::string configPath = "chroma-server.toml";
  bool explicitConfig = false;
  std::vector<std::string> sets;
  std::optional<std::string> database, seedDir, playFolder, address, logLevel, wordSheet, googleEndpoint;
  std::optional<uint16_t> port;
  std::optional<int> threads, workers;
  std::optional<size_t> bodyLimit;
  std::string operatorName, operatorRole;
  std::string backupPath;
};

// Every setting with its default, for --help.
std::string SettingsHelp() {
  std::string out = "Settings (key = default; \"live\": SIGHUP puts a new value in force), in the TOML file or --set key=value:\n";
  for (const auto& s : ListSettings(ServerConfig{}))
    out += "  " + s.key + " = " + s.value + (s.live ? "   (live)" : "") + "\n";
  return out;
}

// An exit code when the program ends here (--help, a bad flag).
std::optional<int> ParseCommandLine(int argc, char** argv, Flags& f) {
  CLI::App app{"chroma-server: the Chroma Climb game backend (HTTP/JSON over SQLite)"};
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", CHROMA_VERSION);
  auto* configOpt = app.add_option("-c,--config", f.configPath, "TOML settings file (default ./chroma-server.toml)");
  app.add_option("--set", f.sets, "override a setting: key=value in TOML, e.g. scripts.revive_price=60");
  app.add_option("--database", f.database, "SQLite database file, or a postgresql:// URI");
  app.add_option("--seed-dir", f.seedDir, "seed content directory (default: share/chroma-server/seed beside the program's folder)");
  app.add_option("--play-folder", f.playFolder,
                 "the game's browser build, served under /play (default: share/chroma-server/play beside the "
                 "program's folder, or the build tree's build/web/play)");
  app.add_option("--address", f.address, "listen address");
  app.add_option("--port", f.port, "listen port (0: any free port)");
  app.add_option("--threads", f.threads, "I/O threads (read requests, write replies)");
  app.add_option("--workers", f.workers, "threads that run the request handlers and their store calls");
  app.add_option("--body-limit", f.bodyLimit, "largest request body in bytes");
  app.add_option("--log-level", f.logLevel, "trace, debug, info, warn, error, critical, off");
  app.add_option("--word-sheet", f.wordSheet, "display-name word sheet (CSV; default: in share/chroma-server)");
  app.add_option("--google-token-endpoint", f.googleEndpoint, "OAuth 2.0 token endpoint for Google sign-in");
  auto* serve = app.add_subcommand("serve", "run the HTTP API (the default)");
  auto* migrate = app.add_subcommand("migrate", "apply the database migrations");
  auto* seed = app.add_subcommand("seed", "load the seed catalogue and title data");
  auto* reindex = app.add_subcommand("reindex", "rebuild the rank index in Redis from the database (rank_index = \"redis\")");
  auto* backup = app.add_subcommand("backup", "copy the SQLite database to a new file, consistently, while servers run");
  backup->add_option("path", f.backupPath, "the new file")->required();
  auto* settings = app.add_subcommand("settings", "list every setting with its value (after the file and flags) and its default");
  app.footer(SettingsHelp());
  auto* op = app.add_subcommand("operator", "manage the operators of the console");
  auto* opAdd = op->add_subcommand("add", "add an operator; the password is read from standard input");
  opAdd->add_option("name", f.operatorName, "the operator's name")->required();
  opAdd->add_option("--role", f.operatorRole, "viewer, support or admin")
      ->required()
      ->check(CLI::IsMember({"viewer", "support", "admin"}));
  op->require_subcommand(1);
  // Settings may come before or after the verb: "chroma-server serve --port 8080".
  for (auto* sub : {serve, migrate, seed, reindex, backup, settings, op, opAdd}) sub->fallthrough();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  f.explicitConfig = configOpt->count() > 0;
  if (!serve->parsed() && migrate->parsed()) f.verb = Verb::Migrate;
  if (!serve->parsed() && seed->parsed()) f.verb = Verb::Seed;
  if (!serve->parsed() && reindex->parsed()) f.verb = Verb::Reindex;
  if (opAdd->parsed()) f.verb = Verb::OperatorAdd;
  if (backup->parsed()) f.verb = Verb::Backup;
  if (settings->parsed()) f.verb = Verb::Settings;
  return std::nullopt;
}

// Each --set key=value as a line of TOML. Bare words are texts: --set google.client_id=abc.
bool ApplySets(const std::vector<std::string>& sets, ServerConfig& config, std::string* error) {
  for (const auto& kv : sets) {
    auto eq = kv.find('=');
    if (eq == std::string::npos) {
      *error = "--set needs key=value, got " + kv;
      return false;
    }
    std::string value = kv.substr(eq + 1);
    bool quoted = !value.empty() && (value.front() == '"' || value.front() == '[' || value.front() == '\'');
    bool number = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
    bool boolean = value == "true" || value == "false";
    if (!quoted && !number && !boolean) value = "\"" + value + "\"";
    if (!LoadConfigText(kv.substr(0, eq) + " = " + value, config, error)) return false;
  }
  return true;
}

void ApplyFlags(const Flags& f, ServerConfig& config) {
  if (f.database) config.database = *f.database;
  if (f.seedDir) config.seedDir = *f.seedDir;
  if (f.playFolder) config.playFolder = *f.playFolder;
  if (f.address) config.address = *f.address;
  if (f.port) config.port = *f.port;
  if (f.threads) config.threads = *f.threads;
  if (f.workers) config.workers = *f.workers;
  if (f.bodyLimit) config.bodyLimit = *f.bodyLimit;
  if (f.logLevel) config.logLevel = *f.logLevel;
  if (f.wordSheet) config.backend.wordSheetPath = *f.wordSheet;
  if (f.googleEndpoint) config.backend.google.tokenEndpoint = *f.googleEndpoint;
}

// Defaults (the data folder's files among them), then the settings file,
// then --set pairs, then the dedicated flags; checked whole.
bool LoadSettings(const Flags& f, ServerConfig& config, std::string* error) {
  const auto data = FindDataFolder();
  config.seedDir = (data / "seed").string();
  config.backend.wordSheetPath = (data / "FilteringSheet.csv").string();
  config.playFolder = FindPlayFolder().string();
  if (f.explicitConfig || std::filesystem::exists(f.configPath)) {
    if (!LoadConfigFile(f.configPath, config, error)) return false;
  }
  if (!ApplySets(f.sets, config, error)) return false;
  ApplyFlags(f, config);
  if (!IsLogLevel(config.logLevel)) {
    *error = "log_level \"" + config.logLevel + "\" is not one of trace, debug, info, warn, error, critical, off";
    return false;
  }
  return true;
}

// The console's listener: its own address, port and threads, the HTTP
// limits of the game's listener.
HttpServer::Options ConsoleListenOptions(const ServerConfig& config) {
  HttpServer::Options o = ListenOptions(config);
  o.address = config.console.address;
  o.port = config.console.port;
  o.threads = config.console.threads;
  // Operators come through one tunnel or proxy: no cap per address.
  o.maxConnections = config.console.maxConnections;
  o.maxConnectionsPerAddress = 0;
  o.atOnce = nullptr;
  return o;
}

// A failed start is said on standard error whatever the log level.
int Fail(const std::string& what) {
  spdlog::error("{}", what);
  if (spdlog::get_level() > spdlog::level::err) std::cerr << "chroma-server: " << what << "\n";
  return 1;
}

// Opens the store (migrating it) and wires the service; logs why it could not.
std::unique_ptr<Service> OpenService(const ServerConfig& config) {
  std::string error;
  auto service = Service::Open(config, nullptr, &error);
  if (!service) Fail(error);
  return service;
}

int Migrate(const ServerConfig& config) {
  auto service = OpenService(config);
  if (!service) return 1;
  spdlog::info("database {} is at schema version {}", config.database, service->schemaVersion());
  return 0;
}

int Seed(const ServerConfig& config) {
  auto service = OpenService(config);
  if (!service) return 1;
  SeedReport report;
  std::string error;
  if (!LoadSeed(service->backend(), config.seedDir, &report, &error)) return Fail("seeding failed: " + error);
  spdlog::info("seeded {} catalogue(s), {} items, {} title keys from {}", report.catalogs, report.items,
               report.titleKeys, config.seedDir);
  return 0;
}

int Reindex(const ServerConfig& config) {
  std::string error;
  auto players = ReindexRanks(config, &error);
  if (!players) return Fail(error);
  spdlog::info("rank index rebuilt in Redis from {}: {} players", config.database, *players);
  return 0;
}

int Backup(const ServerConfig& config, const std::string& path) {
  std::string error;
  if (!BackupDatabase(config, path, &error)) return Fail("backup failed: " + error);
  spdlog::info("database {} copied to {}", config.database, path);
  return 0;
}

int PrintSettings(const ServerConfig& config) {
  auto defaults = ListSettings(ServerConfig{});
  auto values = ListSettings(config);
  for (size_t i = 0; i < values.size(); ++i) {
    std::cout << values[i].key << " = " << values[i].value;
    if (i < defaults.size() && defaults[i].value != values[i].value) std::cout << "   # default " << defaults[i].value;
    if (values[i].live) std::cout << "   # live";
    std::cout << "\n";
  }
  return 0;
}

int OperatorAdd(const ServerConfig& config, const Flags& f) {
  auto service = OpenService(config);
  if (!service) return 1;
  SystemClock clock;
  return console::RunOperatorAdd(service->store(), clock, config.console, f.operatorName, f.operatorRole, std::cin,
                                 std::cerr);
}

// Blocks the stop signals in this thread and in every thread it starts
// afterwards, so only WaitForStopSignal receives them.
sigset_t BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

int WaitForSignal(const sigset_t& signals) {
  int sig = 0;
  sigwait(&signals, &sig);
  return sig;
}

// A process starts with a low soft limit on its descriptors (often 1024)
// under a higher hard one: the server takes all it is allowed.
void RaiseDescriptorLimit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0) spdlog::warn("cannot raise the descriptor limit to {}", files.rlim_max);
}

// SIGHUP: the settings read again; the live ones put in force, the others
// named as waiting for a restart. A file that does not load changes nothing.
void Reload(const Flags& flags, ServerConfig& running, Service& service) {
  ServerConfig next;
  std::string error;
  if (!LoadSettings(flags, next, &error)) {
    spdlog::error("SIGHUP: the settings were not reloaded, the running ones stay: {}", error);
    return;
  }
  ServerConfig applied = WithLiveSettings(running, next);
  std::string live, restart;
  for (const auto& c : ChangedSettings(running, next))
    (c.live ? live : restart) += (c.live ? live : restart).empty() ? c.key + " = " + c.value : ", " + c.key + " = " + c.value;
  running = applied;
  spdlog::set_level(spdlog::level::from_str(running.logLevel));
  service.backend().UpdateSettings(running.backend);
  spdlog::info("SIGHUP: settings reloaded from {}; in force now: {}; need a restart: {}", flags.configPath,
               live.empty() ? "none changed" : live, restart.empty() ? "none" : restart);
}

// A listen error, with the setting that moves the listener.
std::string ListenError(const std::string& what, const std::string& setting) {
  return what + " (set " + setting + " to another port, or stop what holds it)";
}

int Serve(const Flags& flags, ServerConfig config) {
  RaiseDescriptorLimit();
  auto service = OpenService(config);
  if (!service) return 1;
  std::string error;
  if (!service->SeedIfEmpty(config.seedDir, &error)) return Fail("seeding failed: " + error);
  sigset_t signals = BlockStopSignals();
  service->StartHousekeeping(config.housekeepingInterval);
  service->StartProbing(config);
  const Service& game = *service;
  SystemClock clock;
  // Password checks in processes apart, when the console listens at all.
  std::error_code ec;
  const std::string self = config.console.enabled ? std::filesystem::read_symlink("/proc/self/exe", ec).string() : "";
  console::Console operatorConsole(service->store(), service->backend(), clock, config.console, self);
  operatorConsole.ServeMetrics([&game](const ApiRequest& r) { return game.router().Metrics(r); });
  // The live figures count the API's requests, not the page's files.
  HttpServer::Options listen = ListenOptions(config);
  listen.metrics = &service->backend().metrics();
  HttpServer server(listen, [&game, &operatorConsole](const ApiRequest& r) {
    ApiResponse out = game.Handle(r);
    if (!game.ServesPage(r)) operatorConsole.CountGameRequest(r, out);
    return out;
  });
  // Every listener is bound before the server says it listens.
  if (!server.Start(&error)) return Fail(ListenError(error, "http.port (--port)"));
  std::unique_ptr<HttpServer> consoleServer;
  if (config.console.enabled) {
    consoleServer = std::make_unique<HttpServer>(ConsoleListenOptions(config),
                                                 [&operatorConsole](const ApiRequest& r) { return operatorConsole.Handle(r); });
    if (!consoleServer->Start(&error)) return Fail("console: " + ListenError(error, "console.port"));
  }
  spdlog::info("listening on {}:{} with {} I/O threads and {} workers, at most {} connections ({} per address), "
               "database {} (schema {})",
               config.address, server.port(), config.threads, config.workers, server.connectionLimit(),
               config.maxConnectionsPerAddress, config.database, service->schemaVersion());
  spdlog::info("the game in a browser: http://{}:{}/play/ (files from {}{})", config.address, server.port(),
               config.playFolder, std::filesystem::is_directory(config.playFolder) ? "" : ", missing: run ./dev web");
  if (consoleServer) spdlog::info("console listening on http://{}:{}/", config.console.address, consoleServer->port());
  // The console's figures add up every process's counts in the store.
  struct Sharer {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
  } sharer;
  sharer.thread = std::thread([&sharer, &operatorConsole, id = ProcessId()] {
    std::unique_lock lock(sharer.mutex);
    while (!sharer.wake.wait_for(lock, std::chrono::seconds(5), [&] { return sharer.stop; })) {
      lock.unlock();
      operatorConsole.ShareCounts(id);
      lock.lock();
    }
  });
  int sig = 0;
  while ((sig = WaitForSignal(signals)) == SIGHUP) Reload(flags, config, *service);
  {
    std::lock_guard lock(sharer.mutex);
    sharer.stop = true;
  }
  sharer.wake.notify_all();
  sharer.thread.join();
  spdlog::info("signal {} received: stopping; requests in flight get up to {} s (http.shutdown_grace_seconds)", sig,
               config.shutdownGrace.count());
  if (consoleServer) consoleServer->Stop();
  server.Stop();
  operatorConsole.ShareCounts(ProcessId());
  spdlog::info("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The console's password checks, in a process apart (PasswordChecks.h):
  // not a verb for people, so not in --help.
  if (argc == 2 && std::string_view(argv[1]) == "password-checker") return console::RunPasswordChecker(0);
  Flags flags;
  if (auto exitCode = ParseCommandLine(argc, argv, flags)) return *exitCode;
  ServerConfig config;
  std::string error;
  if (!LoadSettings(flags, config, &error)) {
    std::cerr << "chroma-server: " << error << "\n";
    return 2;
  }
  UseJsonLog(config.logLevel);
  switch (flags.verb) {
    case Verb::Serve: return Serve(flags, config);
    case Verb::Backup: return Backup(config, flags.backupPath);
    case Verb::Settings: return PrintSettings(config);
    case Verb::Migrate: return Migrate(config);
    case Verb::Seed: return Seed(config);
    case Verb::Reindex: return Reindex(config);
    case Verb::OperatorAdd: return OperatorAdd(config, flags);
  }
  return 0;
}
