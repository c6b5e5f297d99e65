#include "server/embedded/EmbeddedBackend.h"

#include <filesystem>

#include "server/http/Service.h"

namespace chroma::server {

struct EmbeddedBackend::Impl {
  std::unique_ptr<Service> service;
};

EmbeddedBackend::EmbeddedBackend() : impl_(std::make_unique<Impl>()) {}
EmbeddedBackend::~EmbeddedBackend() = default;

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::Open(const Options& options, std::string* error) {
  ServerConfig config;
  config.backend.wordSheetPath.clear();
  if (!options.settingsFile.empty() && !LoadConfigFile(options.settingsFile, config, error)) return nullptr;
  config.database = options.databasePath.empty() ? ":memory:" : options.databasePath;
  config.seedDir = options.seedDir;
  // The word sheet sits beside the seed directory in assets/ unless the settings name one.
  if (config.backend.wordSheetPath.empty() && !options.seedDir.empty()) {
    auto sheet = std::filesystem::path(options.seedDir).parent_path() / "FilteringSheet.csv";
    std::error_code ec;
    if (std::filesystem::exists(sheet, ec)) config.backend.wordSheetPath = sheet.string();
  }
  std::unique_ptr<EmbeddedBackend> self(new EmbeddedBackend());
  self->impl_->service = Service::Open(config, nullptr, error, options.google);
  if (!self->impl_->service) return nullptr;
  if (!options.seedDir.empty() && !self->impl_->service->SeedIfEmpty(options.seedDir, error)) return nullptr;
  return self;
}

ApiResponse EmbeddedBackend::Handle(const ApiRequest& request) { return impl_->service->router().Handle(request); }

}  // namespace chroma::server
