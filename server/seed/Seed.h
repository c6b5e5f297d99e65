// Seed content: the catalogue and the title data in assets/seed, loaded by
// `chroma-server seed` and, when the default catalogue is still empty, by
// `chroma-server serve` and the embedded mode on their first start.
//
//   catalog-<version>.json  an array of catalogue entries
//   title-data.json         an object: key -> text (values that are not texts
//                           are stored as their JSON text)
#pragma once

#include <string>

#include "server/core/Backend.h"

namespace chroma::server {

struct SeedReport {
  int catalogs = 0;
  int items = 0;
  int titleKeys = 0;
};

// Loads every file of the directory; false with an error text (nothing of a
// malformed file is stored).
bool LoadSeed(Backend& backend, const std::string& seedDir, SeedReport* report, std::string* error);

// Loads the seed directory when the catalogue of the settings' version is
// still empty, and logs what it loaded.
bool SeedIfEmpty(Backend& backend, const std::string& seedDir, std::string* error);

}  // namespace chroma::server
