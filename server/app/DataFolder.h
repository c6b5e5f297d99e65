#pragma once
// Where chroma-server finds its read-only files (the seed catalogue and title
// data, the display-name word sheet) when the settings do not name them
// (seed_dir, names.word_sheet): beside its own executable, never through a
// path compiled into it. First match wins:
//   1. <folder of the executable>/<data folder relative to the binaries>/chroma-server:
//      the install layout, bin/chroma-server beside share/chroma-server
//      (from the build's GNUInstallDirs, "../share" by default);
//   2. <folder of the executable>/../share/chroma-server: the build tree,
//      which keeps a copy at <build>/share/chroma-server.
// When neither exists the first is returned, so the error that follows names
// the place where the files were expected. (The game's search,
// game/platform/DataFolder.h, is the same over share/chroma.)
#include <filesystem>

namespace chroma::server {

std::filesystem::path FindDataFolder();

// The game's browser build served under /play (play_folder): the play
// folder of the installed data folder (1. above) when it exists, else the
// build tree's web build, <folder of the executable>/../../web/play
// (build/default/server/chroma-server beside build/web/play, which ./dev web
// makes). When neither exists the installed one is returned, so the page's
// 404 names where it was expected.
std::filesystem::path FindPlayFolder();

}  // namespace chroma::server
