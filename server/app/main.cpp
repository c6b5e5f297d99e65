// chroma-server: the game backend service.
//
//   chroma-server [serve]  run the HTTP API (seeds the catalogue when empty)
//   chroma-server migrate  bring the database schema up to date
//   chroma-server seed     load assets/seed into the database
//
// Settings: defaults, then the TOML file (--config, default
// ./chroma-server.toml when present), then --set key=value pairs, then the
// dedicated flags.
#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <csignal>
#include <filesystem>
#include <iostream>

#include "server/http/HttpServer.h"
#include "server/service/JsonLog.h"
#include "server/seed/Seed.h"
#include "server/service/Service.h"

using namespace chroma::server;

namespace {

int Fail(const std::string& what) {
  spdlog::error("{}", what);
  return 1;
}

int Serve(const ServerConfig& config) {
  std::string error;
  auto service = Service::Open(config, nullptr, &error);
  if (!service) return Fail(error);
  if (!service->SeedIfEmpty(config.seedDir, &error)) return Fail("seeding failed: " + error);

  // Block the stop signals in every thread; the main thread waits for them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  HttpServer::Options o;
  o.address = config.address;
  o.port = config.port;
  o.threads = config.threads;
  o.bodyLimit = config.bodyLimit;
  o.readTimeout = config.readTimeout;
  o.idleTimeout = config.idleTimeout;
  const Router& router = service->router();
  HttpServer server(o, [&router](const ApiRequest& r) { return router.Handle(r); });
  if (!server.Start(&error)) return Fail(error);
  spdlog::info("listening on {}:{} with {} threads, database {} (schema {})", config.address, server.port(),
               config.threads, config.database, service->schemaVersion());
  int sig = 0;
  sigwait(&signals, &sig);
  spdlog::info("signal {} received: stopping", sig);
  server.Stop();
  spdlog::info("stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"chroma-server: the Chroma Climb game backend (HTTP/JSON over SQLite)"};
  app.require_subcommand(0, 1);
  ServerConfig defaults;
  std::string configPath = "chroma-server.toml";
  std::vector<std::string> sets;
  std::optional<std::string> database, seedDir, address, logLevel, wordSheet, googleEndpoint;
  std::optional<uint16_t> port;
  std::optional<int> threads;
  std::optional<size_t> bodyLimit;
  auto* configOpt = app.add_option("-c,--config", configPath, "TOML settings file (default ./chroma-server.toml)");
  app.add_option("--set", sets, "override a setting: key=value in TOML, e.g. scripts.revive_price=60");
  app.add_option("--database", database, "SQLite database file");
  app.add_option("--seed-dir", seedDir, "seed content directory");
  app.add_option("--address", address, "listen address");
  app.add_option("--port", port, "listen port (0: any free port)");
  app.add_option("--threads", threads, "worker threads");
  app.add_option("--body-limit", bodyLimit, "largest request body in bytes");
  app.add_option("--log-level", logLevel, "trace, debug, info, warn, error");
  app.add_option("--word-sheet", wordSheet, "display-name word sheet (CSV)");
  app.add_option("--google-token-endpoint", googleEndpoint, "OAuth 2.0 token endpoint for Google sign-in");
  auto* serve = app.add_subcommand("serve", "run the HTTP API (the default)");
  auto* migrate = app.add_subcommand("migrate", "apply the database migrations");
  auto* seed = app.add_subcommand("seed", "load the seed catalogue and title data");
  // Settings may come before or after the verb: "chroma-server serve --port 8080".
  for (auto* sub : {serve, migrate, seed}) sub->fallthrough();
  CLI11_PARSE(app, argc, argv);

  ServerConfig config;
  std::string error;
  bool explicitConfig = configOpt->count() > 0;
  if (explicitConfig || std::filesystem::exists(configPath)) {
    if (!LoadConfigFile(configPath, config, &error)) {
      std::cerr << error << "\n";
      return 2;
    }
  }
  for (const auto& kv : sets) {
    auto eq = kv.find('=');
    if (eq == std::string::npos) {
      std::cerr << "--set needs key=value, got " << kv << "\n";
      return 2;
    }
    std::string value = kv.substr(eq + 1);
    // Bare words are texts: --set google.client_id=abc.
    bool quoted = !value.empty() && (value.front() == '"' || value.front() == '[' || value.front() == '\'');
    bool number = !value.empty() && value.find_first_not_of("-0123456789") == std::string::npos;
    bool boolean = value == "true" || value == "false";
    if (!quoted && !number && !boolean) value = "\"" + value + "\"";
    if (!LoadConfigText(kv.substr(0, eq) + " = " + value, config, &error)) {
      std::cerr << error << "\n";
      return 2;
    }
  }
  if (database) config.database = *database;
  if (seedDir) config.seedDir = *seedDir;
  if (address) config.address = *address;
  if (port) config.port = *port;
  if (threads) config.threads = *threads;
  if (bodyLimit) config.bodyLimit = *bodyLimit;
  if (logLevel) config.logLevel = *logLevel;
  if (wordSheet) config.backend.wordSheetPath = *wordSheet;
  if (googleEndpoint) config.backend.google.tokenEndpoint = *googleEndpoint;

  UseJsonLog(config.logLevel);

  if (serve->parsed() || (!migrate->parsed() && !seed->parsed())) return Serve(config);
  auto service = Service::Open(config, nullptr, &error);
  if (!service) return Fail(error);
  if (migrate->parsed()) {
    spdlog::info("database {} is at schema version {}", config.database, service->schemaVersion());
    return 0;
  }
  if (seed->parsed()) {
    SeedReport report;
    if (!LoadSeed(service->backend(), config.seedDir, &report, &error)) return Fail("seeding failed: " + error);
    spdlog::info("seeded {} catalogue(s), {} items, {} title keys from {}", report.catalogs, report.items,
                 report.titleKeys, config.seedDir);
    return 0;
  }
  return 0;
}
