/*
 * Looks a request path up in a fixed route table and returns the matching built-in file, or null
 * when no path matches exactly.
 */
#include "server/console/StaticFiles.h"

#include <array>

#include "server/console/EmbeddedFiles.h"

namespace chroma::server::console {

namespace {

struct Route {
  std::string_view path;
  std::string_view file;
};

constexpr std::array<Route, 4> kRoutes = {{
    {"/", "index.html"},
    {"/index.html", "index.html"},
    {"/console.css", "console.css"},
    {"/console.js", "console.js"},
}};

}  // namespace

// The console sends "Cache-Control: no-store" with every answer, so its
// files carry no validators.
const StaticFile* FindStaticFile(std::string_view path) {
  // Built once, on the first call, in the order of kRoutes, so one index serves both tables.
  // Static storage keeps the returned pointers valid after the call.
  static const auto files = [] {
    std::array<StaticFile, kRoutes.size()> out{};
    for (size_t i = 0; i < kRoutes.size(); ++i) {
      out[i].contentType = ContentTypeOf(kRoutes[i].file);
      for (size_t f = 0; f < kEmbeddedFileCount; ++f)
        if (kEmbeddedFiles[f].name == kRoutes[i].file) out[i].body = kEmbeddedFiles[f].bytes;
    }
    return out;
  }();
  for (size_t i = 0; i < kRoutes.size(); ++i)
    if (kRoutes[i].path == path) return &files[i];
  return nullptr;
}

}  // namespace chroma::server::console
