// The browser's preferences over a key-value store: kept across a reload,
// and the same tamper check as the preferences file.
#include "game/platform/StoragePreferences.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "game/platform/Obscured.h"
#include "game/platform/Sha256.h"

namespace chroma {
namespace {

// A store in memory standing in for the browser's local storage.
struct FakeStore {
  std::map<std::string, std::string> items;
  // While true, set returns false and leaves items untouched, so what was stored before stays
  // readable.
  bool refuse = false;
  // A fixed seed makes runs repeat. The generator lives in the fake rather than in Store(), so a
  // second preferences object draws on from where the first stopped instead of getting the same
  // bytes again.
  std::mt19937 rng{7};
  // The callbacks capture this, so the FakeStore must outlive the preferences built on it and stay
  // at its address. Objects made from separate Store() calls share the one items map, which is how
  // the tests model a reload.
  PreferenceStore Store() {
    PreferenceStore s;
    s.get = [this](const std::string& k) -> std::optional<std::string> {
      auto it = items.find(k);
      if (it == items.end()) return std::nullopt;
      return it->second;
    };
    s.set = [this](const std::string& k, const std::string& v) {
      if (refuse) return false;
      items[k] = v;
      return true;
    };
    s.random = [this](unsigned char* out, size_t n) {
      // Keeps the low 8 bits of each 32-bit draw, one draw per byte.
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(rng());
      return true;
    };
    return s;
  }
  // Splits the saved text at its newlines, without keeping them. The text must end in a newline,
  // and something must have been saved already, because at() throws for a missing item.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    const std::string& t = items.at("chroma-prefs");
    for (size_t a = 0; a < t.size();) {
      size_t b = t.find('\n', a);
      lines.push_back(t.substr(a, b - a));
      a = b + 1;
    }
    return lines;
  }
  // Inverse of Lines(): puts a newline back after each line, so an unedited list gives the same
  // text again.
  void SetLines(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    items["chroma-prefs"] = t;
  }
};

class StoragePreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The callback is static and so outlives a single test. It is set before a test builds its
    // preferences, so reports made during loading are counted too.
    Obscured::SetPreferenceTamperCallback([this] { ++tampers; });
  }
  // Cleared because the lambda holds a pointer to this fixture, which is destroyed after the test.
  void TearDown() override { Obscured::SetPreferenceTamperCallback({}); }
  FakeStore store;
  int tampers = 0;
};

// The inner scope destroys the first object before the second is built. Save() isn't called, so
// the values must have reached the store by the end of that scope.
TEST_F(StoragePreferencesTest, ValuesOfEveryTypeSurviveAReload) {
  {
    StoragePreferences p(store.Store());
    p.SetInt("coin", -1234567);
    p.SetFloat("volume", 0.3f);
    p.SetBool("sound", true);
    p.SetString("name", "클라이머 \t tab\nline");
  }
  StoragePreferences p(store.Store());
  EXPECT_EQ(p.GetInt("coin"), -1234567);
  EXPECT_EQ(p.GetFloat("volume"), 0.3f);
  EXPECT_TRUE(p.GetBool("sound"));
  EXPECT_EQ(p.GetString("name"), "클라이머 \t tab\nline");
  // Another type under the same name reads as the default.
  EXPECT_EQ(p.GetInt("name", 9), 9);
  // Asking for a string entry as an int above is a plain miss, not tampering, so the count is
  // still 0.
  EXPECT_EQ(tampers, 0);
  // Nothing of the values stands in the store as it is.
  EXPECT_EQ(store.items.at("chroma-prefs").find("1234567"), std::string::npos);
}

TEST_F(StoragePreferencesTest, EditedSwappedOrCopiedEntriesReadAsAbsentAndReport) {
  {
    StoragePreferences p(store.Store());
    p.SetInt("coin", 10);
    p.SetInt("gem", 20);
  }
  const std::vector<std::string> good = store.Lines();
  ASSERT_EQ(good.size(), 3u);  // header, coin, gem
  // Returns the i-th tab-separated field, counting from 0: in "a\tb\tc", field 1 starts at 2 and
  // ends before the tab at 3. For the last field find gives npos, and substr stops at the end of
  // the line.
  auto field = [](const std::string& line, int i) {
    size_t a = 0;
    for (int k = 0; k < i; ++k) a = line.find('\t', a) + 1;
    return line.substr(a, line.find('\t', a) - a);
  };
  // Takes the line by value, so the lines in good stay intact for the other cases.
  auto replaceField = [&](std::string line, int i, const std::string& v) {
    size_t a = 0;
    for (int k = 0; k < i; ++k) a = line.find('\t', a) + 1;
    return line.replace(a, line.find('\t', a) - a, v);
  };
  std::string flipped = field(good[1], 3);
  // Picks a character that is sure to differ from the present one and keeps the length, so only
  // the content of the field changes.
  flipped[0] = flipped[0] == '0' ? '1' : '0';
  const struct {
    const char* what;
    std::vector<std::string> lines;
    int tampers;
  } cases[] = {
      {"a masked byte edited", {good[0], replaceField(good[1], 3, flipped), good[2]}, 1},
      {"the values of two names swapped", {good[0], replaceField(good[1], 0, field(good[2], 0)), replaceField(good[2], 0, field(good[1], 0))}, 2},
      {"a malformed line", {good[0], "zz\tq", good[2]}, 1},
  };
  // The swap exchanges only field 0 of the two lines and leaves their other fields in place. Both
  // entries then fail, hence 2 reports where the other cases give 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tampers = 0;
    store.SetLines(c.lines);
    StoragePreferences p(store.Store());
    // Checked before any getter runs, so the entries must be verified while the object is being
    // built.
    EXPECT_EQ(tampers, c.tampers);
    EXPECT_FALSE(p.HasKey("coin"));
  }
  // A foreign text: every value absent, reported once.
  tampers = 0;
  store.items["chroma-prefs"] = "{\"coin\": 99}";
  StoragePreferences p(store.Store());
  EXPECT_EQ(p.GetInt("coin", -1), -1);
  EXPECT_EQ(tampers, 1);
}

TEST_F(StoragePreferencesTest, ALostKeyMakesStoredEntriesFailButTheStoreWorksOn) {
  {
    StoragePreferences p(store.Store());
    p.SetInt("coin", 10);
  }
  // Only the key goes; the entry written with it stays and can no longer be verified.
  store.items.erase("chroma-prefs-key");
  StoragePreferences p(store.Store());
  EXPECT_FALSE(p.HasKey("coin"));
  EXPECT_EQ(tampers, 1);
  // A third object reads this value back without a further report being asked for, so whatever key
  // p now uses must be in the store as well.
  p.SetInt("coin", 11);
  StoragePreferences again(store.Store());
  EXPECT_EQ(again.GetInt("coin"), 11);
}

TEST_F(StoragePreferencesTest, ARefusedStoreIsReportedAndMemoryKeepsTheValue) {
  StoragePreferences p(store.Store());
  // Set after p is built, so that only later writes fail.
  store.refuse = true;
  p.SetInt("coin", 5);
  EXPECT_FALSE(p.Save());
  EXPECT_EQ(p.GetInt("coin"), 5);
}

TEST(Sha256Test, KnownAnswers) {
  auto hex = [](const Digest256& d) {
    std::string s;
    char b[3];
    for (unsigned char c : d) {
      // Two hex digits and the terminator fill the 3 bytes of b. Reading the digest as unsigned
      // char keeps bytes of 0x80 and up from being sign-extended.
      std::snprintf(b, sizeof b, "%02x", c);
      s += b;
    }
    return s;
  };
  // FIPS 180-4 examples and RFC 4231 test cases 1, 2 and 6 (a key longer than a block).
  EXPECT_EQ(hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // This message has 56 bytes. With the padding byte and the 8-byte length it needs 65, one more
  // than a block, so padding runs into a second block.
  EXPECT_EQ(hex(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(HmacSha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(hex(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // The 131-byte key exceeds the 64-byte block, so HMAC hashes it to 32 bytes first; the 20-byte
  // key above is only padded.
  EXPECT_EQ(hex(HmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

}  // namespace
}  // namespace chroma
