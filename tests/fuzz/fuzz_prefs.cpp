// The preferences file reader: any bytes as the data file beside a real
// per-installation key, read back through every kind of entry. A file that
// was damaged or forged must read as absent entries, never crash.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "game/platform/FilePreferences.h"
#include "game/platform/Log.h"

namespace fs = std::filesystem;
using chroma::FilePreferences;

namespace {

// Kept for the whole process (never destroyed), so the clean-up at exit
// can still read it.
const fs::path* folder = nullptr;

const fs::path& Folder() {
  if (!folder) {
    // A damaged file is reported on every read: millions of lines, and the
    // writing is most of the time of an input.
    chroma::Debug::SetQuiet(true);
    folder = new fs::path(fs::temp_directory_path() / ("chroma-fuzz-prefs-" + std::to_string(getpid())));
    fs::create_directories(*folder);
    {
      FilePreferences first(*folder);  // makes the key file
      first.SetInt("warm", 1);
    }
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(*folder, ec);
    });
  }
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& dir = Folder();
  {
    std::ofstream out(dir / "prefs.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  FilePreferences prefs(dir);
  for (const char* key : {"warm", "coin", "isSound", "color3", "customId", ""}) {
    (void)prefs.HasKey(key);
    (void)prefs.GetInt(key, 7);
    (void)prefs.GetFloat(key, 0.5f);
    (void)prefs.GetBool(key, true);
    (void)prefs.GetString(key, "x");
  }
  return 0;
}
