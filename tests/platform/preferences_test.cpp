/*
 * Checks the preference stores: what FilePreferences puts on disk and reads back, how it treats a
 * damaged file or an interrupted save, and that MemoryPreferences gives the same typed results.
 * Most tests write through one store, let it close, perhaps edit prefs.dat as text, and open a
 * second store on the same folder. The small helpers split that file into lines and tab-separated
 * fields and put it together again, so an edit touches only the field it aims at. Damage is
 * counted while a store opens, through a callback shared by the process, so that callback must be
 * set before the first Open.
 */
#include "game/platform/FilePreferences.h"
#include "game/platform/MemoryPreferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/platform/Log.h"
#include "game/platform/Obscured.h"

namespace chroma {
namespace {

namespace fs = std::filesystem;

// mkdtemp writes the unique name over the six X characters, so it needs the string's own writable
// buffer. Each test gets a fresh folder, which keeps tests that run side by side apart.
fs::path MakeTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "chroma-prefs-XXXXXX").string();
  char* made = ::mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return fs::path(made);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The stream closes on return, so the text is there for a store opened on
// the next line.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// getline drops the line feeds, and a final line feed does not add an empty last line, so the size
// is the number of entries plus the header.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// Ends each line with a line feed, the last one included, so Join(Lines(text)) gives back a text
// that ended in one.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Empty fields in the middle are kept, but a tab at the very end does not produce an empty last
// field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream s(line);
  for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
  return fields;
}

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "\t" : "") + fields[i];
  return out;
}

// Two lower-case digits per byte, high half first: "bgm" becomes "62676d". The bytes are taken as
// unsigned because a negative char would index outside digits.
std::string Hex(std::string_view text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// The line of the file that holds `key` (names are stored hex-encoded).
size_t LineOf(const std::vector<std::string>& lines, std::string_view key) {
  for (size_t i = 1; i < lines.size(); ++i) {
    if (Fields(lines[i]).at(0) == Hex(key)) return i;
  }
  // Throwing makes an edit fail loudly when its key is absent, instead of changing some other
  // line.
  throw std::runtime_error("no line for key");
}

// Gives each test its own folder and counts tamper reports and log lines. Nothing is opened in
// SetUp, so a test can prepare or damage the files first.
class PreferenceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempFolder();
    Obscured::SetPreferenceTamperCallback([this] { ++tampers; });
    Debug::SetQuiet(true);
    Debug::SetSink([this](LogLevel, std::string_view line) { logs.emplace_back(line); });
  }
  void TearDown() override {
    // Both callbacks hold this and would outlive the fixture, so they are cleared here.
    Obscured::SetPreferenceTamperCallback({});
    Debug::SetSink({});
    Debug::SetQuiet(false);
    fs::remove_all(folder);
  }

  // The caller owns the store. Used as a temporary, as in Open()->GetInt(...), it is closed again
  // at the end of the statement.
  std::unique_ptr<FilePreferences> Open() { return std::make_unique<FilePreferences>(folder); }
  fs::path DataFile() const { return folder / "prefs.dat"; }

  // Three entries of three kinds, written and closed.
  void WriteSample() {
    auto prefs = Open();
    prefs->SetInt("user_body", 3);
    prefs->SetInt("user_face", 5);
    prefs->SetString("userId", "guest-1234");
    prefs->SetFloat("bgm", 0.3f);
  }

  fs::path folder;
  int tampers = 0;
  std::vector<std::string> logs;
};

TEST_F(PreferenceFileTest, ValuesSurviveAReopen) {
  {
    auto prefs = Open();
    prefs->SetInt("user_body", 3);
    prefs->SetInt("min", INT32_MIN);
    prefs->SetFloat("bgm", 0.3f);
    prefs->SetFloat("negzero", -0.0f);
    prefs->SetBool("user_joystick", true);
    prefs->SetBool("user_review", false);
    prefs->SetString("user_3Color", "[0,1,2]");
    prefs->SetString("utf8", "코인\tline\nnext");
    prefs->SetString("empty", "");
    prefs->SetInt("user_body", 4);  // overwrite keeps one entry
  }
  auto prefs = Open();
  EXPECT_EQ(prefs->GetInt("user_body"), 4);
  EXPECT_EQ(prefs->GetInt("min"), INT32_MIN);
  // Compared exactly, not within a tolerance: a float must come back with the value it had.
  EXPECT_EQ(prefs->GetFloat("bgm", 1.0f), 0.3f);
  // -0.0f equals 0.0f, so only the sign bit shows whether the sign was kept.
  EXPECT_TRUE(std::signbit(prefs->GetFloat("negzero", 1.0f)));
  EXPECT_TRUE(prefs->GetBool("user_joystick"));
  // The default is the opposite of the stored value, so false can only have come from the file.
  EXPECT_FALSE(prefs->GetBool("user_review", true));
  EXPECT_EQ(prefs->GetString("user_3Color"), "[0,1,2]");
  EXPECT_EQ(prefs->GetString("utf8"), "코인\tline\nnext");
  EXPECT_TRUE(prefs->HasKey("empty"));
  // An empty string is a stored value, not an absent one, so the default is not used.
  EXPECT_EQ(prefs->GetString("empty", "x"), "");
  EXPECT_EQ(tampers, 0);
  // One header line and nine keys. The second write to user_body adds no line, and the line feed
  // inside the utf8 value does not split its entry.
  EXPECT_EQ(Lines(ReadFile(DataFile())).size(), 1u + 9u);
}

TEST_F(PreferenceFileTest, WritingTheStoredValueAgainDoesNotRewriteTheFile) {
  WriteSample();
  const std::string before = ReadFile(DataFile());
  {
    auto prefs = Open();
    prefs->SetInt("user_body", 3);
    prefs->SetFloat("bgm", 0.3f);
  }
  // Equal bytes show that opening, setting equal values and closing all leave the file as it was.
  EXPECT_EQ(ReadFile(DataFile()), before);
  Open()->SetInt("user_body", 4);
  EXPECT_NE(ReadFile(DataFile()), before);
}

TEST_F(PreferenceFileTest, AbsentOrOtherTypeReadsAsDefault) {
  auto prefs = Open();
  prefs->SetFloat("bgm", 0.5f);
  EXPECT_FALSE(prefs->HasKey("effect"));
  EXPECT_EQ(prefs->GetFloat("effect", 1.0f), 1.0f);
  // Asking for the wrong type gives the default without converting, while HasKey looks at the name
  // alone. Neither counts as tampering.
  EXPECT_EQ(prefs->GetInt("bgm", 9), 9);
  EXPECT_EQ(prefs->GetString("bgm", "d"), "d");
  EXPECT_TRUE(prefs->HasKey("bgm"));
  EXPECT_EQ(tampers, 0);
}

TEST_F(PreferenceFileTest, DeletionsArePersisted) {
  WriteSample();
  {
    auto prefs = Open();
    prefs->DeleteKey("user_body");
    // Deleting a key that does not exist is allowed and leaves the others alone.
    prefs->DeleteKey("never_there");
  }
  {
    auto prefs = Open();
    EXPECT_FALSE(prefs->HasKey("user_body"));
    EXPECT_EQ(prefs->GetInt("user_face"), 5);
    prefs->DeleteAll();
  }
  auto prefs = Open();
  EXPECT_FALSE(prefs->HasKey("user_face"));
  EXPECT_FALSE(prefs->HasKey("userId"));
}

TEST_F(PreferenceFileTest, ValuesAreMaskedInTheFileAndTheKeyFileIsPrivate) {
  WriteSample();
  std::string text = ReadFile(DataFile());
  EXPECT_EQ(text.find("guest-1234"), std::string::npos);
  // Names are stored in hex, so the value is searched for in that form too; finding it would mean
  // it was encoded but not masked.
  EXPECT_EQ(text.find(Hex("guest-1234")), std::string::npos);

  struct stat st {};
  ASSERT_EQ(::stat((folder / "prefs.key").c_str(), &st), 0);
  // Octal 0600 is read and write for the owner and nothing for anyone else. The data file is
  // checked more loosely below: no rights for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(::stat(DataFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

// Each edit of the file makes the affected entries read as absent and report
// once each; the untouched entries still read.
TEST_F(PreferenceFileTest, TamperedEntriesReadAsAbsentAndReport) {
  // One way to damage the file: edit changes the lines in place, broken lists the keys that must
  // then be absent, and reports is the number of callbacks expected on opening.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> edit;
    std::vector<std::string> broken;  // keys that must read as absent
    int reports;
  };
  const std::vector<Case> cases = {
      {"one byte of a value changed",
       [](auto& lines) {
         auto f = Fields(lines[LineOf(lines, "user_body")]);
         // Picks a character that differs from the present one: '0' becomes '1', anything else
         // becomes '0'.
         f[3][0] = f[3][0] == '0' ? '1' : '0';
         lines[LineOf(lines, "user_body")] = JoinFields(f);
       },
       {"user_body"},
       1},
      {"two entries' values swapped",
       [](auto& lines) {
         size_t a = LineOf(lines, "user_body"), b = LineOf(lines, "user_face");
         auto fa = Fields(lines[a]), fb = Fields(lines[b]);
         // Moves everything after the name and type. Both entries are ints and each moved part is
         // unchanged in itself, so the swap is noticed only if the check ties the value to its
         // key.
         std::swap(fa[2], fb[2]);
         std::swap(fa[3], fb[3]);
         std::swap(fa[4], fb[4]);
         lines[a] = JoinFields(fa);
         lines[b] = JoinFields(fb);
       },
       {"user_body", "user_face"},
       2},
      {"an entry copied under another key",
       [](auto& lines) {
         auto f = Fields(lines[LineOf(lines, "user_body")]);
         f[0] = Hex("user_effect");
         // The original line stays, so user_body must still read 3 while the copy is refused.
         lines.push_back(JoinFields(f));
       },
       {"user_effect"},
       1},
      {"the type of an entry changed",
       [](auto& lines) {
         auto f = Fields(lines[LineOf(lines, "bgm")]);
         // Field 1 holds the type; the value fields of this float entry are left as they were.
         f[1] = "i";
         lines[LineOf(lines, "bgm")] = JoinFields(f);
       },
       {"bgm"},
       1},
      {"a line cut short",
       [](auto& lines) {
         size_t i = LineOf(lines, "userId");
         lines[i] = lines[i].substr(0, lines[i].size() / 2);
       },
       {"userId"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the damaged file of the previous case, so WriteSample starts without entries. On the
    // first pass there is nothing to remove, which fs::remove accepts.
    fs::remove(DataFile());
    WriteSample();
    auto lines = Lines(ReadFile(DataFile()));
    c.edit(lines);
    WriteFile(DataFile(), Join(lines));
    // Reset after the sample is written and just before the damaged file is opened, so only that
    // opening is counted.
    tampers = 0;

    auto prefs = Open();
    // The reports are complete as soon as the store is open; the check after the reads shows that
    // reading adds none.
    EXPECT_EQ(tampers, c.reports);
    for (const auto& key : c.broken) EXPECT_FALSE(prefs->HasKey(key)) << key;
    EXPECT_EQ(prefs->GetInt("user_effect", -1), -1);
    // Every sample entry is read, the broken ones included, but only those not listed in broken
    // must have kept their value.
    const std::vector<std::pair<std::string, bool>> intact = {
        {"user_body", prefs->GetInt("user_body", -1) == 3},
        {"user_face", prefs->GetInt("user_face", -1) == 5},
        {"userId", prefs->GetString("userId") == "guest-1234"},
        {"bgm", prefs->GetFloat("bgm", -1) == 0.3f},
    };
    for (const auto& [key, ok] : intact) {
      if (std::find(c.broken.begin(), c.broken.end(), key) == c.broken.end()) {
        EXPECT_TRUE(ok) << key;
      }
    }
    EXPECT_EQ(tampers, c.reports) << "reading reports nothing more";
  }
}

TEST_F(PreferenceFileTest, ForeignFileReadsAsEmptyAndReports) {
  WriteFile(DataFile(), "user_body=3\n");
  auto prefs = Open();
  // A file without the expected header gives one report for the whole file, not one per line.
  EXPECT_EQ(tampers, 1);
  EXPECT_FALSE(prefs->HasKey("user_body"));
  prefs->SetInt("user_body", 2);  // the store works on from scratch
  // The first store is still open here, so its change must already have reached the disk.
  EXPECT_EQ(Open()->GetInt("user_body"), 2);
}

TEST_F(PreferenceFileTest, ALostKeyMakesEveryEntryFailButTheStoreWorksOn) {
  WriteSample();
  // The key file normally has 32 bytes, so these five cannot be used as the key.
  WriteFile(folder / "prefs.key", "short");
  {
    auto prefs = Open();
    // One report for each of the four entries that WriteSample stores.
    EXPECT_EQ(tampers, 4);
    EXPECT_FALSE(prefs->HasKey("user_body"));
    prefs->SetInt("user_body", 8);
  }
  tampers = 0;
  EXPECT_EQ(Open()->GetInt("user_body"), 8);
  // No reports now: the entries that failed are gone from the file, and the new one can be checked
  // again after a reopen.
  EXPECT_EQ(tampers, 0);
}

TEST_F(PreferenceFileTest, ASaveInterruptedBeforeTheRenameKeepsThePreviousFile) {
  WriteSample();
  const std::string before = ReadFile(DataFile());
  {
    FilePreferencesOptions options;
    options.folder = folder;
    // Returning false stops the save after the temporary file is written but before it takes the
    // place of prefs.dat, as a crash at that moment would.
    options.beforeRename = [] { return false; };
    FilePreferences prefs(options);
    prefs.SetInt("user_body", 99);
    prefs.SetString("userId", "someone-else");
    EXPECT_FALSE(prefs.Save());
    EXPECT_EQ(prefs.GetInt("user_body"), 99) << "the value stays in memory";
  }
  EXPECT_TRUE(fs::exists(folder / "prefs.dat.tmp")) << "the crash left its temporary file";
  EXPECT_EQ(ReadFile(DataFile()), before);
  auto prefs = Open();
  // The stray temporary file is neither read nor taken for tampering.
  EXPECT_EQ(tampers, 0);
  EXPECT_EQ(prefs->GetInt("user_body"), 3);
  EXPECT_EQ(prefs->GetString("userId"), "guest-1234");
  EXPECT_EQ(prefs->GetFloat("bgm"), 0.3f);
  // The next save replaces the stray temporary file and goes through.
  prefs->SetInt("user_body", 4);
  // No Save call is needed: SetInt has already written the temporary file and renamed it.
  EXPECT_FALSE(fs::exists(folder / "prefs.dat.tmp"));
  EXPECT_EQ(Open()->GetInt("user_body"), 4);
}

TEST_F(PreferenceFileTest, AHalfWrittenTemporaryFileIsIgnored) {
  WriteSample();
  std::string whole = ReadFile(DataFile());
  // Only prefs.dat counts when a store opens, so a cut-off temporary file beside it must change
  // nothing.
  WriteFile(folder / "prefs.dat.tmp", whole.substr(0, whole.size() / 3));
  auto prefs = Open();
  EXPECT_EQ(tampers, 0);
  EXPECT_EQ(prefs->GetInt("user_face"), 5);
  EXPECT_EQ(prefs->GetString("userId"), "guest-1234");
}

TEST_F(PreferenceFileTest, AFailedSaveIsReportedAndTheOldFileKept) {
  WriteSample();
  const std::string before = ReadFile(DataFile());
  // A directory in that place cannot be opened for writing as a file, so the save fails before
  // prefs.dat is touched.
  fs::create_directory(folder / "prefs.dat.tmp");  // the temporary file cannot be created
  auto prefs = Open();
  // Drops earlier lines, so the check below sees only what was logged from the failing save
  // onwards.
  logs.clear();
  prefs->SetInt("user_body", 1);
  EXPECT_FALSE(prefs->Save());
  EXPECT_FALSE(logs.empty());
  EXPECT_EQ(ReadFile(DataFile()), before);
}

// The same behaviour from both stores.
class PreferenceStoresTest : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter picks the store: true for the file, false for memory. The folder is made in both
  // cases, so TearDown can remove it without asking which one ran.
  void SetUp() override {
    folder = MakeTempFolder();
    if (GetParam())
      prefs = std::make_unique<FilePreferences>(folder);
    else
      prefs = std::make_unique<MemoryPreferences>();
  }
  void TearDown() override {
    // The store is closed before its folder is removed, so it cannot touch files in a folder that
    // is gone.
    prefs.reset();
    fs::remove_all(folder);
  }
  fs::path folder;
  std::unique_ptr<IPreferences> prefs;
};

TEST_P(PreferenceStoresTest, TypedEntriesAndDefaults) {
  EXPECT_EQ(prefs->GetInt("a", 7), 7);
  EXPECT_EQ(prefs->GetString("s", "dflt"), "dflt");
  prefs->SetInt("a", -2);
  prefs->SetFloat("f", 1.5f);
  prefs->SetBool("b", true);
  prefs->SetString("s", "text");
  EXPECT_EQ(prefs->GetInt("a"), -2);
  EXPECT_EQ(prefs->GetFloat("f"), 1.5f);
  EXPECT_TRUE(prefs->GetBool("b"));
  EXPECT_EQ(prefs->GetString("s"), "text");
  EXPECT_EQ(prefs->GetBool("a", true), true) << "an int is not a bool";
  prefs->SetString("a", "now text");
  // A key holds one entry of one type: writing the string replaced the int, so the int read gives
  // its default.
  EXPECT_EQ(prefs->GetInt("a", 0), 0);
  EXPECT_EQ(prefs->GetString("a"), "now text");
  prefs->DeleteKey("a");
  EXPECT_FALSE(prefs->HasKey("a"));
  prefs->DeleteAll();
  EXPECT_FALSE(prefs->HasKey("s"));
  EXPECT_TRUE(prefs->Save());
}

// The lambda names the runs, so a failure shows File or Memory in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Stores, PreferenceStoresTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

TEST(PrefsFrontTest, RoutesToTheBackendAndFallsBackToMemory) {
  Prefs::SetBackend(nullptr);
  Prefs::SetInt("front_test", 5);
  EXPECT_EQ(Prefs::GetInt("front_test"), 5);

  MemoryPreferences mine;
  Prefs::SetBackend(&mine);
  // The backends do not share entries: what was written to the fallback is not visible through
  // mine.
  EXPECT_FALSE(Prefs::HasKey("front_test"));
  Prefs::SetFloat("bgm", 0.25f);
  EXPECT_EQ(mine.GetFloat("bgm"), 0.25f);
  // mine is a local, so it must be taken out before the test ends. The fallback kept its entry in
  // the meantime, which the next line checks.
  Prefs::SetBackend(nullptr);
  EXPECT_EQ(Prefs::GetInt("front_test"), 5);
  // The fallback store outlasts this test, so the key is removed for those that follow.
  Prefs::DeleteKey("front_test");
}

}  // namespace
}  // namespace chroma
