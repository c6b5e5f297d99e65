// The embedded entry: the same routes and JSON in-process, seeded on first
// start, kept across reopening the same file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <random>

#include "server/embedded/EmbeddedBackend.h"

namespace chroma::server {
namespace {

using nlohmann::json;

// Sends one POST straight to the backend and parses the reply. A non-empty token becomes a "Bearer
// " header; an empty one leaves that field empty. The status is stored before parsing, and a body
// that is not JSON makes parse throw, which fails the test.
json Call(EmbeddedBackend& b, const std::string& target, const json& body, const std::string& token = "",
          int* status = nullptr) {
  auto r = b.Handle(ApiRequest{"POST", target, body.dump(), token.empty() ? "" : "Bearer " + token, ""});
  if (status) *status = r.status;
  return json::parse(r.body);
}

TEST(Embedded, SeedsOnFirstStartAndKeepsItsFile) {
  std::random_device rd;
  // The random suffix keeps runs that share the temp directory apart.
  auto dir = std::filesystem::temp_directory_path() / ("chroma-embedded-test-" + std::to_string(rd()));
  std::filesystem::create_directories(dir);
  EmbeddedBackend::Options o;
  o.databasePath = (dir / "profile.db").string();
  o.seedDir = std::string(CHROMA_BINARY_DIR) + "/share/chroma/seed";
  // Lives outside both blocks, so the id from the first opening can be compared with the one after
  // reopening. The end of the first block destroys the backend before the second Open takes the
  // same file.
  std::string accountId;
  {
    std::string error;
    auto b = EmbeddedBackend::Open(o, &error);
    ASSERT_TRUE(b) << error;
    auto signIn = Call(*b, "/v1/auth/custom-id", {{"CustomId", "guest"}, {"CreateAccount", true}});
    accountId = signIn["AccountId"];
    std::string token = signIn["SessionToken"];
    auto login = Call(*b, "/v1/scripts/run", {{"FunctionName", "Login"}, {"FunctionParameter", {{"version", "1.00"}}}},
                      token);
    EXPECT_GE(login["result"]["Catalog"].size(), 44u);
    Call(*b, "/v1/scripts/run", {{"FunctionName", "DailyReward"}, {"FunctionParameter", {{"AD", false}}}}, token);
    int status = 0;
    auto bad = Call(*b, "/v1/account/display-name", {{"DisplayName", "x"}}, token, &status);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(bad["code"], 1059) << "the word sheet beside the seed directory is in use";
    auto admin = Call(*b, "/v1/account/display-name", {{"DisplayName", "myadmin"}}, token, &status);
    EXPECT_EQ(admin["code"], 1059);
    EXPECT_EQ(b->Handle(ApiRequest{"GET", "/healthz", "", "", ""}).status, 200);
  }
  {
    std::string error;
    auto b = EmbeddedBackend::Open(o, &error);
    ASSERT_TRUE(b) << error;
    auto again = Call(*b, "/v1/auth/custom-id", {{"CustomId", "guest"}, {"CreateAccount", true}});
    // CreateAccount is true again, yet a known custom id must find its stored account instead of
    // making a second one.
    EXPECT_EQ(again["AccountId"], accountId);
    EXPECT_FALSE(again["NewlyCreated"].get<bool>());
    // The balance left by the first block's calls has to come back from the file.
    EXPECT_EQ(again["InfoPayload"]["VirtualCurrency"]["CO"], 100);
  }
  std::filesystem::remove_all(dir);

  std::string error;
  auto memory = EmbeddedBackend::Open({":memory:", o.seedDir, ""}, &error);
  ASSERT_TRUE(memory) << error;
  // The request leaves CreateAccount out, and the unknown id still gets an account.
  EXPECT_TRUE(Call(*memory, "/v1/auth/custom-id", {{"CustomId", "g"}})["NewlyCreated"].get<bool>());
  // A seed directory that does not exist must make Open return null and fill in the error.
  EXPECT_FALSE(EmbeddedBackend::Open({":memory:", "/no/such/dir", ""}, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace chroma::server
