#include "server/console/StaticFiles.h"

#include <array>

#include "server/console/EmbeddedFiles.h"

namespace chroma::server::console {

namespace {

struct Route {
  std::string_view path;
  std::string_view file;
  std::string_view contentType;
};

constexpr std::array<Route, 4> kRoutes = {{
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/console.css", "console.css", "text/css; charset=utf-8"},
    {"/console.js", "console.js", "text/javascript; charset=utf-8"},
}};

}  // namespace

const StaticFile* FindStaticFile(std::string_view path) {
  static const auto files = [] {
    std::array<StaticFile, kRoutes.size()> out{};
    for (size_t i = 0; i < kRoutes.size(); ++i) {
      out[i] = StaticFile{kRoutes[i].path, kRoutes[i].contentType, {}};
      for (size_t f = 0; f < kEmbeddedFileCount; ++f)
        if (kEmbeddedFiles[f].name == kRoutes[i].file) out[i].body = kEmbeddedFiles[f].bytes;
    }
    return out;
  }();
  for (const auto& f : files)
    if (f.path == path) return &f;
  return nullptr;
}

}  // namespace chroma::server::console
