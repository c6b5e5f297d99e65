#pragma once
// The layer check: reads the layer table of docs/architecture.md (layers,
// their directories, the layers each builds on, the outside headers each may
// include) and every #include of the checked source folders, and reports each
// include that points up or sideways, each guarded outside header included
// outside its layers, and each source file that belongs to no layer.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace chroma::lint {

struct Layer {
  std::string name;
  std::vector<std::string> dirs;      // "game/platform/", longest prefix wins
  std::vector<std::string> buildsOn;  // direct lower layers
  std::vector<std::string> outside;   // guarded header prefixes it may include
};

struct LayerTable {
  std::vector<Layer> layers;
  std::vector<std::string> guarded;  // outside header prefixes only some layers may include
  // Every layer a layer may include: itself and what it builds on, transitively.
  std::map<std::string, std::set<std::string>> reach;
};

// Parses the table under the heading "## Layer order" and the line
// "Guarded outside headers: `A` `B` ...". Errors (unknown layer named in
// "builds on", a cycle, no table) go to `errors`.
LayerTable ParseLayerTable(const std::string& markdown, std::vector<std::string>& errors);

// The layer of a path relative to the source root ("" when none).
std::string LayerOf(const LayerTable& table, const std::string& relativePath);

// Checks every .h/.cpp below root/<folder> for each folder; one line per
// finding: "game/framework/UIManager.cpp:7: ...".
std::vector<std::string> CheckTree(const LayerTable& table, const std::filesystem::path& root,
                                   const std::vector<std::string>& folders);

}  // namespace chroma::lint
