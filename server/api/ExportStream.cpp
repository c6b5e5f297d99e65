/*
 * Writes an account's export as one JSON object while the backend reads it. The backend must call
 * Head first, then Ledger for its rows, then Event, because the brackets around both lists are
 * written by hand; Finish closes the text. Until the first piece leaves the buffer, a failure can
 * still become an error reply; after that the stream can only return false.
 */
#include "server/api/ExportStream.h"

#include <nlohmann/json.hpp>

#include "protocol/RecordsJson.h"
#include "server/api/ErrorResponse.h"
#include "server/core/DataRights.h"

namespace chroma::server {

namespace {

using nlohmann::json;

constexpr size_t kPiece = 64 * 1024;

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The export's JSON text, handed to the writer a piece at a time.
class JsonExportWriter final : public ExportSink {
 public:
  explicit JsonExportWriter(const BodyWriter& write) : write_(write) {}

  bool Head(const protocol::AccountExport& head) override {
    json doc = head;
    doc.erase("Ledger");
    doc.erase("AnalyticsEvents");
    text_ = Dump(doc);
    text_.pop_back();  // the closing brace: the two lists follow
    text_ += R"(,"Ledger":[)";
    return Send(false);
  }
  bool Ledger(const protocol::LedgerEntry& row) override {
    Item(row);
    return Send(false);
  }
  bool Event(const protocol::AnalyticsEvent& event) override {
    if (inLedger_) CloseLedger();
    Item(event);
    return Send(false);
  }
  bool Finish() {
    // With no events the ledger is still open here, so both lists appear even when empty:
    // "Ledger":[],"AnalyticsEvents":[]}.
    if (inLedger_) CloseLedger();
    text_ += "]}";
    return Send(true);
  }
  bool wrote() const { return wrote_; }

 private:
  template <class T>
  void Item(const T& record) {
    if (!first_) text_ += ',';
    first_ = false;
    text_ += Dump(json(record));
  }
  void CloseLedger() {
    text_ += R"(],"AnalyticsEvents":[)";
    inLedger_ = false;
    first_ = true;
  }
  bool Send(bool last) {
    // Records are added whole before this check, so pieces can run over: 65,000 bytes are held,
    // and 1,000 more send all 66,000.
    if (!last && text_.size() < kPiece) return true;
    // Set before the write, so even a failed first write rules out an error reply.
    wrote_ = true;
    bool ok = write_(text_);
    text_.clear();
    return ok;
  }

  const BodyWriter& write_;
  std::string text_;
  bool inLedger_ = true;
  bool first_ = true;
  bool wrote_ = false;
};

}  // namespace

ApiResponse StreamedExport(Backend& backend, std::string accountId) {
  ApiResponse out;
  out.stream = [&backend, accountId = std::move(accountId)](const BodyWriter& write, ApiResponse& instead) {
    JsonExportWriter writer(write);
    auto done = backend.ExportAccount(Session{accountId}, writer);
    if (done && writer.Finish()) return true;
    if (!writer.wrote()) instead = ErrorResponse(done ? Error{ErrorCode::Internal, "the export was cut short"} : done.error());
    return false;
  };
  return out;
}

}  // namespace chroma::server
