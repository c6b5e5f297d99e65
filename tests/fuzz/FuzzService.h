#pragma once
// The backend the server-side fuzz targets run against: a service over an
// in-memory SQLite store with the shipped word sheet and seed, logging off,
// no rate limits.
// A start that fails stops the target, naming it.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "server/service/Service.h"

namespace chroma::server {

inline std::unique_ptr<Service> OpenFuzzService(const char* target, ServerConfig& config) {
  config.database = ":memory:";
  config.backend.wordSheetPath = CHROMA_SOURCE_DIR "/assets/FilteringSheet.csv";
  config.logLevel = "off";
  // Every input comes from one address and many from one account: with
  // the rate limits on, the handlers behind them would be reached by the
  // first few inputs only.
  config.backend.limits = LimitSettings::Off();
  config.refusalPause = std::chrono::milliseconds(0);
  std::string error;
  auto service = Service::Open(config, nullptr, &error);
  if (!service || !service->SeedIfEmpty(CHROMA_SOURCE_DIR "/assets/seed", &error)) {
    std::fprintf(stderr, "%s: %s\n", target, error.c_str());
    std::abort();
  }
  return service;
}

}  // namespace chroma::server
