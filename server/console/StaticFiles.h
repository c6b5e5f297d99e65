// The console's page: a fixed table from request path to a file built into
// the program. A path outside the table is not found; nothing of a request
// reaches the file system. The answer itself is ServeStaticFile's
// (server/api/StaticFiles.h).
#pragma once

#include <string_view>

#include "server/api/StaticFiles.h"

namespace chroma::server::console {

const StaticFile* FindStaticFile(std::string_view path);

}  // namespace chroma::server::console
