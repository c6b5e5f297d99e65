// Numbered schema migrations of the SQL stores (one list per engine). Migration n brings the
// schema from version n-1 to n; a database records the versions it applied.
#pragma once

#include <vector>

namespace chroma::server::store {

struct Migration {
  int version;
  const char* sql;
};

const std::vector<Migration>& SqliteMigrations();
const std::vector<Migration>& PostgresMigrations();

}  // namespace chroma::server::store
