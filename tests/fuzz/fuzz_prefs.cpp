// The preferences file reader: any bytes as the data file beside a real
// per-installation key, read back through every kind of entry. A file that
// was damaged or forged must read as absent entries, never crash.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "game/platform/FilePreferences.h"

namespace fs = std::filesystem;
using chroma::FilePreferences;

namespace {

fs::path Folder() {
  static const fs::path folder = [] {
    auto f = fs::temp_directory_path() / ("chroma-fuzz-prefs-" + std::to_string(getpid()));
    fs::create_directories(f);
    FilePreferences first(f);  // makes the key file
    first.SetInt("warm", 1);
    return f;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto folder = Folder();
  {
    std::ofstream out(folder / "prefs.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  FilePreferences prefs(folder);
  for (const char* key : {"warm", "coin", "isSound", "color3", "customId", ""}) {
    (void)prefs.HasKey(key);
    (void)prefs.GetInt(key, 7);
    (void)prefs.GetFloat(key, 0.5f);
    (void)prefs.GetBool(key, true);
    (void)prefs.GetString(key, "x");
  }
  return 0;
}
