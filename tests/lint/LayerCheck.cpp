/*
 * Reads a table of layers out of a markdown text and checks the #include lines of a source tree
 * against it. ParseLayerTable turns the rows into layers and works out, for each, the set of
 * layers it may include from. CheckTree then walks the given folders, assigns each file to a layer
 * by its path, and judges its includes by that set and by the guarded outside headers. It looks
 * that set up with at(), so the table has to come from ParseLayerTable first. Both report problems
 * as lines of text for the caller to show.
 */
#include "lint/LayerCheck.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace chroma::lint {

namespace fs = std::filesystem;

namespace {

std::string Trim(std::string s) {
  const auto b = s.find_first_not_of(" \t\r");
  // Without this return an all-blank string would hand npos to substr as its start, which throws.
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(row);
  while (std::getline(in, cell, '|')) cells.push_back(Trim(cell));
  // A row "| a | b |" splits into "", "a", "b": drop the empty first cell.
  if (!cells.empty() && cells.front().empty()) cells.erase(cells.begin());
  // Empty cells further along stay, because the caller reads the columns by position.
  return cells;
}

// The `quoted` words of a cell.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> out;
  static const std::regex word("`([^`]+)`");
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), word); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

// The comma-separated names of a cell ("engine, protocol"); "-" or "—" is none.
std::vector<std::string> Names(const std::string& cell) {
  std::vector<std::string> out;
  std::string name;
  std::istringstream in(cell);
  while (std::getline(in, name, ',')) {
    name = Trim(name);
    name.erase(std::remove(name.begin(), name.end(), '`'), name.end());
    // The dash is tested after the backticks are gone, so a quoted one counts as none too.
    if (!name.empty() && name != "-" && name != "—") out.push_back(name);
  }
  return out;
}

// compare() stops at the end of a string shorter than the prefix and finds them unequal, so short
// input is simply false. An empty prefix matches everything.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

LayerTable ParseLayerTable(const std::string& markdown, std::vector<std::string>& errors) {
  LayerTable table;
  std::istringstream in(markdown);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    // A "### " heading does not match this, so subsections stay inside the section.
    if (StartsWith(line, "## ")) {
      inSection = Trim(line) == "## Layer order";
      continue;
    }
    if (!inSection) continue;
    if (StartsWith(line, "Guarded outside headers:")) {
      table.guarded = Quoted(line);
      continue;
    }
    if (!StartsWith(Trim(line), "|")) continue;
    auto cells = Cells(line);
    // The size test comes first and guards the reads of cells[0] to cells[3] here and below. The
    // other two drop the heading row and the dashes under it.
    if (cells.size() < 4 || cells[0] == "layer" || StartsWith(cells[0], "---")) continue;
    Layer layer;
    layer.name = cells[0];
    layer.name.erase(std::remove(layer.name.begin(), layer.name.end(), '`'), layer.name.end());
    layer.dirs = Quoted(cells[1]);
    layer.buildsOn = Names(cells[2]);
    layer.outside = Quoted(cells[3]);
    table.layers.push_back(std::move(layer));
  }
  if (table.layers.empty()) {
    errors.push_back("no layer table under \"## Layer order\"");
    return table;
  }
  // These pointers stay valid because table.layers no longer grows. The checks wait until the
  // whole text is read, so the guarded line may stand above or below the table.
  std::map<std::string, const Layer*> byName;
  for (const auto& l : table.layers) {
    if (!byName.emplace(l.name, &l).second) errors.push_back("layer \"" + l.name + "\" is listed twice");
    for (const auto& o : l.outside)
      if (std::find(table.guarded.begin(), table.guarded.end(), o) == table.guarded.end())
        errors.push_back("layer \"" + l.name + "\" lists `" + o + "`, which is not a guarded outside header");
  }
  for (const auto& l : table.layers)
    for (const auto& b : l.buildsOn)
      if (!byName.count(b)) errors.push_back("layer \"" + l.name + "\" builds on unknown layer \"" + b + "\"");

  // Reach by depth-first search; a layer met again on the current path is a cycle.
  std::set<std::string> onPath;
  // Each finished set is kept in table.reach and reused. If game builds on engine and engine on
  // base, reach(game) starts with {game}, takes in {engine, base} and stores all three.
  std::function<const std::set<std::string>&(const Layer&)> reach = [&](const Layer& l) -> const std::set<std::string>& {
    if (auto it = table.reach.find(l.name); it != table.reach.end()) return it->second;
    onPath.insert(l.name);
    std::set<std::string> r{l.name};
    for (const auto& b : l.buildsOn) {
      auto it = byName.find(b);
      if (it == byName.end()) continue;
      // Skipping the edge is what ends the recursion on a cycle. A layer listing itself is caught
      // too, since its name went onto the path before this loop.
      if (onPath.count(b)) {
        errors.push_back("layers \"" + l.name + "\" and \"" + b + "\" build on each other");
        continue;
      }
      // The reference survives the later insertions into table.reach because a std::map does not
      // move its elements.
      const auto& lower = reach(*it->second);
      r.insert(lower.begin(), lower.end());
    }
    onPath.erase(l.name);
    return table.reach[l.name] = std::move(r);
  };
  for (const auto& l : table.layers) reach(l);
  return table;
}

// The longest matching directory wins: with "game/" and "game/platform/" listed,
// "game/platform/UI.h" goes to the layer of the second. The match is on plain text, so the
// trailing slash keeps out siblings whose names begin alike. Empty when no directory matches.
std::string LayerOf(const LayerTable& table, const std::string& path) {
  std::string best;
  size_t bestLength = 0;
  for (const auto& l : table.layers)
    for (const auto& d : l.dirs)
      if (StartsWith(path, d) && d.size() > bestLength) {
        best = l.name;
        bestLength = d.size();
      }
  return best;
}

namespace {

// A path with a "." or ".." segment.
bool HasDotSegment(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    // min() turns npos into the path's length for the last segment; start then passes the end and
    // the loop stops. "a/../b" yields "a", then "..", which returns true, while a name such as
    // "x..h" is no match.
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

// The directory of a layer that holds a path (the longest of its own).
std::string FolderOf(const Layer& layer, const std::string& path) {
  std::string best;
  for (const auto& d : layer.dirs)
    if (StartsWith(path, d) && d.size() > best.size()) best = d;
  return best;
}

// One include from a folder of a layer into another folder of the same
// layer, by (from, to), with the first place it happens.
using FolderIncludes = std::map<std::pair<std::string, std::string>, std::string>;

void NoteFolderInclude(const LayerTable& table, const Layer& own, const std::string& file, const std::string& target,
                       const std::string& where, FolderIncludes& out) {
  if (LayerOf(table, target) != own.name) return;
  const std::string from = FolderOf(own, file), to = FolderOf(own, target);
  if (from.empty() || to.empty() || from == to) return;
  // Cuts the ": " off the end of where, so "a.cpp:12: " is kept as "a.cpp:12". emplace leaves an
  // earlier entry alone, which keeps the first place.
  out.emplace(std::make_pair(from, to), where.substr(0, where.size() - 2));
}

}  // namespace

std::vector<std::string> CheckTree(const LayerTable& table, const fs::path& root, const std::vector<std::string>& folders) {
  std::vector<std::string> findings;
  FolderIncludes folderIncludes;
  std::map<std::string, const Layer*> byName;
  for (const auto& l : table.layers) byName[l.name] = &l;
  // Group 1 is the opening quote or bracket, group 2 the path. The anchor keeps out an include
  // behind "//".
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");

  std::vector<fs::path> files;
  for (const auto& folder : folders) {
    std::error_code ec;
    // With the error_code, a folder that cannot be opened ends the loop instead of throwing, and
    // adds no files.
    for (auto it = fs::recursive_directory_iterator(root / folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const auto ext = it->path().extension();
      if (it->is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(it->path());
    }
  }
  // Directory iteration has no set order; sorting keeps the findings, and the first place noted
  // for a folder pair, the same from run to run.
  std::sort(files.begin(), files.end());

  for (const auto& file : files) {
    // Forward slashes on every platform, as the prefixes of the table are compared as text.
    const std::string rel = fs::relative(file, root).generic_string();
    const std::string layer = LayerOf(table, rel);
    if (layer.empty()) {
      findings.push_back(rel + ": belongs to no layer (add its directory to the layer table)");
      continue;
    }
    const Layer& own = *byName.at(layer);
    const auto& reach = table.reach.at(layer);
    std::ifstream in(file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[2].str();
      const std::string where = rel + ":" + std::to_string(number) + ": ";
      // The compiler finds a relative include whatever the include view,
      // and the view's guard never sees it: the tree's headers are named
      // from its root.
      if (m[1].str() == "\"" && HasDotSegment(target)) {
        findings.push_back(where + "includes \"" + target + "\" by a relative path: name it from the tree's root");
        continue;
      }
      // A header of the tree in angle brackets would pass the guard of
      // outside headers below unseen: the tree's own are quoted.
      if (m[1].str() == "<" && !LayerOf(table, target).empty()) {
        findings.push_back(where + "includes <" + target + ">, a header of the tree, in angle brackets: write \"" +
                           target + "\"");
        continue;
      }
      if (m[1].str() == "\"") {
        const std::string to = LayerOf(table, target);
        if (!to.empty()) NoteFolderInclude(table, own, rel, target, where, folderIncludes);
        if (to.empty()) {
          findings.push_back(where + "includes \"" + target + "\", which is in no layer");
        } else if (!reach.count(to)) {
          findings.push_back(where + "layer " + layer + " includes \"" + target + "\" of layer " + to +
                             ", which it does not build on");
        }
        continue;
      }
      // The first guarded prefix that matches decides, and the layer must list that same prefix.
      // With `sys/` guarded, <sys/wait.h> needs a layer listing `sys/`; a header matching no entry
      // passes.
      for (const auto& g : table.guarded) {
        if (!StartsWith(target, g)) continue;
        if (std::find(own.outside.begin(), own.outside.end(), g) == own.outside.end())
          findings.push_back(where + "layer " + layer + " includes <" + target + ">, which only the layers listing `" +
                             g + "` may");
        break;
      }
    }
  }
  // Two sibling folders of one layer (neither inside the other) that include
  // each other are one folder in two places.
  for (const auto& [edge, place] : folderIncludes) {
    const auto& [from, to] = edge;
    // A mutual pair is stored under both orders, so only the one with the smaller name first is
    // followed and it is reported once. A folder inside the other is exempt.
    if (from > to || StartsWith(from, to) || StartsWith(to, from)) continue;
    auto back = folderIncludes.find({to, from});
    if (back == folderIncludes.end()) continue;
    findings.push_back("folders " + from + " and " + to + " of layer " + LayerOf(table, from) +
                       " include each other (" + place + ", " + back->second + "): move what both need down");
  }
  return findings;
}

}  // namespace chroma::lint
