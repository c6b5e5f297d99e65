// The display-name word sheet (assets/FilteringSheet.csv), read into the word
// filter the core checks names against. Read at every start, by the server and
// by the embedded mode alike.
#pragma once

#include <string>

#include "protocol/text/NameCheck.h"

namespace chroma::server {

// An empty path leaves the filter empty (names are then checked without it,
// with a warning in the log); a path that cannot be read is an error.
bool LoadWordSheet(const std::string& path, text::WordFilter& filter, std::string* error);

}  // namespace chroma::server
