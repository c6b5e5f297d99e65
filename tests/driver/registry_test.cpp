// The driver's registry: names taken once, calls reached by name with their
// errors named, state parts collected by key.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "game/driver/Areas.h"
#include "game/driver/Driver.h"
#include "game/driver/Rows.h"

namespace chroma::testing {
namespace {

using nlohmann::json;

// Makes a call that ignores its arguments, puts the text in result and returns the empty string,
// which stands for success. The text is captured by value, so the call can outlive the parameter.
driver::CallFn Answer(std::string text) {
  return [text](const json&, json& result) {
    result = text;
    return std::string();
  };
}

// The error text of what `add` throws, or a failure when it takes the row.
template <typename Add>
std::string Refusal(Add add) {
  // Only DuplicateName is caught; another exception leaves the helper and fails the test that
  // called it.
  try {
    add();
  } catch (const driver::DuplicateName& e) {
    return e.what();
  }
  // Reached only when add returned without throwing. The empty string returned next then fails the
  // caller's comparison as well.
  ADD_FAILURE() << "the second row was taken";
  return {};
}

TEST(DriverRegistry, ASecondCallUnderATakenNameIsRefusedAndTheFirstStays) {
  driver::Registry registry;
  registry.AddCalls({{"A.Open", Answer("first")}, {"B.Open", Answer("b")}});
  EXPECT_EQ(Refusal([&] { registry.AddCall({"A.Open", Answer("second")}); }),
            "the driver's call \"A.Open\" is registered twice");
  // Within one table too, at the row that repeats the name.
  EXPECT_EQ(Refusal([&] { registry.AddCalls({{"C.Open", Answer("c")}, {"B.Open", Answer("again")}}); }),
            "the driver's call \"B.Open\" is registered twice");

  // A refused table is not rolled back: C.Open stood ahead of the repeated B.Open, so it stays
  // registered and answers "c", while B.Open still answers "b" and not "again".
  const std::pair<const char*, const char*> answers[] = {{"A.Open", "first"}, {"B.Open", "b"}, {"C.Open", "c"}};
  for (const auto& [name, answer] : answers) {
    json result;
    EXPECT_EQ(registry.Call(name, json::array(), result), "") << name;
    EXPECT_EQ(result, answer) << name;
  }
}

TEST(DriverRegistry, ASecondStatePartUnderATakenKeyIsRefusedAndTheFirstStays) {
  driver::Registry registry;
  registry.AddState({"run", [](json& part) { part = "first"; }});
  EXPECT_EQ(Refusal([&] { registry.AddStates({{"run", [](json& part) { part = "second"; }}}); }),
            "the driver's state part \"run\" is registered twice");
  // state starts as null, and CollectState turns it into an object.
  json state;
  registry.CollectState(state);
  EXPECT_EQ(state, (json{{"run", "first"}}));
}

TEST(DriverRegistry, EveryAreaFitsInOneRegistry) {
  driver::Registry registry;
  EXPECT_NO_THROW(driver::AddAllRows(registry));
  // The profile rows came in with AddAllRows, so adding them again meets a taken name.
  EXPECT_THROW(driver::AddProfileRows(registry), driver::DuplicateName);
}

TEST(DriverRegistry, CallErrorsNameTheCall) {
  driver::Registry registry;
  registry.AddCalls({
      {"Json.Throws", [](const json& args, json&) { return args.at(3).get<std::string>(); }},
      driver::GuardedCall("Game.Throws", [] { throw std::runtime_error("no main canvas"); }),
      {"Guarded.JsonThrows",
       [](const json& args, json&) { return driver::Guarded([&args] { (void)args.at(0).get<int>(); }); }},
      driver::NoArgCall("Plain.Call", [] {}),
      driver::IntCall("Int.Call", [](int) { return std::string(); }),
      driver::BoolCall("Bool.Call", [](bool) {}),
  });
  // Errors from the json library get the call's name in front, whether thrown in the call itself
  // or inside Guarded, while a runtime_error's text comes back as it is. The typed helpers do not
  // convert: 2.5 is not cut to 2, and 0 is not read as false. A null args value counts as no
  // arguments.
  const struct {
    const char* name;
    json args;
    std::string error;  // "" for success; otherwise a part of the text
  } cases[] = {
      {"Nobody.Here", json::array(), "unknown call \"Nobody.Here\""},
      {"Json.Throws", json::array(), "bad arguments for \"Json.Throws\": [json.exception.out_of_range.401]"},
      {"Game.Throws", json::array(), "no main canvas"},
      {"Guarded.JsonThrows", json::array({"x"}), "bad arguments for \"Guarded.JsonThrows\": [json.exception.type_error"},
      {"Plain.Call", json::array(), ""},
      {"Plain.Call", json(), ""},
      {"Plain.Call", json::array({1}), "\"Plain.Call\" takes no arguments"},
      {"Int.Call", json::array({2}), ""},
      {"Int.Call", json::array({2.5}), "\"Int.Call\" takes one integer argument"},
      {"Int.Call", json::array({1, 2}), "\"Int.Call\" takes one integer argument"},
      {"Bool.Call", json::array({false}), ""},
      {"Bool.Call", json::array({0}), "\"Bool.Call\" takes one true/false argument"},
  };
  for (const auto& c : cases) {
    json result;
    const std::string error = registry.Call(c.name, c.args, result);
    // Success needs its own check, because the empty string is a prefix of every text. rfind from
    // position 0 can match only at the start, so the expected text must open the error.
    if (c.error.empty())
      EXPECT_EQ(error, "") << c.name << " " << c.args;
    else
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << " " << c.args << " -> " << error;
  }
}

TEST(DriverRegistry, StatePartsAreCollectedUnderTheirKeys) {
  driver::Registry registry;
  registry.AddStates({{"tiles", [](json& part) { part = json::array({1, 2}); }},
                      {"avatar", [](json& part) { part = nullptr; }}});
  // Collecting adds to what state already holds, so clock survives, and a part set to null still
  // gets its key.
  json state = {{"clock", 3}};
  registry.CollectState(state);
  EXPECT_EQ(state, (json{{"avatar", nullptr}, {"clock", 3}, {"tiles", {1, 2}}}));
}

}  // namespace
}  // namespace chroma::testing
