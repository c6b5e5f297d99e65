/*
 * Reads the whole sheet into memory and replaces the caller's filter only once the file has
 * opened, so an empty path or a failed open leaves the filter as it was.
 */
#include "server/seed/WordSheet.h"

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

namespace chroma::server {

bool LoadWordSheet(const std::string& path, text::WordFilter& filter, std::string* error) {
  if (path.empty()) {
    spdlog::warn("no word sheet configured: display names are checked without the word filter");
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read the word sheet " + path;
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  filter = text::WordFilter::FromSheet(ss.str());
  return true;
}

}  // namespace chroma::server
