// Catalogue purchase for "CO": the granted entry, and every refusal leaving
// balance and inventory as they were.
#include "Harness.h"

namespace chroma::server::testing {
namespace {

class Purchase : public ServerTest {
 protected:
  // The price is taken as json rather than a number so that a case can send text or a negative
  // value exactly as a client might.
  HttpReply Buy(const Player& p, const std::string& item, json price, const std::string& currency = "CO") {
    return Post("/v1/catalog/purchase", {{"ItemId", item}, {"Price", price}, {"VirtualCurrency", currency}}, p.token);
  }
  // Counts what the Login script reports, so a check sees the inventory as a player would.
  size_t InventorySize(const Player& p) { return Script(p, "Login")["result"]["Inventory"].size(); }
};

TEST_F(Purchase, GrantsTheItemAndTakesThePrice) {
  auto p = SignIn("buyer");
  Grant(p, kCoins, 500);
  auto r = Buy(p, "Face_001", 200);
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_EQ(r.doc["Items"].size(), 1u);
  const auto& item = r.doc["Items"][0];
  EXPECT_EQ(item["ItemId"], "Face_001");
  EXPECT_EQ(item["UnitPrice"], 200);
  EXPECT_EQ(item["UnitCurrency"], "CO");
  EXPECT_EQ(item["PurchaseDate"], "2026-12-22T10:00:00Z");
  EXPECT_FALSE(item["ItemInstanceId"].get<std::string>().empty());
  EXPECT_EQ(Balance(p, kCoins), 300);

  auto inventory = Script(p, "Login")["result"]["Inventory"];
  ASSERT_EQ(inventory.size(), 1u);
  EXPECT_EQ(inventory[0]["ItemId"], "Face_001");
  // The id returned by the purchase must be the one kept in the inventory, so that a client can
  // match the two.
  EXPECT_EQ(inventory[0]["ItemInstanceId"], item["ItemInstanceId"]);
}

TEST_F(Purchase, Refusals) {
  auto p = SignIn("picky buyer");
  Grant(p, kCoins, 1000);
  // This leaves 1000 - 300 = 700 coins and one item, the state each refusal below must preserve.
  // The cases share one player, so a single wrong charge would also fail the cases after it.
  ASSERT_EQ(Buy(p, "Body_001", 300).status, 200);  // owned from now on
  struct Case {
    const char* what;
    std::string item;
    json price;
    std::string currency;
    int status;
    int code;
  };
  // Each entry aims at one reason. The prices 499 and 501 sit one coin either side of the 500
  // asked for Body_002, and 7000 is beyond the 700 coins left. A withdrawn item answers just like
  // an unknown one.
  const Case cases[] = {
      {"unknown item", "Body_999", 100, "CO", 404, 1020},
      {"withdrawn item", "Body_012", 1200, "CO", 404, 1020},
      {"price lower than the catalogue", "Body_002", 499, "CO", 409, 1021},
      {"price higher than the catalogue", "Body_002", 501, "CO", 409, 1021},
      {"too few coins", "Body_011", 7000, "CO", 409, 1022},
      {"already owned", "Body_001", 300, "CO", 409, 1023},
      {"other currency", "Body_002", 500, "GE", 400, 1024},
      {"negative price", "Body_002", -500, "CO", 400, 1002},
      {"price as text", "Body_002", "500", "CO", 400, 1002},
  };
  for (const auto& c : cases) {
    auto r = Buy(p, c.item, c.price, c.currency);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_EQ(r.doc.value("code", 0), c.code) << c.what;
    EXPECT_FALSE(r.doc.value("message", "").empty()) << c.what;
    EXPECT_EQ(Balance(p, kCoins), 700) << c.what;
    EXPECT_EQ(InventorySize(p), 1u) << c.what;
  }
}

}  // namespace
}  // namespace chroma::server::testing
