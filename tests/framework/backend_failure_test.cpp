// The table from backend failures to the player's words: every error code of
// the wire contract and every transport failure has a term the shipped
// tables hold, and the failure kind, the code and the status are read in
// that order.
#include <gtest/gtest.h>

#include <string>

#include "game/framework/BackendFailure.h"
#include "game/platform/Log.h"
#include "game/platform/TableLocalization.h"
#include "protocol/Contract.h"

namespace chroma {
namespace {

using protocol::ErrorCode;

TEST(BackendFailureTest, EveryCodeOfTheContractAndEveryTransportFailureHasAShippedTerm) {
  Debug::SetQuiet(true);
  const auto loc = TableLocalization::LoadFolder(CHROMA_SOURCE_DIR "/assets/i18n");
  Debug::SetQuiet(false);
  // Every language holds every English term (ShippedTables checks that).
  const TableLocalization::Table* english = loc.TableOf("English");
  ASSERT_NE(english, nullptr);
  auto expectShipped = [&](const BackendFailureText& text, const std::string& what) {
    EXPECT_FALSE(text.term.empty()) << what;
    EXPECT_TRUE(english->count(text.term)) << what << ": no term " << text.term;
  };
  // The contract's codes are the numbers whose name is their own.
  int codes = 0;
  for (int code = 1000; code < 1200; ++code) {
    const auto name = protocol::ErrorName(static_cast<ErrorCode>(code));
    if (code != static_cast<int>(ErrorCode::Internal) && name == protocol::ErrorName(ErrorCode::Internal)) continue;
    ++codes;
    expectShipped(BackendFailureTextOf(code, protocol::HttpStatusOf(static_cast<ErrorCode>(code)), TransportFailure::None),
                  std::string(name));
  }
  EXPECT_GT(codes, 20);
  for (auto kind : {TransportFailure::NoAnswer, TransportFailure::Refused, TransportFailure::TimedOut,
                    TransportFailure::Offline})
    expectShipped(BackendFailureTextOf(0, 0, kind), std::string(TransportFailureName(kind)));
  EXPECT_TRUE(english->count(TERM_RETRY));
  EXPECT_TRUE(english->count(TERM_OK));
}

TEST(BackendFailureTest, TheKindThenTheCodeThenTheStatusSayWhatFailedAndWhetherToTryAgain) {
  struct Case {
    int code, status;
    TransportFailure failure;
    const char* term;
    bool retry;
  };
  const Case cases[] = {
      // No answer: the kind speaks, whatever else is set.
      {0, 0, TransportFailure::Refused, "name_error_refused", true},
      {0, 0, TransportFailure::TimedOut, "name_error_timed_out", true},
      {0, 0, TransportFailure::Offline, "name_error_offline", true},
      {0, 0, TransportFailure::NoAnswer, "name_error_no_answer", true},
      {0, 0, TransportFailure::None, "name_error_no_answer", true},
      // An answer with a code of the contract.
      {1015, 503, TransportFailure::None, "name_error_busy", true},
      {1000, 500, TransportFailure::None, "name_error_server", true},
      {1040, 403, TransportFailure::None, "name_error_banned", false},
      {1022, 409, TransportFailure::None, "name_notenough_gold", false},
      {1058, 409, TransportFailure::None, "name_duplicate_nickname", false},
      {1002, 400, TransportFailure::None, "name_error_request", false},
      // No code of the contract: the status.
      {0, 502, TransportFailure::None, "name_error_server", true},
      {4242, 503, TransportFailure::None, "name_error_server", true},
      {0, 200, TransportFailure::None, "name_error_bad_reply", true},
      {0, 404, TransportFailure::None, "name_error_request", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.status) + " " +
                 std::string(TransportFailureName(c.failure)));
    const BackendFailureText text = BackendFailureTextOf(c.code, c.status, c.failure);
    EXPECT_EQ(text.term, c.term);
    EXPECT_EQ(text.retry, c.retry);
  }
}

}  // namespace
}  // namespace chroma
