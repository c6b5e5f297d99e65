// The console's page: a fixed table from request path to a file built into
// the program. A path outside the table is not found; nothing of a request
// reaches the file system.
#pragma once

#include <string_view>

namespace chroma::server::console {

struct StaticFile {
  std::string_view path;         // "/console.js"
  std::string_view contentType;  // "text/javascript; charset=utf-8"
  std::string_view body;
};

const StaticFile* FindStaticFile(std::string_view path);

}  // namespace chroma::server::console
