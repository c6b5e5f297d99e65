/*
 * Fills the backend from a folder of JSON files, reading, parsing and storing one file before
 * opening the next. The first failure ends the load, and nothing here undoes what earlier files
 * stored. The start-up path asks the backend first and runs the same load only when the configured
 * catalogue is empty.
 */
#include "server/seed/Seed.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "protocol/RecordsJson.h"

namespace chroma::server {

namespace fs = std::filesystem;

namespace {

bool ReadFile(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace

bool LoadSeed(Backend& backend, const std::string& seedDir, SeedReport* report, std::string* error) {
  SeedReport r;
  std::error_code ec;
  if (!fs::is_directory(seedDir, ec)) {
    if (error) *error = "seed directory " + seedDir + " not found";
    return false;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(seedDir, ec)) files.push_back(entry.path());
  // Directory order is unspecified, so sorting fixes which file is stored first and which error is
  // reported.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::string name = path.filename().string();
    if (path.extension() != ".json") continue;
    std::string text;
    // Runs before the name is checked, so an unreadable .json file of any name fails the load.
    if (!ReadFile(path, text)) {
      if (error) *error = "cannot read " + path.string();
      return false;
    }
    if (name.rfind("catalog-", 0) == 0) {
      // Cuts the 8 characters of "catalog-" and the 5 of ".json": "catalog-v2.json" has 15,
      // leaving 2, "v2".
      std::string version = name.substr(8, name.size() - 8 - 5);
      auto items = protocol::Parse<std::vector<protocol::CatalogItem>>(text);
      if (!items) {
        if (error) *error = path.string() + ": " + items.error();
        return false;
      }
      auto done = backend.ReplaceCatalog(version, items.value());
      if (!done) {
        if (error) *error = done.error().message;
        return false;
      }
      r.catalogs++;
      r.items += static_cast<int>(items->size());
    } else if (name == "title-data.json") {
      // With exceptions off, bad JSON comes back as a discarded value, tested below.
      auto j = nlohmann::json::parse(text, nullptr, false);
      if (j.is_discarded() || !j.is_object()) {
        if (error) *error = path.string() + ": expected a JSON object";
        return false;
      }
      for (auto it = j.begin(); it != j.end(); ++it) {
        // A string is stored without its quotes; the number 5 becomes "5".
        std::string value = it->is_string() ? it->get<std::string>() : it->dump();
        auto done = backend.SetTitleData(it.key(), value);
        if (!done) {
          if (error) *error = done.error().message;
          return false;
        }
        r.titleKeys++;
      }
    }
  }
  // Reached only on success, so a failed load leaves the caller's report untouched.
  if (report) *report = r;
  return true;
}

bool SeedIfEmpty(Backend& backend, const std::string& seedDir, std::string* error) {
  auto empty = backend.CatalogEmpty(backend.settings().scripts.catalogVersion);
  if (!empty) {
    if (error) *error = empty.error().message;
    return false;
  }
  if (!empty.value()) return true;
  SeedReport report;
  if (!LoadSeed(backend, seedDir, &report, error)) return false;
  spdlog::info("seeded {} catalogue(s), {} items, {} title keys from {}", report.catalogs, report.items,
               report.titleKeys, seedDir);
  return true;
}

}  // namespace chroma::server
